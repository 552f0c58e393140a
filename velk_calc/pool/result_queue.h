// Result queues: where the search sends its result payloads (serialised
// heaps), one queue per ranking of a calculation.
//
// ResultSink is the sending side as the search sees it: in a worker it writes
// to the channel to the main process, in the main process it is the
// calculation's ResultQueues themselves. ResultQueue (main process) is a
// thread-safe FIFO of payloads whose current length is mirrored in shared
// memory (CalcShared::queue_length) so that every process can read it.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Sends one payload to ranking `ranking`. Throws ChannelClosed in a worker
  // whose connection to the main process broke.
  virtual void put(int ranking, std::string payload) = 0;
};

class ResultQueue {
 public:
  // `shared_length` (not owned) mirrors size(); it must outlive the queue.
  explicit ResultQueue(std::atomic<int>& shared_length) : shared_length_(shared_length) {}

  void put(std::string payload);
  // The oldest payload, or nullopt at once when the queue is empty.
  std::optional<std::string> try_get();
  int size() const { return shared_length_.load(); }

 private:
  std::atomic<int>& shared_length_;
  mutable std::mutex mutex_;
  std::deque<std::string> payloads_;
};

using ResultQueues = std::vector<std::shared_ptr<ResultQueue>>;

// Main-process sink over a calculation's queues. Throws std::out_of_range for
// an unknown ranking.
class LocalResultSink : public ResultSink {
 public:
  explicit LocalResultSink(ResultQueues queues) : queues_(std::move(queues)) {}
  void put(int ranking, std::string payload) override;

 private:
  ResultQueues queues_;
};

}  // namespace velk
