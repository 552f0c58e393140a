#include "search_work.h"

#include <cereal/archives/binary.hpp>

#include <cstring>
#include <map>
#include <random>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <stdexcept>

#include "calc_buf.h"
#include "calc_core.h"
#include "common.h"
#include "data_struct_serialize.h"
#include "parallel_dfs.h"
#include "producer_consumer.h"
#include "search_context.h"
#include "worker_pool.h"

namespace velk {

namespace {

// Appends what is written to a string: no buffer of its own to grow and copy.
class StringSink final : public std::streambuf {
 public:
  explicit StringSink(std::string& out) : out_(out) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    out_.append(data, static_cast<std::size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) out_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

 private:
  std::string& out_;
};

// Reads a byte range in place (the range must outlive the reads).
class ViewSource final : public std::streambuf {
 public:
  explicit ViewSource(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// Bytes of what `write(archive)` archives; `reserve` spares the first
// reallocations. The thread's stream is reused: setting one up costs more than
// archiving a small item.
template <class Write>
std::string archived(Write&& write, std::size_t reserve = 256) {
  thread_local std::ostream out(nullptr);
  std::string bytes;
  bytes.reserve(reserve);
  StringSink sink(bytes);
  out.rdbuf(&sink);
  {
    cereal::BinaryOutputArchive archive(out);
    write(archive);
  }
  out.rdbuf(nullptr);
  return bytes;
}

template <class Read>
void unarchive(std::string_view bytes, Read&& read) {
  thread_local std::istream in(nullptr);
  ViewSource source(bytes);
  in.rdbuf(&source);  // also clears the stream's state
  struct Detach {
    std::istream& in;
    ~Detach() { in.rdbuf(nullptr); }
  } detach{in};
  cereal::BinaryInputArchive archive(in);
  read(archive);
}

template <class Value>
std::string to_bytes(const Value& value) {
  return archived([&value](auto& archive) { archive(value); });
}

template <class Value>
Value from_bytes(const std::string& bytes) {
  Value value;
  unarchive(bytes, [&value](auto& archive) { archive(value); });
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
  std::size_t size() const override { return static_cast<std::size_t>(std::max(0, queue_->size())); }

 private:
  std::shared_ptr<ResultQueue> queue_;
};

// Worker side: heaps go to the main process through the running item's result
// sink (set per item); the queue length is the shared mirror of the main
// side's queue.
class SinkHeapQueue final : public HeapQueue {
 public:
  SinkHeapQueue(int ranking, std::atomic<int>& length) : ranking_(ranking), length_(length) {}
  void set_sink(ResultSink* sink) { sink_ = sink; }
  // An empty heap would change nothing in the ranking.
  void put(const MinHeap& heap) override {
    if (heap.empty() && heap.processed_result_count() == 0) return;
    if (sink_ == nullptr) throw std::logic_error("a heap put outside of a work item");
    sink_->put(ranking_, serialize_heap(heap));
  }
  std::optional<MinHeap> try_take() override { return std::nullopt; }
  std::size_t size() const override { return static_cast<std::size_t>(std::max(0, length_.load())); }

 private:
  ResultSink* sink_ = nullptr;
  int ranking_;
  std::atomic<int>& length_;
};

// The leaf operation can't travel with the item; a buffer item gets its own
// table-caching process_buf.
void set_leaf_operation(CalcStepData& state) {
  if (state.calc_data.job_kind == JobKind::deal) {
    use_deal_scoring(state);
  } else {
    state.operations.process_func = make_process_buf();
  }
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

namespace {

using Token = std::uint64_t;

Token next_token() {
  static std::atomic<Token> next{[] {
    std::random_device device;
    return (static_cast<Token>(device()) << 32) ^ device();
  }()};
  return next.fetch_add(1);
}

Token token_of(const std::string& tables) {
  if (tables.size() < sizeof(Token)) throw std::invalid_argument("a work item without its calculation's tables");
  Token token = 0;
  std::memcpy(&token, tables.data(), sizeof token);
  return token;
}

CalcStepData state_of_tables(const std::string& tables) {
  token_of(tables);
  CalcStepData state;
  unarchive(std::string_view(tables).substr(sizeof(Token)), [&state](auto& archive) { archive(state); });
  return state;
}

void apply_work_item(const std::string& item, CalcStepData& state) {
  unarchive(item, [&state](auto& archive) { search_prefix_fields(archive, state); });
}

// One calculation's state, interned tables and handles, reused by its items in
// this thread.
struct CachedCalculation {
  Token token = 0;
  std::unique_ptr<CalcStepData> state;
  std::unique_ptr<SearchContext> context;
  const CalcShared* attached = nullptr;  // the slot the handles refer to
  std::vector<std::shared_ptr<SinkHeapQueue>> queues;
};

// Attaches the shared handles of the calculation's slot unless they are already;
// the queues stay, pointed to each item's sink.
void attach_handles(CachedCalculation& calculation, const WorkContext& context) {
  CalcStepData& state = *calculation.state;
  const std::size_t rankings = state.calc_data.minheaps.size();
  if (rankings > static_cast<std::size_t>(kMaxRankings)) throw std::invalid_argument("work item with too many rankings");
  if (calculation.attached == &context.shared && calculation.queues.size() == rankings) return;
  state.best.max_setopt = std::make_shared<AtomicRefSharedInt>(context.shared.max_setopt);
  state.calc_data.exit_calc = std::make_shared<AtomicRefSharedInt>(context.exit_calc);
  calculation.queues.clear();
  for (std::size_t i = 0; i < rankings; ++i) {
    calculation.queues.push_back(std::make_shared<SinkHeapQueue>(static_cast<int>(i), context.shared.queue_length[i]));
  }
  state.calc_data.minheap_queues.assign(calculation.queues.begin(), calculation.queues.end());
  calculation.attached = &context.shared;
}

// The calculations most recently seen by this thread (items of two calculations
// may interleave); older ones are dropped.
constexpr std::size_t kCachedCalculations = 2;

CachedCalculation& cached_calculation(std::map<int, CachedCalculation>& cache, int calc_index,
                                      const std::string& tables) {
  const Token token = token_of(tables);
  auto found = cache.find(calc_index);
  if (found != cache.end() && found->second.token == token) return found->second;
  if (found != cache.end()) cache.erase(found);
  CachedCalculation entry;
  entry.token = token;
  entry.state = std::make_unique<CalcStepData>(state_of_tables(tables));
  set_leaf_operation(*entry.state);
  entry.state->operations.producer = [](CalcStepData&&) { throw std::logic_error("a work item hands nothing over"); };
  entry.context = std::make_unique<SearchContext>(*entry.state);
  while (cache.size() >= kCachedCalculations) cache.erase(cache.begin());
  return cache[calc_index] = std::move(entry);
}

}  // namespace

std::string serialize_search_tables(const CalcStepData& state) {
  const Token token = next_token();
  return archived([&](auto& archive) {
    archive(cereal::binary_data(&token, sizeof token));
    archive(state);
  });
}

std::string serialize_work_item(const CalcStepData& state) {
  return archived([&state](auto& archive) { search_prefix_fields(archive, state); });
}

CalcStepData deserialize_work_item(const std::string& tables, const std::string& item) {
  CalcStepData state = state_of_tables(tables);
  apply_work_item(item, state);
  return state;
}

namespace {

void producer(WorkerPool& pool, int calc_index, std::atomic<int>& produced, const CalcStepData& state) {
  pool.put({calc_index, serialize_work_item(state)});
  ++producer_data.produced_count;
  const int count = ++produced;
  LOG_INFO("producer put {:3d}th work into work queue", count);
}

}  // namespace

Producer make_work_producer(WorkerPool& pool, int calc_index, std::atomic<int>& produced) {
  return PrefixProducer{[&pool, calc_index, &produced](const CalcStepData& state) {
    producer(pool, calc_index, produced, state);
  }};
}

void search_work_routine(const WorkContext& context, const std::string& item) {
  thread_local std::map<int, CachedCalculation> cache;
  CachedCalculation& calculation = cached_calculation(cache, context.calc_index, context.tables);
  CalcStepData& state = *calculation.state;
  // A failed search leaves the state changed: build it anew for the next item.
  struct DropOnFailure {
    std::map<int, CachedCalculation>& cache;
    int calc_index;
    bool armed = true;
    ~DropOnFailure() {
      if (armed) cache.erase(calc_index);
    }
  } drop{cache, context.calc_index};

  apply_work_item(item, state);
  attach_handles(calculation, context);
  // The queues send to this item's sink only.
  struct SinkOfItem {
    std::vector<std::shared_ptr<SinkHeapQueue>>& queues;
    explicit SinkOfItem(std::vector<std::shared_ptr<SinkHeapQueue>>& q, ResultSink& sink) : queues(q) {
      for (auto& queue : queues) queue->set_sink(&sink);
    }
    ~SinkOfItem() {
      for (auto& queue : queues) queue->set_sink(nullptr);
    }
  } sink_of_item(calculation.queues, context.results);
  validate_search_state(state);
  calculation.context->start_prefix(state);
  state.runtime.search_context = calculation.context.get();
  parallel_dfs(state);
  state.runtime.search_context = nullptr;
  drop.armed = false;
}

}  // namespace velk
