// The damage text of a damage dealer's score: "{}%" or, with 20s_damage on,
// "{}% {}亿" with the score-to-damage rate of the current save name.
//
// Pure apart from reading the configuration snapshot it is given. Throws
// std::runtime_error when the rate expression can't be evaluated (the failure
// then ends the calculation run like any other).
#pragma once

#include <string>
#include <string_view>

#include "config.h"

namespace velk {

// The rate of `save_name`: the first save_name_configs entry with that name, else
// the section's own expression.
double get_score_to_damage_rate(const Config& config, std::string_view save_name);

std::string format_damage(const Config& config, std::string_view save_name, double score);

// The part before the first blank when 20s_damage is on, else the whole text.
std::string extract_score_from_score_damage(const Config& config, std::string_view damage_text);

}  // namespace velk
