// What a work routine sees while it runs one work item, in a worker or (when
// no worker is left) in the main process.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "result_queue.h"
#include "shared_state.h"

namespace velk {

struct WorkContext {
  int calc_index;
  const std::string& tables;   // the calculation's constant tables; empty when it has none
  CalcShared& shared;          // max_setopt and result queue lengths of the calculation
  std::atomic<int>& exit_calc;
  ResultSink& results;         // result payloads per ranking
  const std::string& worker_name;
  int processed_count;         // items of this calculation taken by this process, this one included
};

// Runs one item. Any exception counts as a failure of that item only.
using WorkRoutine = std::function<void(const WorkContext& context, const std::string& item)>;

// Items taken per calculation: the count restarts when the calculation changes.
class ProcessedCounter {
 public:
  int next(int calc_index) {
    if (calc_index != calc_index_) {
      calc_index_ = calc_index;
      count_ = 0;
    }
    return ++count_;
  }
  int count() const { return count_; }

 private:
  int calc_index_ = 0;
  int count_ = 0;
};

}  // namespace velk
