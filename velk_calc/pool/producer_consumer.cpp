/*
 * Carries work items from the calculation thread to the pool and runs them in a worker process. On
 * the worker side, parsed arguments give the inherited descriptors, and a loop then handles one
 * message at a time: tables are kept by calculation number, and an item is run by the routine
 * against the tables of its number. Results and completion notices share the channel's outgoing
 * queue, so they leave in the order they were produced. Before the loop blocks for input it
 * flushes that queue, as the main process may be waiting for what is in it.
 */
#include "producer_consumer.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "common.h"
#include "error_report.h"
#include "platform.h"
#include "worker_pool.h"

namespace velk {

ProducerData producer_data;

void producer(std::string payload) {
  if (producer_data.work_queue == nullptr) throw std::logic_error("producer: no work queue set");
  producer_data.work_queue->put({producer_data.calc_index.load(), std::move(payload)});
  // Counted only once put has returned, so an item whose put throws is not included.
  int produced = ++producer_data.produced_count;
  LOG_INFO("producer put {:3d}th work into work queue", produced);
}

std::string worker_name(int number) { return "worker#" + std::to_string(number); }

// Switch and value pairs in the form parse_worker_args reads: number 3 with descriptors 5 and 6
// gives --worker 3 --channel-fd 5 --shm-fd 6.
std::vector<std::string> worker_arguments(const WorkerArgs& args) {
  return {kWorkerSwitch,  std::to_string(args.number), "--channel-fd", std::to_string(args.channel_fd),
          "--shm-fd", std::to_string(args.shm_fd)};
}

namespace {

int parse_int(const std::string& text) {
  std::size_t used = 0;
  int value = std::stoi(text, &used);
  // stoi stops at the first character that doesn't fit: "12x" gives 12 with used = 2, but the text
  // has 3 characters, so it is refused.
  if (used != text.size()) throw std::invalid_argument("not a number: " + text);
  return value;
}

// Rethrowing is how the stored exception's type becomes visible to the handlers; failure must not
// be null.
std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void report_item_failure(const std::string& name, std::exception_ptr failure, int processed_count,
                         const std::string& tables, const std::string& item) {
  report_error_in_worker(name, std::move(failure), processed_count, tables, item, configured_report_target());
}

// Outgoing frames beyond this size are written at once.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;
// Results of an item running longer are written at once.
constexpr auto kLiveResultsAfter = std::chrono::milliseconds(50);

// Sends result payloads of the running item to the main process: at once when
// no further item waits behind it or it runs long (its results are then seen
// while it runs), else queued to leave with the item's "done".
class ChannelResultSink : public ResultSink {
 public:
  // The 50 ms are measured from here, so a sink is made for each item just before its routine
  // runs.
  ChannelResultSink(Channel& channel, int calc_index)
      : channel_(channel), calc_index_(calc_index), started_(std::chrono::steady_clock::now()) {}
  void put(int ranking, std::string payload) override {
    channel_.queue(MessageKind::result, calc_index_, ranking, payload);
    // A closed connection also shows as no message waiting, so the flush is tried and its
    // ChannelClosed leaves through the routine. The flush writes everything queued, including
    // "done" frames of earlier items.
    if (!channel_.message_waiting() || channel_.queued_bytes() > kMaxQueuedBytes ||
        std::chrono::steady_clock::now() - started_ > kLiveResultsAfter) {
      channel_.flush();
    }
  }

 private:
  Channel& channel_;
  int calc_index_;
  std::chrono::steady_clock::time_point started_;
};

// Holds the state of one worker's loop. Channel, shared state, routine, name and reporter are
// references, so the caller must keep them alive until run returns.
class Consumer {
 public:
  Consumer(Channel& channel, SharedState& shared, const WorkRoutine& routine, const std::string& name,
           const ItemFailureReporter& report_failure)
      : channel_(channel), shared_(shared), routine_(routine), name_(name), report_failure_(report_failure) {}

  void run() {
    LOG_INFO("work thread {} started and ready", name_);
    bool connected = send_ready();
    while (connected) {
      if (!channel_.message_waiting()) {
        // Needed before the blocking receive: with "done" frames held back here, both processes
        // could end up waiting for each other.
        if (!flush()) break;
        flush_logs_and_wait();  // idle: the log is complete, also on the console, while the worker waits
      }
      std::optional<Message> message = channel_.receive();
      if (!message) break;
      connected = handle(*message);
    }
    // Reached however the loop ends, also when the main process simply closes its end.
    LOG_WARNING("work thread={} BrokenPipeError quit job", name_);
    LOG_INFO("work thread ={} stopped, processed_count={}", name_, counter_.count());
  }

 private:
  bool send_ready() {
    try {
      channel_.send(MessageKind::ready, 0, 0, {});
      return true;
    } catch (const ChannelClosed&) {
      return false;
    }
  }

  // Writes the queued frames before the worker waits for the main process.
  // False when the channel broke.
  bool flush() {
    unreported_done_ = 0;
    try {
      channel_.flush();
      return true;
    } catch (const ChannelClosed&) {
      return false;
    }
  }

  // False when the channel broke.
  bool handle(Message& message) {
    switch (message.kind) {
      case MessageKind::tables:
        // Replaces earlier tables of the same number. They must arrive before the items that use
        // them, because an item looks them up when it starts.
        tables_[message.calc_index] = std::move(message.payload);
        return true;
      case MessageKind::forget:
        tables_.erase(message.calc_index);
        return true;
      case MessageKind::item:
        return run_item(message.calc_index, message.payload);
      default:
        // The frame has already been read whole, so skipping it leaves the stream in step.
        LOG_WARNING("work thread {} ignores message kind {}", name_, static_cast<unsigned>(message.kind));
        return true;
    }
  }

  bool run_item(int calc_index, const std::string& item) {
    int processed = counter_.next(calc_index);
    LOG_INFO("work thread {} processing {}th work", name_, processed);
    // Gives an item without tables something to refer to; with both choices being existing
    // strings, the conditional below copies neither.
    static const std::string no_tables;
    auto tables = tables_.find(calc_index);
    ChannelResultSink sink(channel_, calc_index);
    WorkContext context{calc_index, tables == tables_.end() ? no_tables : tables->second, shared_.calc(calc_index),
                        shared_.exit_calc(), sink, name_, processed};
    std::string failure;
    int failed = 0;
    try {
      routine_(context, item);
    } catch (const ChannelClosed&) {
      // A broken channel is not a failure of the item: nobody is left to read a "done", so the
      // loop just ends. This handler must stand before the catch-all, which would report it as
      // one.
      return false;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      failure = describe(error);
      failed = 1;
      // Guarded separately so that a failing report can't prevent the "done" below, which the main
      // process needs for every item taken.
      try {
        report_failure_(name_, error, processed, context.tables, item);
      } catch (...) {
        LOG_ERROR("work thread {} unhandled exception={} when processing {}th work (its report failed)", name_,
                  failure, processed);
      }
    }
    channel_.queue(MessageKind::done, calc_index, failed, failure);
    // With kDoneBatch at 8, counts 1 to 7 return without writing and the eighth flushes, which
    // also resets the count.
    return ++unreported_done_ < kDoneBatch || flush();
  }

  Channel& channel_;
  SharedState& shared_;
  const WorkRoutine& routine_;
  const std::string& name_;
  const ItemFailureReporter& report_failure_;
  ProcessedCounter counter_;
  std::map<int, std::string> tables_;
  int unreported_done_ = 0;  // "done" frames queued since the last flush
};

}  // namespace

// Arguments it doesn't know are skipped, so a program can have its own options beside these. A
// repeated switch keeps its last value.
std::optional<WorkerArgs> parse_worker_args(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; ++i) {
    std::string key = argv[i];
    if (key == kWorkerSwitch || key == "--channel-fd" || key == "--shm-fd") {
      if (i + 1 >= argc) throw std::invalid_argument("missing value for " + key);
      values[key] = argv[++i];
    }
  }
  if (!values.contains(kWorkerSwitch)) return std::nullopt;
  if (!values.contains("--channel-fd") || !values.contains("--shm-fd")) {
    throw std::invalid_argument("worker switch without --channel-fd and --shm-fd");
  }
  WorkerArgs args{parse_int(values[kWorkerSwitch]), parse_int(values["--channel-fd"]), parse_int(values["--shm-fd"])};
  if (args.number < 1 || args.channel_fd < 0 || args.shm_fd < 0) throw std::invalid_argument("bad worker arguments");
  return args;
}

void consumer(Channel& channel, SharedState& shared, const WorkRoutine& routine, const std::string& name,
              const ItemFailureReporter& report_failure) {
  // Both branches give a temporary that lives until this function returns, so the reference kept
  // by Consumer stays valid during run.
  const ItemFailureReporter& report = report_failure ? report_failure : ItemFailureReporter(report_item_failure);
  Consumer(channel, shared, routine, name, report).run();
}

int run_worker(const WorkerArgs& args, const WorkRoutine& routine, const ItemFailureReporter& report_failure) {
  const std::string name = worker_name(args.number);
  platform::set_thread_name(name);
  SharedState shared = SharedState::attach(args.shm_fd);
  // Takes ownership of the inherited descriptor and closes it when this function returns.
  Channel channel(args.channel_fd);
  consumer(channel, shared, routine, name, report_failure);
  return 0;
}

}  // namespace velk
