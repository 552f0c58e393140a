// Handles to the values that all processes of a calculation share: the integers
// `max_setopt` and `exit_calc`, and one result queue per ranking.
//
// Every copy of a search state holds the same handles (shared_ptr), so they refer
// to the same object. The in-process implementations below serve a calculation that
// runs in one process and the tests; the worker pool backs the same interfaces with
// shared memory and sockets. All operations are safe from any thread. A shared
// integer is read and written with single relaxed atomic loads and stores, never
// with read-modify-write: its value orders no other data. A failing transport
// throws std::runtime_error.
#pragma once

#include "min_heap.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace velk {

// Values of `exit_calc`: 0 while a calculation runs, 1 when none runs, and
// this one when the user asked the running calculation to stop; the search
// then leaves every subtree at its next placement.
inline constexpr int exit_calc_stop_requested = 2;

class SharedInt {
 public:
  virtual ~SharedInt() = default;
  virtual int load() const = 0;
  virtual void store(int value) = 0;
  // The atomic behind the handle when it is one in this process's memory (the
  // search then reads and writes it without a call), otherwise null.
  virtual std::atomic<int>* direct() { return nullptr; }
};

// A cross-process queue of heaps (unbounded, never blocks on put).
class HeapQueue {
 public:
  virtual ~HeapQueue() = default;
  virtual void put(const MinHeap& heap) = 0;
  // The next heap, or nothing when the queue is empty at this moment.
  virtual std::optional<MinHeap> try_take() = 0;
  // Current length; may be stale by the time the caller uses it.
  virtual std::size_t size() const = 0;
};

class LocalSharedInt final : public SharedInt {
 public:
  explicit LocalSharedInt(int value = 0) : value_(value) {}
  int load() const override { return value_.load(std::memory_order_relaxed); }
  void store(int value) override { value_.store(value, std::memory_order_relaxed); }
  std::atomic<int>* direct() override { return &value_; }

 private:
  std::atomic<int> value_;
};

class LocalHeapQueue final : public HeapQueue {
 public:
  void put(const MinHeap& heap) override;
  std::optional<MinHeap> try_take() override;
  std::size_t size() const override;

 private:
  mutable std::mutex mutex_;
  std::deque<MinHeap> heaps_;
};

}  // namespace velk
