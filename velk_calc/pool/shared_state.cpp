#include "shared_state.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace velk {
namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

SharedBlock* map_block(int fd) {
  void* p = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) throw_errno("mmap shared state");
  return static_cast<SharedBlock*>(p);
}

int slot_of(int calc_index) { return ((calc_index % kCalcSlots) + kCalcSlots) % kCalcSlots; }

}  // namespace

SharedState SharedState::create() {
  int fd = memfd_create("velk_shared_state", MFD_CLOEXEC);
  if (fd < 0) throw_errno("memfd_create");
  if (ftruncate(fd, sizeof(SharedBlock)) != 0) {
    int err = errno;
    close(fd);
    throw std::system_error(err, std::generic_category(), "ftruncate shared state");
  }
  SharedBlock* block = nullptr;
  try {
    block = new (map_block(fd)) SharedBlock{};
  } catch (...) {
    close(fd);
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
  if (block_ != nullptr) munmap(block_, sizeof(SharedBlock));
  if (owns_fd_ && fd_ >= 0) close(fd_);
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
