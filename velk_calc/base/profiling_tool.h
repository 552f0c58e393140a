// Step timing for developers: not called in the normal flow. Each mark records
// the caller's line, the time since the program's start and since the previous
// mark, and writes a debug line; the statistics list the ten longest steps.
//
// Threads: any thread; the process-wide timeline is guarded by a mutex.
#pragma once

#include <chrono>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace velk {

class StepTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StepTimeline(Clock::time_point start = Clock::now()) : start_(start), previous_(start) {}

  // Records one step ending at `now` and writes
  // "line {:4}: timeline={} step_used={} message={}" at debug level.
  void mark(int line, const std::string& message, Clock::time_point now = Clock::now());

  // Nothing without records. Otherwise writes the total (the last record's time
  // since the start) and the ten longest steps, longest first, with their share
  // of the total; keeps only those ten records.
  void print_stats();

  struct Record {
    int line = 0;
    double timeline = 0;   // seconds since the start
    double step_used = 0;  // seconds since the previous mark
    std::string message;
  };
  std::vector<Record> records() const;

 private:
  mutable std::mutex mutex_;
  Clock::time_point start_;
  Clock::time_point previous_;
  std::vector<Record> records_;
};

// The process-wide timeline, started with the program.
StepTimeline& profiling_timeline();

void _profiling_print_debug_timing_info(const std::string& message,
                                        std::source_location where = std::source_location::current());
void _profiling_print_stats();

}  // namespace velk
