/*
 * Moves search work and its results between the main process and the workers as byte strings. The
 * producer serialises a search state into a pool item, and search_work_routine rebuilds that state
 * in a worker and runs parallel_dfs on it. Callbacks, shared counters and heap queues are attached
 * anew after deserialising, before the search starts. Heaps found by the worker leave through a
 * result sink, and the main side reads them back from a result queue.
 */
#include "velk_calc/search_work.h"

#include <cereal/archives/binary.hpp>

#include <sstream>
#include <stdexcept>

#include "velk_calc/calc_buf.h"
#include "velk_calc/calc_core.h"
#include "velk_calc/common.h"
#include "velk_calc/data_struct_serialize.h"
#include "velk_calc/parallel_dfs.h"
#include "velk_calc/producer_consumer.h"
#include "velk_calc/worker_pool.h"

namespace velk {

namespace {

template <class Value>
std::string to_bytes(const Value& value) {
  std::ostringstream out(std::ios::binary);
  {
    // The inner scope ends the archive before the string is taken, so whatever it writes on
    // destruction is included.
    cereal::BinaryOutputArchive archive(out);
    archive(value);
  }
  return std::move(out).str();
}

template <class Value>
Value from_bytes(const std::string& bytes) {
  std::istringstream in(bytes, std::ios::binary);
  Value value;
  {
    cereal::BinaryInputArchive archive(in);
    archive(value);
  }
  return value;
}

// Main side: heaps travel as payloads of the pool's result queue.
class ResultQueueHeapQueue final : public HeapQueue {
 public:
  explicit ResultQueueHeapQueue(std::shared_ptr<ResultQueue> queue) : queue_(std::move(queue)) {}
  void put(const MinHeap& heap) override { queue_->put(serialize_heap(heap)); }
  std::optional<MinHeap> try_take() override {
    std::optional<std::string> payload = queue_->try_get();
    if (!payload) return std::nullopt;
    return deserialize_heap(*payload);
  }
  // Clamping comes before the cast because a negative count would turn into a huge size_t: -1
  // gives 0 here.
  std::size_t size() const override { return static_cast<std::size_t>(std::max(0, queue_->size())); }

 private:
  std::shared_ptr<ResultQueue> queue_;
};

// Worker side: heaps go to the main process through the item's result sink; the
// queue length is the shared mirror of the main side's queue.
class SinkHeapQueue final : public HeapQueue {
 public:
  SinkHeapQueue(ResultSink& sink, int ranking, std::atomic<int>& length)
      : sink_(sink), ranking_(ranking), length_(length) {}
  void put(const MinHeap& heap) override { sink_.put(ranking_, serialize_heap(heap)); }
  // Heaps flow one way, so a worker gets nothing back even when size() is above zero.
  std::optional<MinHeap> try_take() override { return std::nullopt; }
  std::size_t size() const override { return static_cast<std::size_t>(std::max(0, length_.load())); }

 private:
  ResultSink& sink_;
  int ranking_;
  std::atomic<int>& length_;
};

// The leaf operation can't travel with the item; a buffer item gets its own
// table-caching process_buf.
ProcessFunc process_func_for(const CalcStepData& state) {
  if (state.calc_data.is_shuchu_job) return &process_deal;
  return make_process_buf();
}

}  // namespace

std::shared_ptr<SharedInt> exit_calc_handle(SharedState& shared) {
  return std::make_shared<AtomicRefSharedInt>(shared.exit_calc());
}

std::shared_ptr<SharedInt> max_setopt_handle(SharedState& shared, int calc_index) {
  return std::make_shared<AtomicRefSharedInt>(shared.calc(calc_index).max_setopt);
}

std::shared_ptr<HeapQueue> ranking_heap_queue(std::shared_ptr<ResultQueue> queue) {
  return std::make_shared<ResultQueueHeapQueue>(std::move(queue));
}

std::string serialize_heap(const MinHeap& heap) { return to_bytes(heap); }
MinHeap deserialize_heap(const std::string& payload) { return from_bytes<MinHeap>(payload); }

std::string serialize_work_item(const CalcStepData& state) { return to_bytes(state); }
CalcStepData deserialize_work_item(const std::string& payload) { return from_bytes<CalcStepData>(payload); }

namespace {

void producer(WorkerPool& pool, int calc_index, std::atomic<int>& produced, const CalcStepData& copied_state) {
  // The state is serialised before the item is queued, so the worker's copy is independent of the
  // caller's. Both counters rise only after put returns; if it throws, they stay unchanged.
  pool.put({calc_index, serialize_work_item(copied_state)});
  ++producer_data.produced_count;
  const int count = ++produced;
  LOG_INFO("producer put {:3d}th work into work queue", count);
}

}  // namespace

Producer make_work_producer(WorkerPool& pool, int calc_index, std::atomic<int>& produced) {
  // The pool and the counter are captured by reference and must outlive the returned Producer;
  // calc_index is copied.
  return [&pool, calc_index, &produced](CalcStepData&& copied_state) {
    producer(pool, calc_index, produced, copied_state);
  };
}

void search_work_routine(const WorkContext& context, const std::string& item) {
  CalcStepData state = deserialize_work_item(item);
  state.max_setopt = std::make_shared<AtomicRefSharedInt>(context.shared.max_setopt);
  state.calc_data.exit_calc = std::make_shared<AtomicRefSharedInt>(context.exit_calc);
  // Any queues in the state are dropped so that exactly one sink per heap remains, at the same
  // index as its heap.
  state.calc_data.minheap_queues.clear();
  const int rankings = static_cast<int>(state.calc_data.minheaps.size());
  // Checked before the loop, since i also indexes the shared queue_length; exactly kMaxRankings is
  // still accepted.
  if (rankings > kMaxRankings) throw std::invalid_argument("work item with too many rankings");
  for (int i = 0; i < rankings; ++i) {
    state.calc_data.minheap_queues.push_back(
        std::make_shared<SinkHeapQueue>(context.results, i, context.shared.queue_length[i]));
  }
  state.process_func = process_func_for(state);
  // An item is searched to its end by the worker that took it; an attempt to split off more work
  // throws.
  state.producer = [](CalcStepData&&) { throw std::logic_error("a work item hands nothing over"); };
  parallel_dfs(state);
}

}  // namespace velk
