/*
 * Creates or attaches the one block of atomics that the main process and its workers map, and
 * hands out references into it. The creating object also owns the handle, while an attached one
 * unmaps the block at its end and leaves the handle open. References from calc(), open_calc() and
 * exit_calc() point into the mapping, so none may be used after release().
 */
#include "shared_state.h"

#include <new>
#include <utility>

#include "platform.h"

namespace velk {
namespace {

SharedBlock* map_block(int fd) {
  return static_cast<SharedBlock*>(platform::map_shared_memory(fd, sizeof(SharedBlock)));
}

// The second modulo keeps negative indices in range: with 8 slots, 9 gives 1, and -1 gives (-1 +
// 8) % 8 = 7.
int slot_of(int calc_index) { return ((calc_index % kCalcSlots) + kCalcSlots) % kCalcSlots; }

}  // namespace

SharedState SharedState::create() {
  const int fd = platform::create_shared_memory(sizeof(SharedBlock));
  SharedBlock* block = nullptr;
  try {
    block = new (map_block(fd)) SharedBlock{};
  } catch (...) {
    platform::close_handle(fd);
    throw;
  }
  block->exit_calc.store(1);
  return SharedState(fd, block, true);
}

SharedState SharedState::attach(int fd) { return SharedState(fd, map_block(fd), false); }

SharedState::SharedState(SharedState&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      block_(std::exchange(other.block_, nullptr)),
      owns_fd_(std::exchange(other.owns_fd_, false)) {}

SharedState& SharedState::operator=(SharedState&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    block_ = std::exchange(other.block_, nullptr);
    owns_fd_ = std::exchange(other.owns_fd_, false);
  }
  return *this;
}

SharedState::~SharedState() { release(); }

void SharedState::release() {
  platform::unmap_shared_memory(block_, sizeof(SharedBlock));
  if (owns_fd_) platform::close_handle(fd_);
  block_ = nullptr;
  fd_ = -1;
}

CalcShared& SharedState::open_calc(int calc_index) {
  CalcShared& slot = calc(calc_index);
  slot.max_setopt.store(0);
  for (auto& length : slot.queue_length) length.store(0);
  slot.calc_index.store(calc_index);
  return slot;
}

CalcShared& SharedState::calc(int calc_index) { return block_->calcs[slot_of(calc_index)]; }

}  // namespace velk
