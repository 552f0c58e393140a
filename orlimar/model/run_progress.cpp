/*
 * Estimates progress and remaining time from a run's counters.
 */
#include "orlimar/model/run_progress.h"

#include <algorithm>

namespace velk {

std::optional<double> done_share(const RunCounters& counters) {
  if (counters.produced <= 0) return std::nullopt;
  const double covered = counters.producing ? std::clamp(counters.produced_share, 0.0, 1.0) : 1.0;
  const double items = static_cast<double>(std::clamp(counters.done, 0, counters.produced)) / counters.produced;
  // With 10 of 40 items done and half the search covered, 0.5 * 0.25 = 0.125.
  return covered * items;
}

std::optional<double> time_left(double done, double elapsed) {
  if (done < 0.1 || elapsed <= 0) return std::nullopt;
  // A quarter done after 30 seconds leaves 30 * 0.75 / 0.25 = 90.
  return elapsed * (1 - std::min(done, 1.0)) / done;
}

}  // namespace velk
