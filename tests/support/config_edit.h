// Test helper: sets keys of one table in the text of a config.toml.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace velk::testing {

// `assignments` are "key = value" lines. A key that the table already sets is
// replaced in place, others go right after the table's header; a table the text
// lacks is added at the end.
inline std::string with_config_keys(const std::string& toml, const std::string& table,
                                    const std::string& assignments) {
  std::vector<std::string> lines;
  std::istringstream in(toml);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> added;
  std::istringstream wanted(assignments);
  for (std::string line; std::getline(wanted, line);) added.push_back(line);

  const std::string header = "[" + table + "]";
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != header) ++at;
  if (at == lines.size()) {
    lines.push_back(header);
  } else {
    std::vector<std::string> new_keys;
    for (const std::string& assignment : added) {
      const std::string key = assignment.substr(0, assignment.find_first_of(" ="));
      bool replaced = false;
      for (std::size_t i = at + 1; i < lines.size() && !lines[i].starts_with("["); ++i) {
        if (lines[i].starts_with(key + " ") || lines[i].starts_with(key + "=")) {
          lines[i] = assignment;
          replaced = true;
        }
      }
      if (!replaced) new_keys.push_back(assignment);
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, new_keys.begin(), new_keys.end());
    added.clear();
  }
  lines.insert(lines.end(), added.begin(), added.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace velk::testing
