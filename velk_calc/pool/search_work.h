// Binding of the worker pool to the search: the shared handles of a search state
// backed by the pool's shared memory and result queues, the producer that puts
// copied search states on the work queue, and the work routine that runs them.
//
// A calculation's tables are its search state as the search starts, serialised
// with cereal (binary) once and sent once to each worker; a work item holds only
// the per-item fields of the copied state (the prefix, see search_prefix_fields).
// A process rebuilds the search state and its interned tables once per
// calculation and re-attaches the shared handles per item. Heaps travel through
// the result queues serialised the same way; empty ones are not sent.
//
// Threads: the main-side handles may be used from any thread; a worker-side
// queue belongs to the running work item. Errors: malformed payloads throw
// cereal::Exception; the routine's failures count as a failure of its item.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "data_struct.h"
#include "result_queue.h"
#include "shared_state.h"
#include "work_routine.h"

namespace velk {

class WorkerPool;

// A shared integer over an atomic in the shared-state mapping (not owned; the
// mapping outlives the handle).
class AtomicRefSharedInt final : public SharedInt {
 public:
  explicit AtomicRefSharedInt(std::atomic<int>& value) : value_(value) {}
  int load() const override { return value_.load(std::memory_order_relaxed); }
  void store(int value) override { value_.store(value, std::memory_order_relaxed); }
  std::atomic<int>* direct() override { return &value_; }

 private:
  std::atomic<int>& value_;
};

std::shared_ptr<SharedInt> exit_calc_handle(SharedState& shared);
std::shared_ptr<SharedInt> max_setopt_handle(SharedState& shared, int calc_index);

// Main side: a ranking's result queue as the search and the fetching thread see it.
std::shared_ptr<HeapQueue> ranking_heap_queue(std::shared_ptr<ResultQueue> queue);

std::string serialize_heap(const MinHeap& heap);
MinHeap deserialize_heap(const std::string& payload);

// The tables of a calculation: `state` without its shared handles and
// operations, behind a token that tells calculations apart.
std::string serialize_search_tables(const CalcStepData& state);
// A work item: the per-item fields of a copied state.
std::string serialize_work_item(const CalcStepData& state);
// The state of an item: the tables' state with the item's fields.
CalcStepData deserialize_work_item(const std::string& tables, const std::string& item);

// The search state's producer, a PrefixProducer: serialises the state's prefix
// and puts it on the pool's queue under `calc_index`, raising `produced` and producer_data's
// produced_count, with the line "producer put %3dth work into work queue".
Producer make_work_producer(WorkerPool& pool, int calc_index, std::atomic<int>& produced);

// The work routine of the pool: applies the item to the calculation's state
// (built from the tables at the calculation's first item in this thread),
// attaches the handles of its calculation, and runs parallel_dfs from position
// D + 1 with its root flush. Throws std::invalid_argument without tables.
void search_work_routine(const WorkContext& context, const std::string& item);

}  // namespace velk
