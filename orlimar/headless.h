// Headless modes of the calculator, run after the non-window start-up:
// "--calc" runs one calculation on a save slot and prints a summary or writes the
// result document; "--bench" runs the search benchmark on a demo installation.
// Main thread; the return value is the process exit status.
#pragma once

#include <optional>
#include <string>

namespace velk {

struct MainProcess;

// Builds the tick-state map as the grid would, loads save slot `save_slot` into
// the ticks and the choices, runs one calculation with the worker pool and
// prints the summary (or writes the JSON document to `json_path`, "-" for
// standard output). 0 when the run finished; 1 when it ended early, with the
// reason on standard error; 3 when it finished but work items failed or were
// lost (the document is written all the same, with their counts).
int run_headless_calc(MainProcess& main, int save_slot, const std::optional<std::string>& json_path);

// The search benchmark on demo slot 0 and on slot 3 (owns everything), each
// searched wholly in this thread; prints the figures and a signature line.
int run_headless_bench(MainProcess& main);

}  // namespace velk
