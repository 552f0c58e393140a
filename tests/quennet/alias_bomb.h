// A YAML list built from aliases: ten scalars, then `levels` lists of ten
// aliases to the list before. Expanded, it has 1 + 11 + 111 + ... nodes
// (1234 for two levels, 123456 for four): a small text for a huge tree.
#pragma once

#include <string>

inline std::string alias_bomb(int levels) {
  std::string text = "- &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= levels; ++level) {
    const std::string below = "*l" + std::to_string(level - 1);
    text += "- &l" + std::to_string(level) + " [" + below;
    for (int i = 1; i < 10; ++i) text += ", " + below;
    text += "]\n";
  }
  return text;
}
