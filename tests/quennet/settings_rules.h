// Test helper: the checks the calculator's settings loader applies to the
// `entries` of a settings file (vocabulary names, one pair per entry, numeric
// values). Returns "" when the file passes, else the first problem.
#pragma once

#include <filesystem>
#include <string>

namespace velk::quennet::testing {

std::string check_settings_entries(const std::filesystem::path& path);

}  // namespace velk::quennet::testing
