// The text rules of the multi-select picker, without
// widgets: the selection travels as one text, the chosen values joined by ","
// without spaces.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace velk {

// get_selected_entrys: the text split at ","; an empty text gives one empty
// text (callers treat it as the empty selection).
std::vector<std::string> split_selection(const std::string& text);

// A press on the check button of `value`: the value is removed when the text
// holds it, appended otherwise; the list is sorted ascending by character
// codes and its non-empty items joined by ",". A hand-made selection is
// therefore always sorted.
std::string toggle_selection(const std::string& text, const std::string& value);

// set(values): the program's selection. `absent` or a list of exactly one
// empty text empties the selection without a change handler; otherwise the
// values that are choices are ticked and joined in the given order (no
// sorting) and the change handler runs, also for an empty list.
struct PickerSetResult {
  std::string text;
  std::set<std::string> ticked;
  bool run_change_handler = false;
};
PickerSetResult set_selection(const std::vector<std::string>& choices, const std::vector<std::string>* values);

}  // namespace velk
