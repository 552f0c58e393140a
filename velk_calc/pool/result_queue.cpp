/*
 * Moves payloads through a locked queue and changes the shared length under the same lock, so the
 * two agree whenever the lock is free.
 */
#include "result_queue.h"

namespace velk {

void ResultQueue::put(std::string payload) {
  std::lock_guard lock(mutex_);
  payloads_.push_back(std::move(payload));
  shared_length_.fetch_add(1);
}

std::optional<std::string> ResultQueue::try_get() {
  std::lock_guard lock(mutex_);
  if (payloads_.empty()) return std::nullopt;
  std::string payload = std::move(payloads_.front());
  payloads_.pop_front();
  shared_length_.fetch_sub(1);
  return payload;
}

void LocalResultSink::put(int ranking, std::string payload) {
  // A negative ranking becomes a huge index, so at() rejects it too.
  queues_.at(static_cast<std::size_t>(ranking))->put(std::move(payload));
}

}  // namespace velk
