/*
 * Turns picker selections from text to list and back, for presses by hand and for selections set
 * by the program.
 */
#include "orlimar/model/picker_selection.h"

#include <algorithm>

namespace velk {

std::vector<std::string> split_selection(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type comma = text.find(',', start);
    // Empty parts are kept: "A,,B" gives three items and "A," gives two, the last one empty.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::string toggle_selection(const std::string& text, const std::string& value) {
  std::vector<std::string> items;
  if (!text.empty()) items = split_selection(text);
  auto found = std::find(items.begin(), items.end(), value);
  if (found != items.end()) {
    items.erase(found);
  } else {
    items.push_back(value);
  }
  // Sorts by bytes, which for UTF-8 is also the order of the character codes. "C,A" with B pressed
  // becomes "A,B,C".
  std::sort(items.begin(), items.end());
  std::string joined;
  for (const std::string& item : items) {
    if (item.empty()) continue;
    if (!joined.empty()) joined += ',';
    joined += item;
  }
  return joined;
}

PickerSetResult set_selection(const std::vector<std::string>& choices, const std::vector<std::string>* values) {
  PickerSetResult result;
  if (values == nullptr || (values->size() == 1 && values->front().empty())) return result;
  for (const std::string& value : *values) {
    if (std::find(choices.begin(), choices.end(), value) == choices.end()) continue;
    // A repeated value is skipped, as is one that isn't a choice: with choices A, B, C the list C,
    // X, A, C gives "C,A".
    if (!result.ticked.insert(value).second) continue;
    if (!result.text.empty()) result.text += ',';
    result.text += value;
  }
  result.run_change_handler = true;
  return result;
}

}  // namespace velk
