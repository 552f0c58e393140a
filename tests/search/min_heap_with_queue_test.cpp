/*
 * Exercises the path from a producer's heap to a ranking. A producer adds results and processed
 * counts to its own heap, which goes onto a queue once the count reaches the batch size, or at any
 * count when flushed. The fetching side empties the queue into the ranking's heap and logs
 * progress as the total passes thousands. The last tests run that fetching in a loop on another
 * thread, stopped by a flag whose wait ends early.
 */
#include "min_heap_with_queue.h"

#include "common.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <thread>

namespace velk {
namespace {

// Captures the "calc" logger's lines while alive.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    sink_->set_pattern("%v");
    calc_logger()->sinks().push_back(sink_);
    previous_level_ = calc_logger()->level();
    calc_logger()->set_level(spdlog::level::debug);
  }
  // The logger outlives this object, so the sink must be detached before the stream it writes to
  // is destroyed.
  ~LogCapture() {
    auto& sinks = calc_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    calc_logger()->set_level(previous_level_);
  }
  std::string text() const { return lines_.str(); }

 private:
  // Declared before sink_ because members are initialised in declaration order and the sink is
  // built on this stream.
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::level::level_enum previous_level_;
};

// The processed count is set independently of the single result, so a heap can stand for 2600
// processed results while holding one.
MinHeap heap_with(std::int64_t processed, double score) {
  MinHeap heap(5, 1000);
  heap.add({score, 0.5, {}});
  heap.add_processed(processed);
  return heap;
}

TEST(BatchHandOver, BatchGrowsOnALongQueue) {
  auto queue = std::make_shared<LocalHeapQueue>();
  for (int i = 0; i < 11; ++i) queue->put(MinHeap(5, 1));  // expected_qsize 10 exceeded
  BatchPolicy policy;
  MinHeap heap(5, 1000);
  // Each entry is the number of results counted since the previous send, which is the batch size
  // then in force: it doubles up to 8000, then grows by 1000.
  std::vector<std::int64_t> sent_after;
  std::int64_t offered = 0;
  while (sent_after.size() < 5) {
    heap.add_processed(1);
    ++offered;
    const std::size_t before = queue->size();
    hand_over_if_full(heap, *queue, policy);
    if (queue->size() > before) {
      sent_after.push_back(offered);
      offered = 0;
    }
  }
  // The first send already finds 11 waiting heaps and doubles first.
  EXPECT_EQ(sent_after, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 9000}));
}

TEST(BatchHandOver, ShortQueueKeepsTheBatchAndFlushSendsAnyCount) {
  LocalHeapQueue queue;
  MinHeap heap(5, 3);
  for (int i = 0; i < 3; ++i) {
    heap.add({static_cast<double>(i), 0, {}});
    heap.add_processed(1);
    hand_over_if_full(heap, queue, BatchPolicy{});
  }
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(heap.batch_size(), 3);
  EXPECT_TRUE(heap.empty());
  flush_heap(heap, queue);
  EXPECT_EQ(queue.size(), 2u);
  // Discards the full batch of three, leaving the empty heap that the flush sent.
  queue.try_take();
  EXPECT_TRUE(queue.try_take()->empty());
}

TEST(TryFetchResult, MergesEveryWaitingHeapAndReportsPerThousand) {
  auto queue = std::make_shared<LocalHeapQueue>();
  MinHeapWithQueue ranking("输出排行", MinHeap(5, 1000), queue, [] { return WorkProgress{3, 7}; });
  LogCapture capture;
  try_fetch_result(ranking);  // empty queue: nothing, no line
  EXPECT_EQ(ranking.minheap.processed_result_count(), 0);
  EXPECT_EQ(capture.text(), "");

  // Running totals are 600, 1200, 1500 and 4100. The last step passes 2000, 3000 and 4000 at once
  // but still gives a single line.
  queue->put(heap_with(600, 1.0));
  queue->put(heap_with(600, 3.0));  // 1200: one line
  queue->put(heap_with(300, 2.0));  // 1500: below 2000, no line
  queue->put(heap_with(2600, 4.0)); // 4100: one line
  try_fetch_result(ranking);
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_EQ(ranking.minheap.processed_result_count(), 4100);
  EXPECT_EQ(ranking.minheap.getTop().size(), 4u);
  const std::string text = capture.text();
  std::size_t lines = 0;
  for (std::size_t at = text.find("periodly"); at != std::string::npos; at = text.find("periodly", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(text.find("calc#3: 输出排行: try_fetch_result periodly report remaining_qize=2 sync_batch_size=1000 "
                      "processed_result=1200, speed="),
            std::string::npos)
      << text;
  // The measured speed varies between runs, so the text on either side of it is matched
  // separately.
  EXPECT_NE(text.find("/s totalWork=7"), std::string::npos);
}

TEST(TryFetchResult, BackgroundLoopRunsUntilFinished) {
  auto queue = std::make_shared<LocalHeapQueue>();
  MinHeapWithQueue ranking("祝福排行", MinHeap(5, 1000), queue);
  StopFlag finished;
  queue->put(heap_with(10, 1.0));
  std::thread fetcher([&] { try_fetch_result_in_background(ranking, finished); });
  while (queue->size() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  finished.set();
  // An empty queue shows only that the heap was taken; joining ensures its merge is finished
  // before the ranking is used here.
  fetcher.join();
  queue->put(heap_with(5, 2.0));
  try_fetch_result(ranking);  // the final drain
  EXPECT_EQ(ranking.minheap.processed_result_count(), 15);
  EXPECT_GE(ranking.process_results_per_second(), 0.0);
}

// The pause of a periodic loop ends when the flag is set, not after its period.
TEST(StopFlag, WaitEndsWhenSet) {
  StopFlag flag;
  EXPECT_FALSE(flag.wait_for(std::chrono::milliseconds(1)));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flag.set();
  });
  // With an hour's timeout, a prompt true can only come from the setter thread.
  EXPECT_TRUE(flag.wait_for(std::chrono::hours(1)));
  setter.join();
  EXPECT_TRUE(flag.is_set());
  EXPECT_TRUE(flag.wait_for(std::chrono::hours(1)));
}

}  // namespace
}  // namespace velk
