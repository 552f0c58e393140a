/*
 * Measures the time between successive marks and logs it, then ranks the slowest steps. The free
 * functions feed one shared StepTimeline, created on first use but counting from a time point
 * taken at static initialisation. Marks, statistics and copies of the records lock the same mutex.
 */
#include "profiling_tool.h"

#include <fmt/format.h>

#include <algorithm>

#include "common.h"

namespace velk {
namespace {

double seconds_between(StepTimeline::Clock::time_point from, StepTimeline::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Taken during static initialisation, close enough to the program's start.
const StepTimeline::Clock::time_point g_program_start = StepTimeline::Clock::now();

}  // namespace

void StepTimeline::mark(int line, const std::string& message, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Record record{line, seconds_between(start_, now), seconds_between(previous_, now), message};
  previous_ = now;
  LOG_DEBUG("line {:4}: timeline={} step_used={} message={}", record.line, format_time(record.timeline),
            format_time(record.step_used), record.message);
  records_.push_back(std::move(record));
}

void StepTimeline::print_stats() {
  std::lock_guard lock(mutex_);
  if (records_.empty()) return;
  // Read before the sort, while the last element is still the latest mark.
  const double total = records_.back().timeline;
  LOG_DEBUG("-----------------total={}-----------top 10 step----------------------------", format_time(total));
  std::stable_sort(records_.begin(), records_.end(),
                   [](const Record& a, const Record& b) { return a.step_used > b.step_used; });
  if (records_.size() > 10) records_.resize(10);
  for (const Record& record : records_) {
    // Guards the division when no time has passed. With a total of 4 s, a step of 1 s gives 25.
    const double percent = total > 0 ? record.step_used / total * 100 : 0;
    LOG_DEBUG("line {:4}: step_used={} percent={:.2f}% message={}", record.line, format_time(record.step_used),
              percent, record.message);
  }
}

std::vector<StepTimeline::Record> StepTimeline::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

StepTimeline& profiling_timeline() {
  static StepTimeline timeline(g_program_start);
  return timeline;
}

// The default argument is evaluated at the call site, so `where` holds the caller's line.
void _profiling_print_debug_timing_info(const std::string& message, std::source_location where) {
  profiling_timeline().mark(static_cast<int>(where.line()), message);
}

void _profiling_print_stats() { profiling_timeline().print_stats(); }

}  // namespace velk
