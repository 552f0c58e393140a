/*
 * Keeps the N largest entries in a binary min-heap stored in a vector, so the root is the entry
 * that the next larger one replaces. may_keep and would_keep answer from the smallest held entry
 * and the smallest handed-over pair, without changing anything; add does the insertion. After a
 * hand-over the heap is emptied, but the score pairs stay in handed_over_ as a floor that reset
 * doesn't lift. add doesn't look at that floor, so a caller that wants it applied asks would_keep
 * first, as merge does.
 */
#include "min_heap.h"

#include <algorithm>
#include <random>
#include <utility>

namespace velk {
namespace {

bool less(const ResultEntry& a, const ResultEntry& b) {
  return entry_less(a.score, a.tie_breaker, b.score, b.tie_breaker);
}

// Each thread seeds its own generator on first use, so drawing needs no lock and seeding affects
// the calling thread only.
std::mt19937_64& tie_breaker_generator() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

}  // namespace

MinHeap::MinHeap(std::int64_t capacity, std::int64_t batch_size)
    : length_(capacity), batch_size_(batch_size) {}

// Written out because std::atomic can't be copied: the count is loaded from the source and stored
// as a plain value.
MinHeap::MinHeap(const MinHeap& other)
    : h_(other.h_),
      handed_over_(other.handed_over_),
      length_(other.length_),
      processed_result_count_(other.processed_result_count()),
      batch_size_(other.batch_size_) {}

MinHeap& MinHeap::operator=(const MinHeap& other) {
  if (this != &other) {
    h_ = other.h_;
    handed_over_ = other.handed_over_;
    length_ = other.length_;
    set_processed_result_count(other.processed_result_count());
    batch_size_ = other.batch_size_;
  }
  return *this;
}

MinHeap::MinHeap(MinHeap&& other) noexcept
    : h_(std::move(other.h_)),
      handed_over_(std::move(other.handed_over_)),
      length_(other.length_),
      processed_result_count_(other.processed_result_count()),
      batch_size_(other.batch_size_) {}

MinHeap& MinHeap::operator=(MinHeap&& other) noexcept {
  h_ = std::move(other.h_);
  handed_over_ = std::move(other.handed_over_);
  length_ = other.length_;
  set_processed_result_count(other.processed_result_count());
  batch_size_ = other.batch_size_;
  return *this;
}

bool MinHeap::handed_over_full() const {
  // With length 0 both sizes are equal; the second test keeps callers from reading front() of an
  // empty vector.
  return static_cast<std::int64_t>(handed_over_.size()) == length_ && length_ > 0;
}

bool MinHeap::would_keep(double score, double tie_breaker) const {
  if (handed_over_full() &&
      !entry_less(handed_over_.front().first, handed_over_.front().second, score, tie_breaker)) {
    return false;
  }
  if (static_cast<std::int64_t>(h_.size()) < length_) return true;
  // Reached with an empty heap only when the length is zero or negative: nothing can be kept and
  // there is no root to compare with.
  if (h_.empty()) return false;
  return entry_less(h_.front().score, h_.front().tie_breaker, score, tie_breaker);
}

bool MinHeap::may_keep(double score) const {
  // Strictly below only: a score equal to the bound may still win by its tie-breaker.
  if (handed_over_full() && score < handed_over_.front().first) return false;
  return static_cast<std::int64_t>(h_.size()) < length_ || h_.empty() || !(score < h_.front().score);
}

void MinHeap::add(ResultEntry entry) {
  // The signed comparison makes a negative length hold nothing, where an unsigned one would turn
  // it into a huge capacity.
  if (static_cast<std::int64_t>(h_.size()) < length_) {
    h_.push_back(std::move(entry));
    sift_up(h_.size() - 1);
    return;
  }
  // Push and pop in one step: an entry not larger than the smallest is dropped.
  if (h_.empty() || !less(h_.front(), entry)) return;
  h_.front() = std::move(entry);
  sift_down(0);
}

void MinHeap::sift_up(std::size_t index) {
  while (index > 0) {
    // The children of i are 2i + 1 and 2i + 2, so 5 and 6 both lead back to parent 2.
    std::size_t parent = (index - 1) / 2;
    if (!less(h_[index], h_[parent])) break;
    std::swap(h_[index], h_[parent]);
    index = parent;
  }
}

void MinHeap::sift_down(std::size_t index) {
  const std::size_t n = h_.size();
  while (true) {
    std::size_t smallest = index;
    std::size_t left = 2 * index + 1;
    std::size_t right = left + 1;
    if (left < n && less(h_[left], h_[smallest])) smallest = left;
    // Compares with the smaller of parent and left child, so the smallest of the three moves up
    // and stays below its sibling.
    if (right < n && less(h_[right], h_[smallest])) smallest = right;
    if (smallest == index) return;
    std::swap(h_[index], h_[smallest]);
    index = smallest;
  }
}

std::vector<ResultEntry> MinHeap::getTop() const {
  std::vector<ResultEntry> top = h_;
  std::sort(top.begin(), top.end(), [](const ResultEntry& a, const ResultEntry& b) { return less(b, a); });
  return top;
}

void MinHeap::merge(const MinHeap& other) {
  for (const ResultEntry& entry : other.h_) {
    // Asking first avoids copying the record of an entry that would be dropped.
    if (would_keep(entry.score, entry.tie_breaker)) add(entry);
  }
  // Counts results processed, including those that no heap kept.
  add_processed(other.processed_result_count());
  batch_size_ = other.batch_size_;
}

void MinHeap::reset() {
  h_.clear();
  set_processed_result_count(0);
}

void MinHeap::reset_after_hand_over() {
  const auto pair_less = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
    return entry_less(a.first, a.second, b.first, b.second);
  };
  for (const ResultEntry& entry : h_) handed_over_.emplace_back(entry.score, entry.tie_breaker);
  std::sort(handed_over_.begin(), handed_over_.end(), pair_less);
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(length_, 0));
  // The pairs are sorted ascending, so the worst go from the front. With length 3, held pairs 4,
  // 6, 9 joined by 5, 7, 8 leave 7, 8, 9, and 7 is the new floor.
  if (handed_over_.size() > keep) handed_over_.erase(handed_over_.begin(), handed_over_.end() - keep);
  reset();
}

void MinHeap::update_batch_size(const BatchPolicy& policy) {
  // With the default policy the size goes 1000, 2000, 4000, 8000, then 9000, since 8000 is no
  // longer below the bound.
  if (batch_size_ < policy.batch_stage_double_upper_bound) {
    batch_size_ *= 2;
  } else {
    batch_size_ += policy.batch_linear_increase_size;
  }
}

void MinHeap::assign(std::int64_t length, std::int64_t batch_size, std::vector<ResultEntry> entries,
                     std::int64_t processed_result_count) {
  length_ = length;
  batch_size_ = batch_size;
  h_.clear();
  // add restores the heap order and keeps the largest entries if there are too many, so length_
  // must be set before this loop.
  for (ResultEntry& entry : entries) add(std::move(entry));
  set_processed_result_count(processed_result_count);
}

double draw_tie_breaker() {
  // 53 random bits scaled to [0, 1).
  return static_cast<double>(tie_breaker_generator()() >> 11) * 0x1.0p-53;
}

void seed_tie_breaker(std::uint64_t seed) { tie_breaker_generator().seed(seed); }

}  // namespace velk
