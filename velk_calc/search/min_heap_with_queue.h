// Rankings: the main heap of a ranking with its result queue, the scoring-side
// batch hand-over, and the fetching loop that merges arriving heaps.
//
// Threads: a ranking's main heap is merged by one thread at a time (its fetching
// thread, then the calculation thread after joining it). The progress display may
// read `minheap.processed_result_count()` from any thread at any time.
#pragma once

#include "min_heap.h"
#include "shared_handles.h"
#include "stop_flag.h"

#include <spdlog/common.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velk {

// What the progress line tells about the work pool: the calculation number and
// the work items produced so far in it.
struct WorkProgress {
  std::int64_t calc_index = 0;
  std::int64_t produced_count = 0;
};

class MinHeapWithQueue {
 public:
  // Records the current time as `start_time`.
  MinHeapWithQueue(std::string name, MinHeap minheap, std::shared_ptr<HeapQueue> minheap_queue,
                   std::function<WorkProgress()> work_progress = {});

  // processed_result_count / (now - start_time + 0.000001).
  double process_results_per_second() const;
  WorkProgress work_progress() const;

  std::string name;
  MinHeap minheap;
  std::shared_ptr<HeapQueue> minheap_queue;
  double start_time;  // seconds on the steady clock

 private:
  std::function<WorkProgress()> work_progress_;
};

// Seconds on the steady clock.
double now_seconds();

// Scoring side, after an entry was offered and counted: once the count reaches the
// batch size, grows the batch when the queue holds more than `expected_qsize` heaps,
// sends a copy of the heap and resets it (reset_after_hand_over).
void hand_over_if_full(MinHeap& heap, HeapQueue& queue, const BatchPolicy& policy);

// Sends a copy of the heap whatever its count, then resets it (root flush,
// reset_after_hand_over).
void flush_heap(MinHeap& heap, HeapQueue& queue);

// Merges every heap waiting in the queue into the main heap, without waiting;
// one progress line per thousand merged results at most.
void try_fetch_result(MinHeapWithQueue& ranking);

// Body of a ranking's fetching thread: fetches every 0.5 s until `finished` is set;
// the pause between rounds ends when it is set, so the thread ends at once.
void try_fetch_result_in_background(MinHeapWithQueue& ranking, const StopFlag& finished);

// "calc#{}: {}: {} remaining_qize={} sync_batch_size={} processed_result={}, speed={:.2f}/s totalWork={}"
void log_result_queue_info(spdlog::level::level_enum level, std::string_view message,
                           const MinHeapWithQueue& ranking);

}  // namespace velk
