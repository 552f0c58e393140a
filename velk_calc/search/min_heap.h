// Bounded top-N result heaps.
//
// A MinHeap keeps the N largest result entries offered to it, ordered by score and
// then by a random tie-breaker. It belongs to one thread; only copies of it travel
// between threads and processes. `processed_result_count` is the one field that
// other threads may read while the owner writes it (relaxed atomic, single writer).
// Nothing here throws apart from allocation failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk {

// What the result window and the export need of one scored combination.
// Damage dealers fill `base_array`; buffers fill the overview fields and
// `huanzhuang_equips`.
struct ResultRecord {
  std::vector<std::string> equips;            // weapon, then the eleven codes in search order
  std::vector<double> base_array;             // final damage-dealer vector
  std::vector<std::string> overview_texts;    // buffer overview texts
  std::vector<double> overview_values;        // buffer overview numbers
  std::optional<std::string> baibianguai;     // piece the shapeshifter copies
  std::vector<std::string> not_owned_equips;  // upgraded work uniforms, then transferred pieces
  std::vector<std::string> huanzhuang_equips; // bless-switch pieces (buffers)

  bool operator==(const ResultRecord&) const = default;
};

struct ResultEntry {
  double score = 0.0;
  double tie_breaker = 0.0;  // uniform in [0, 1)
  ResultRecord record;
};

// (score, tie-breaker) order; records never take part. Equal pairs are not
// larger, so an entry equal to the smallest held one is dropped.
inline bool entry_less(double score_a, double tie_a, double score_b, double tie_b) {
  return score_a < score_b || (score_a == score_b && tie_a < tie_b);
}

// The batch growth settings of the configuration section `data_transfer`.
struct BatchPolicy {
  std::int64_t batch_size = 1000;
  std::int64_t batch_stage_double_upper_bound = 8000;
  std::int64_t batch_linear_increase_size = 1000;
  std::int64_t expected_qsize = 10;
};

class MinHeap {
 public:
  explicit MinHeap(std::int64_t capacity = 5, std::int64_t batch_size = 1000);
  MinHeap(const MinHeap& other);
  MinHeap& operator=(const MinHeap& other);
  MinHeap(MinHeap&& other) noexcept;
  MinHeap& operator=(MinHeap&& other) noexcept;

  // Inserts while fewer than `length` entries are held; otherwise inserts and
  // drops the smallest in one step.
  void add(ResultEntry entry);

  // True when add() would keep an entry of this score and tie-breaker and it
  // can still enter the ranking (see reset_after_hand_over), so that callers
  // can skip building records that would be dropped.
  bool would_keep(double score, double tie_breaker) const;

  // False when would_keep refuses this score whatever its tie-breaker: then the
  // caller needs no tie-breaker drawn.
  bool may_keep(double score) const;

  // Held entries, largest first; the heap is unchanged.
  std::vector<ResultEntry> getTop() const;

  // Adds every entry of `other`, adds its processed count, takes its batch size.
  void merge(const MinHeap& other);

  // Drops all entries and zeroes the processed count; the batch size stays.
  void reset();

  // reset() once the held entries went to the ranking this heap feeds. The
  // ranking then holds `length` entries at least as large as the best
  // `length` pairs handed over so far, so an entry not above them would be
  // dropped there: would_keep refuses it from now on. Copies carry the pairs.
  void reset_after_hand_over();

  // Doubles below the policy's bound, then grows linearly.
  void update_batch_size(const BatchPolicy& policy);

  std::int64_t processed_result_count() const {
    return processed_result_count_.load(std::memory_order_relaxed);
  }
  // Owner thread only.
  void add_processed(std::int64_t count) {
    processed_result_count_.store(processed_result_count() + count, std::memory_order_relaxed);
  }
  void set_processed_result_count(std::int64_t count) {
    processed_result_count_.store(count, std::memory_order_relaxed);
  }

  std::int64_t length() const { return length_; }
  std::int64_t batch_size() const { return batch_size_; }
  void set_batch_size(std::int64_t size) { batch_size_ = size; }
  std::size_t size() const { return h_.size(); }
  bool empty() const { return h_.empty(); }
  // The raw array in heap order (smallest first), for serialisation.
  const std::vector<ResultEntry>& entries() const { return h_; }
  // Rebuilds from entries in any order (deserialisation).
  void assign(std::int64_t length, std::int64_t batch_size, std::vector<ResultEntry> entries,
              std::int64_t processed_result_count);

 private:
  void sift_down(std::size_t index);
  void sift_up(std::size_t index);
  // Whether `length` pairs were handed over: they then bound what may enter.
  bool handed_over_full() const;

  std::vector<ResultEntry> h_;
  // The best (score, tie-breaker) pairs handed over, at most length_, smallest first.
  std::vector<std::pair<double, double>> handed_over_;
  std::int64_t length_;
  std::atomic<std::int64_t> processed_result_count_{0};
  std::int64_t batch_size_;
};

// Tie-breakers: uniform in [0, 1) from this thread's own generator.
double draw_tie_breaker();
// Makes this thread's tie-breakers reproducible (benchmarks, tests).
void seed_tie_breaker(std::uint64_t seed);

}  // namespace velk
