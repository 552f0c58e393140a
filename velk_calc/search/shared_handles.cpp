/*
 * Keeps heaps in first-in, first-out order under one mutex, which put, try_take and size each hold
 * for their whole body.
 */
#include "shared_handles.h"

#include <utility>

namespace velk {

void LocalHeapQueue::put(const MinHeap& heap) {
  std::lock_guard lock(mutex_);
  heaps_.push_back(heap);
}

std::optional<MinHeap> LocalHeapQueue::try_take() {
  std::lock_guard lock(mutex_);
  if (heaps_.empty()) return std::nullopt;
  MinHeap heap = std::move(heaps_.front());
  heaps_.pop_front();
  return heap;
}

std::size_t LocalHeapQueue::size() const {
  std::lock_guard lock(mutex_);
  return heaps_.size();
}

}  // namespace velk
