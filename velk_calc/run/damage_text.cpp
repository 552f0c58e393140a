/*
 * Turns a score into the percentage shown for it and, when the section is enabled, appends a
 * second figure from a configured rate expression. format_damage gets the rate from
 * get_score_to_damage_rate; extract_score_from_score_damage cuts such a text at the blank that
 * format_damage wrote, so the two must agree on that separator and on the enable switch.
 */
#include "damage_text.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "expression.h"
#include "number_format.h"

namespace velk {

double get_score_to_damage_rate(const Config& config, std::string_view save_name) {
  const TwentySecondsDamageConfig& section = config.twenty_seconds_damage;
  std::string expression = section.score_to_damage_rate;
  for (const SaveNameConfig& entry : section.save_name_configs) {
    if (entry.save_name == save_name) {
      expression = entry.score_to_damage_rate;
      break;
    }
  }
  ExpressionResult rate = evaluate_expression(expression);
  if (!rate.ok) throw std::runtime_error("score_to_damage_rate " + expression + ": " + rate.error);
  return rate.value;
}

std::string format_damage(const Config& config, std::string_view save_name, double score) {
  const std::string percent = whole_number_text(100 * score);
  if (!config.twenty_seconds_damage.enable) return percent + "%";
  const double rate = get_score_to_damage_rate(config, save_name);
  return fmt::format("{}% {}亿", percent, whole_number_text(score * rate));
}

std::string extract_score_from_score_damage(const Config& config, std::string_view damage_text) {
  if (!config.twenty_seconds_damage.enable) return std::string(damage_text);
  // Without a blank find gives npos, and substr then keeps the whole text.
  return std::string(damage_text.substr(0, damage_text.find(' ')));
}

}  // namespace velk
