// The texts of the main window's option boxes, one table per option,
// built from the core's option constants. The window fills its boxes from these
// tables and turns the boxes' texts into the core's choices at one place
// (MainWindow::window_choices / apply_choices), so a change of the core's option
// types touches these tables and that conversion only.
#pragma once

#include <string>
#include <vector>

namespace velk {

struct OptionTable {
  std::string name;                // for logs
  std::vector<std::string> texts;  // in list order
  std::size_t initial = 0;         // position of the initial text
  const std::string& initial_text() const { return texts.at(initial); }
};

const OptionTable& speed_options();           // "快速" ... "超慢速", initial "中速"
const OptionTable& fight_time_options();      // 20 s / 60 s
const OptionTable& cooldown_options();        // "X(纯伤害)", "O(打开)"
const OptionTable& baibianguai_options();     // shapeshifter owned or not
const OptionTable& work_uniform_options();    // position = count 0 to 11
const OptionTable& transfer_count_options();  // "0" to "11"
const OptionTable& legend_options();          // legend pieces by default or not

}  // namespace velk
