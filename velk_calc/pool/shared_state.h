// Values shared by the main process and its workers, in one shared-memory
// block (platform.h; the workers inherit its handle).
//
// Every value is a lock-free std::atomic<int> read and written with plain
// loads and stores; no locks cross the process boundary. The main process
// creates the block once at start; workers attach to the inherited handle.
// Each calculation uses the slot calc_index % kCalcSlots, reset when the
// calculation opens, so nothing carries over from an earlier calculation.
#pragma once

#include <atomic>

namespace velk {

inline constexpr int kMaxRankings = 4;  // rankings per calculation (buffer jobs use 4)
inline constexpr int kCalcSlots = 8;    // calculations that may overlap

// The shared values of one calculation.
struct CalcShared {
  std::atomic<int> calc_index;
  std::atomic<int> max_setopt;                    // best set-bonus count so far
  std::atomic<int> queue_length[kMaxRankings];    // result payloads waiting per ranking
};

struct SharedBlock {
  std::atomic<int> exit_calc;  // 1: no calculation running, 0: running
  CalcShared calcs[kCalcSlots];
};

static_assert(std::atomic<int>::is_always_lock_free, "shared atomics must be lock-free");

// Owns one mapping of the shared block (and its handle when it created it).
// Move-only. Throws std::system_error when the mapping can't be made.
class SharedState {
 public:
  // Main process: a new zeroed block with exit_calc = 1. Its handle is not
  // inherited except by the workers, whose start names it.
  static SharedState create();
  // Worker: maps the block behind an inherited handle (which stays open).
  static SharedState attach(int fd);

  SharedState(SharedState&& other) noexcept;
  SharedState& operator=(SharedState&& other) noexcept;
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;
  ~SharedState();

  int fd() const { return fd_; }
  std::atomic<int>& exit_calc() { return block_->exit_calc; }

  // Resets the calculation's slot (max_setopt 0, queue lengths 0) and returns it.
  CalcShared& open_calc(int calc_index);
  // The slot of a calculation, without reset.
  CalcShared& calc(int calc_index);

 private:
  SharedState(int fd, SharedBlock* block, bool owns_fd) : fd_(fd), block_(block), owns_fd_(owns_fd) {}
  void release();

  int fd_ = -1;
  SharedBlock* block_ = nullptr;
  bool owns_fd_ = false;
};

}  // namespace velk
