/*
 * Runs a calculation or the search benchmark without a window. Both modes turn a save slot into
 * calculation inputs with load_slot() and pass ConsoleCallbacks to the core in place of the
 * window's outputs. The calculation then waits for its export, formats the outcome as a summary or
 * JSON and writes it; the benchmark prints its figures. Standard output is kept for the result,
 * with errors and messages on standard error, and failures become exit statuses.
 */
#include "orlimar/headless.h"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <stdexcept>

#include "orlimar/startup.h"
#include "bench_search.h"
#include "exhaustive_bench.h"
#include "calc_result_json.h"
#include "calc_run.h"
#include "common.h"
#include "config.h"
#include "damage_text.h"
#include "equip_layout.h"
#include "equipment.h"
#include "export.h"
#include "save_workbook.h"
#include "setting.h"

namespace velk {
namespace {

// Exit status of a run whose rankings miss the results of failed or lost work items.
constexpr int kIncompleteStatus = 3;

// The run's outputs without a window: status texts go to the log, message boxes
// and the export's information text to standard error, so that standard output
// holds the result only.
class ConsoleCallbacks : public CalcCallbacks {
 public:
  explicit ConsoleCallbacks(AppState& app_state) : app_state_(app_state) {
    // Installed for the whole program, not for this object; the title is left out and just the
    // text is printed.
    set_export_info_hook([](const std::string&, const std::string& text) { std::cerr << text << std::endl; });
  }
  void set_status(const std::string& text) override { LOG_DEBUG("status: {}", text); }
  void show_message(MessageIcon icon, const std::string& title, const std::string& text) override {
    app_state_.notifier().message(icon, title, text);
  }
  void hide_result_window() override {}
  void show_results(const ShownResults&) override {}
  void export_results(const ExportRequest& request) override {
    // The export runs behind a future, which wait_for_export() must collect before the process
    // ends.
    export_done_ = export_result(request, config()->export_result_as_excel);
  }
  // Waits for a started export; true when none was started or it succeeded.
  bool wait_for_export() {
    if (!export_done_.valid()) return true;
    // get() empties the future, so a second call would return true whatever the first one
    // reported.
    return export_done_.get();
  }

 private:
  AppState& app_state_;
  std::future<bool> export_done_;
};

// What one calculation needs from a slot, plus the slot's name for the output.
struct LoadedSlot {
  CalcInputs inputs;
  std::string save_name;
};

// Loads slot `slot` into a fresh tick-state map of the configured layout and
// the slot's choices. Throws on an unusable layout, slot or save workbook.
LoadedSlot load_slot(MainProcess& main, int slot) {
  const StartupGameData& game = *main.game_data;
  const std::shared_ptr<const Config> cfg = config();
  TickStateMap select_item = make_tick_state_map(cfg->ui.layout);
  const std::vector<std::string> save_names = main.app_state.save_names();
  // Checked before the slot becomes current, so a bad number leaves app_state unchanged. With 10
  // names, 0 to 9 pass and 10 throws.
  if (slot < 0 || slot >= static_cast<int>(save_names.size())) {
    throw std::out_of_range(fmt::format("save slot {} does not exist (0 to {})", slot, save_names.size() - 1));
  }
  main.app_state.set_current_save_index(slot);
  SaveChoiceLists lists;
  lists.jobs = game.jobs;
  lists.styles = styles();
  lists.creatures = creatures();
  // Captures the game data by reference; it belongs to `main`, which outlives this call.
  lists.job_weapons = [&game](const std::string& job) { return get_job_weapons(game, job); };
  // Fills the ticks in select_item and returns the other choices; calc_inputs_from() below takes
  // both, and the map is moved because it is not needed afterwards.
  MainWindowChoices choices = load_save_slot(save_workbook_file, slot, select_item, lists, save_names);
  LoadedSlot loaded;
  loaded.save_name = save_names[slot];
  // Reached only if the load did not throw, so a failed load is not recorded as the last one.
  main.app_state.set_last_load_or_save_index(slot);
  loaded.inputs = calc_inputs_from(choices, loaded.save_name, std::move(select_item));
  return loaded;
}

// Damage dealers get their score as formatted damage. Other kinds get the plain score and the
// fourth overview text in brackets, or empty brackets if there are fewer than four.
std::string score_text(const CalcOutcome& outcome, const std::string& save_name, const ResultEntry& entry) {
  if (outcome.kind == JobKind::deal) return format_damage(*config(), save_name, entry.score);
  // buffers: the ranking's score, then bless/sun/overall scores
  const std::vector<std::string>& overview = entry.record.overview_texts;
  return fmt::format("{} [{}]", entry.score, overview.size() > 3 ? overview[3] : "");
}

// Writes the head lines, a warning if work items failed or were lost, and then at most ui_top_n
// entries of each ranking.
std::string summary(const CalcOutcome& outcome, const StartupGameData& game, const std::string& save_name) {
  std::string text = fmt::format("{} ({}), {}: {}\n", outcome.job, job_kind_name(outcome.kind), save_name,
                                 fmt::join(outcome.weapon_names, ", "));
  text += fmt::format("combinations={} work_items={} time={}\n", to_string(outcome.counts.total()),
                      outcome.work_items, format_time(outcome.elapsed_seconds));
  if (outcome.failed_work_items > 0 || outcome.lost_work_items > 0) {
    text += fmt::format("failed_work_items={} lost_work_items={} (the rankings are incomplete)\n",
                        outcome.failed_work_items, outcome.lost_work_items);
  }
  for (const RankingResult& ranking : outcome.rankings) {
    text += fmt::format("\n{} (processed {})\n", ranking.name, ranking.processed_result_count);
    for (std::size_t i = 0; i < ranking.entries.size() && i < static_cast<std::size_t>(ui_top_n); ++i) {
      const ResultRecord& record = ranking.entries[i].record;
      // The first element is the weapon and the rest is the combination: {w, a, b} splits into w
      // and {a, b}. An empty record gives an empty weapon and an empty list, and the begin offset
      // of 0 keeps the range valid.
      const std::string weapon = record.equips.empty() ? "" : record.equips.front();
      const std::vector<std::string> combination(record.equips.begin() + (record.equips.empty() ? 0 : 1),
                                                 record.equips.end());
      const std::vector<std::string> names =
          get_readable_names(game.equip_index_to_realname, weapon, combination, record.huanzhuang_equips);
      text += fmt::format("{}. {}  {}", i + 1, score_text(outcome, save_name, ranking.entries[i]),
                          fmt::join(names, " | "));
      if (record.baibianguai) {
        // at() throws for an index without a name; run_headless_calc() catches that and returns 1.
        text += fmt::format("  百变怪={}", game.equip_index_to_realname.at(*record.baibianguai));
      }
      if (!record.not_owned_equips.empty()) text += fmt::format("  未拥有={}", fmt::join(record.not_owned_equips, ","));
      text += "\n";
    }
  }
  return text;
}

// Writes to standard output for "-", otherwise replaces the file at `path`. Returns false if the
// stream reports an error.
bool write_output(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text << std::flush;
    return static_cast<bool>(std::cout);
  }
  // Binary mode keeps line ends as they are in `text`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the state is tested, so an error while flushing the last buffer also counts as a
  // failure.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int run_headless_calc(MainProcess& main, int save_slot, const std::optional<std::string>& json_path) {
  LoadedSlot loaded;
  try {
    loaded = load_slot(main, save_slot);
  } catch (const std::exception& e) {
    std::cerr << fmt::format(fmt::runtime(msg_load_failed), e.what()) << "\n";
    return 1;
  }
  // Constructed before the calculation starts, because its constructor redirects the export's
  // information text to standard error.
  ConsoleCallbacks callbacks(main.app_state);
  CalcEnvironment env = main.calc_environment();
  const CalcOutcome outcome = calc_with_try_except(loaded.inputs, env, callbacks);
  flush_logs_and_wait();  // the run's log lines come before this mode's own lines on standard error
  // before the result, so the export's text never splits the document
  if (!callbacks.wait_for_export()) std::cerr << "orlimar --calc: the export failed (see the log)\n";
  // Tested after the wait above, so an export that was started is collected even when the
  // calculation ended early. A failed export is reported but does not change the exit status.
  if (!outcome.finished) {
    std::cerr << "orlimar --calc: the calculation ended early: " << outcome.message << "\n";
    return 1;
  }
  std::string text;
  try {
    // The text is built completely before anything is written, so an exception while formatting
    // leaves no partial document.
    text = json_path ? calc_result_json(outcome, {save_slot, loaded.save_name})
                     : summary(outcome, *main.game_data, loaded.save_name);
  } catch (const std::exception& e) {
    std::cerr << "orlimar --calc: " << e.what() << "\n";
    return 1;
  }
  // Without a JSON path the summary goes to standard output, as "-" does for JSON.
  if (!write_output(json_path.value_or("-"), text)) {
    std::cerr << "orlimar --calc: could not write " << json_path.value_or("-") << "\n";
    return 1;
  }
  return outcome.failed_work_items > 0 || outcome.lost_work_items > 0 ? kIncompleteStatus : 0;
}

// Prepares and searches the slots one after the other. The first failure returns 1, and since the
// search figures are printed after the loop, those of an earlier slot are then not shown.
int run_headless_bench(MainProcess& main) {
  ConsoleCallbacks callbacks(main.app_state);
  CalcEnvironment env = main.calc_environment();
  std::vector<SearchBenchResult> results;
  std::optional<CalcStepData> exhaustive;  // slot 3's state
  const std::pair<int, const char*> slots[] = {{0, "demo slot 0"}, {3, "demo slot 3 (owns everything)"}};
  for (const auto& [slot, name] : slots) {
    try {
      LoadedSlot loaded = load_slot(main, slot);
      std::string why;
      // An empty result means the inputs cannot be searched; `why` then holds the reason.
      std::optional<CalcStepData> state = prepare_search_state(loaded.inputs, env, callbacks, &why);
      if (!state) {
        std::cerr << "orlimar --bench: " << name << ": " << why << "\n";
        return 1;
      }
      // Copied before the next line moves the state away, because the exhaustive run below needs
      // it too.
      if (slot == 3) exhaustive = *state;
      results.push_back(run_search_bench(name, std::move(*state)));
    } catch (const std::exception& e) {
      std::cerr << "orlimar --bench: " << name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cout << format_search_bench(results) << std::flush;
  // Speed "超慢速" on the first candidates of slot 3: about 8 M leaves.
  const char* exhaustive_name = "demo slot 3, first 5/4 candidates per position, without pruning";
  // `exhaustive` holds a value here: the loop either stored slot 3's state or returned. The limits
  // give 5 to the power 3 times 4 to the power 8, which is 125 * 65536 = 8,192,000 leaves.
  try {
    const ExhaustiveBenchResult r =
        run_exhaustive_bench(exhaustive_name, std::move(*exhaustive), {5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4});
    std::cout << "\n" << format_exhaustive_bench(r) << std::flush;
  } catch (const std::exception& e) {
    std::cerr << "orlimar --bench: " << exhaustive_name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace velk
