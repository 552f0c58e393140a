// Both ends of the work queue: the producer in the main process's calculation
// thread and the consumer loop of a worker process.
//
// Worker role: a program recognises it with parse_worker_args() before any
// other start-up step that only the main process does, sets up its logging
// and reads its configuration, and then calls run_worker(), which returns the
// process's exit status once the connection to the main process is gone.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "message_channel.h"
#include "shared_state.h"
#include "work_routine.h"

namespace velk {

class WorkerPool;

struct ProducerData {
  WorkerPool* work_queue = nullptr;      // set at start-up; not owned
  std::atomic<int> calc_index{0};        // raised by one at the start of every calculation
  std::atomic<int> produced_count{0};    // items put in the current calculation
};

// The main process's producer bookkeeping.
extern ProducerData producer_data;

// Puts (calc_index, payload) on producer_data.work_queue, raises
// produced_count and logs it. Calculation thread only. Throws std::logic_error
// when no work queue is set.
void producer(std::string payload);

// ---- worker side ----

inline constexpr const char* kWorkerSwitch = "--worker";

// Finished items whose "done" may wait in a worker's outgoing frames while it
// holds further items; the main process tops the worker up when they arrive.
inline constexpr int kDoneBatch = 8;

struct WorkerArgs {
  int number = 0;       // 1..N
  int channel_fd = -1;  // inherited end of the channel to the main process
  int shm_fd = -1;      // inherited shared-state mapping
};

// "worker#3" for number 3.
std::string worker_name(int number);

// The arguments that start worker `args.number`.
std::vector<std::string> worker_arguments(const WorkerArgs& args);

// nullopt when argv holds no worker switch. Throws std::invalid_argument when
// the switch is there but its values are missing or malformed.
std::optional<WorkerArgs> parse_worker_args(int argc, char** argv);

// Called for a failed item with the worker's name, the failure, the processed
// count, the calculation's tables and the item; a throw is logged and ignored.
// Default: report_error_in_worker (error_report.h) with the configured target.
using ItemFailureReporter = std::function<void(const std::string& worker_name, std::exception_ptr failure,
                                               int processed_count, const std::string& tables,
                                               const std::string& item)>;

// The worker loop over an established channel: reports ready, then takes
// tables and items until the channel closes. Every item taken is answered
// with "done" after its results, also when the routine failed (the "done" of a
// failed item carries the failure's text). Results and
// "done" frames are written at once when no further item is waiting (results
// also when their item has run for 50 ms), else together with up to
// kDoneBatch "done" frames.
void consumer(Channel& channel, SharedState& shared, const WorkRoutine& routine, const std::string& name,
              const ItemFailureReporter& report_failure = {});

// Names the process, attaches the inherited fds and runs the consumer.
// Returns the exit status (0).
int run_worker(const WorkerArgs& args, const WorkRoutine& routine, const ItemFailureReporter& report_failure = {});

}  // namespace velk
