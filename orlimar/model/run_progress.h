// The progress bar's reading of a running calculation, from the counters the
// run keeps (no widgets): how much of the search is done and, once a tenth
// is, the time left.
#pragma once

#include <optional>

namespace velk {

struct RunCounters {
  int produced = 0;             // work items put so far
  int done = 0;                 // of them done
  bool producing = false;       // the search is still putting items
  double produced_share = 0.0;  // the share of the search the items put cover
};

// The share of the search done: the done share of the items put, scaled by
// the share they cover while the search still puts items. Unknown (a busy
// bar) before the first item.
std::optional<double> done_share(const RunCounters& counters);

// The seconds left after `elapsed` seconds, at the pace so far; unknown until
// a tenth of the search is done.
std::optional<double> time_left(double done, double elapsed);

}  // namespace velk
