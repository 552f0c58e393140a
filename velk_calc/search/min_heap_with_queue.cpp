/*
 * Carries results from scoring heaps to a ranking through a queue. The scoring side puts a copy of
 * its heap into the queue and resets it; the fetching side takes the copies and merges them into
 * the main heap. Processed counts travel with the copies and are zeroed at the source, so no
 * result is counted twice.
 */
#include "min_heap_with_queue.h"

#include "common.h"

#include <chrono>
#include <thread>
#include <utility>

namespace velk {

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

MinHeapWithQueue::MinHeapWithQueue(std::string name_, MinHeap minheap_,
                                   std::shared_ptr<HeapQueue> minheap_queue_,
                                   std::function<WorkProgress()> work_progress)
    : name(std::move(name_)),
      minheap(std::move(minheap_)),
      minheap_queue(std::move(minheap_queue_)),
      start_time(now_seconds()),
      work_progress_(std::move(work_progress)) {}

double MinHeapWithQueue::process_results_per_second() const {
  // The small addend keeps the divisor above zero when no time has passed since the start.
  return static_cast<double>(minheap.processed_result_count()) / (now_seconds() - start_time + 0.000001);
}

WorkProgress MinHeapWithQueue::work_progress() const {
  // Calling an empty std::function would throw, so a ranking without a callback reports zeros.
  return work_progress_ ? work_progress_() : WorkProgress{};
}

void hand_over_if_full(MinHeap& heap, HeapQueue& queue, const BatchPolicy& policy) {
  if (heap.processed_result_count() < heap.batch_size()) return;
  // Must come before put: the copy then carries the new batch size, which merge passes on to the
  // ranking. With the default policy, 11 waiting heaps trigger growth and 10 don't.
  if (static_cast<std::int64_t>(queue.size()) > policy.expected_qsize) heap.update_batch_size(policy);
  queue.put(heap);
  heap.reset_after_hand_over();
}

void flush_heap(MinHeap& heap, HeapQueue& queue) {
  queue.put(heap);
  heap.reset_after_hand_over();
}

void try_fetch_result(MinHeapWithQueue& ranking) {
  std::int64_t report_counter = 1;
  while (std::optional<MinHeap> heap = ranking.minheap_queue->try_take()) {
    ranking.minheap.merge(*heap);
    const std::int64_t count = ranking.minheap.processed_result_count();
    if (count >= 1000 * report_counter) {
      log_result_queue_info(spdlog::level::info, "try_fetch_result periodly report", ranking);
      // Skips the thousands already passed: a count of 2500 gives 3, so the next line waits for
      // 3000.
      report_counter = count / 1000 + 1;
    }
  }
}

void try_fetch_result_in_background(MinHeapWithQueue& ranking, const StopFlag& finished) {
  // Once the flag is seen there is no further fetch; heaps still queued wait for another
  // try_fetch_result call.
  while (!finished.is_set()) {
    log_result_queue_info(spdlog::level::debug, "try_fetch_result_in_background", ranking);
    try_fetch_result(ranking);
    finished.wait_for(std::chrono::milliseconds(500));
  }
}

void log_result_queue_info(spdlog::level::level_enum level, std::string_view message,
                           const MinHeapWithQueue& ranking) {
  // Fetched once, so the calculation number and the produced count in a line come from the same
  // call.
  const WorkProgress progress = ranking.work_progress();
  calc_logger()->log(spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*>(__func__)}, level,
                     "calc#{}: {}: {} remaining_qize={} sync_batch_size={} processed_result={}, "
                     "speed={:.2f}/s totalWork={}",
                     progress.calc_index, ranking.name, message, ranking.minheap_queue->size(),
                     ranking.minheap.batch_size(), ranking.minheap.processed_result_count(),
                     ranking.process_results_per_second(), progress.produced_count);
}

}  // namespace velk
