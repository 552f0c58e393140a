/*
 * Formats log lines on the calling thread, gathers them in one buffer and lets a single writer
 * thread send them out while the mutex is free. Three running byte totals link both sides: logged,
 * handed over and written. The writer wakes when more is handed over than written, takes the whole
 * buffer and raises the written total afterwards, which releases the waiting callers.
 */
#include "console_sink.h"

#include "platform.h"

#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <utility>

namespace velk {

void AsyncConsoleSink::write_to_stderr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

AsyncConsoleSink::AsyncConsoleSink(WriteFunction write, std::size_t hand_over_bytes)
    : write_(std::move(write)),
      hand_over_bytes_(hand_over_bytes),
      formatter_(std::make_unique<spdlog::pattern_formatter>()),
      writer_([this] { write_loop(); }) {}

AsyncConsoleSink::~AsyncConsoleSink() {
  {
    // Set under the mutex, so the change can't fall between the writer's check of its condition
    // and its sleep, where the notification would be lost and join() would hang.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  writer_.join();
}

void AsyncConsoleSink::log(const spdlog::details::log_msg& msg) {
  if (!should_log(msg.level)) return;
  std::unique_lock lock(mutex_);
  const std::size_t before = buffer_.size();
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  buffer_.append(line.data(), line.size());
  logged_ += buffer_.size() - before;
  if (buffer_.size() >= hand_over_bytes_) hand_over(lock);
}

void AsyncConsoleSink::flush() {
  std::unique_lock lock(mutex_);
  hand_over(lock);
}

void AsyncConsoleSink::set_pattern(const std::string& pattern) {
  set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

void AsyncConsoleSink::set_formatter(std::unique_ptr<spdlog::formatter> sink_formatter) {
  std::lock_guard lock(mutex_);
  formatter_ = std::move(sink_formatter);
}

void AsyncConsoleSink::wait_written() {
  std::unique_lock lock(mutex_);
  // Read before hand_over(), which releases the mutex for a moment: lines that other threads log
  // in that gap must not lengthen this wait.
  const std::uint64_t target = logged_;
  hand_over(lock);
  written_.wait(lock, [&] { return written_bytes_ >= target; });
}

void AsyncConsoleSink::hand_over(std::unique_lock<std::mutex>& lock) {
  if (handed_over_ == logged_) return;
  handed_over_ = logged_;
  lock.unlock();
  work_.notify_one();
  lock.lock();
}

void AsyncConsoleSink::write_loop() {
  platform::set_thread_name("log writer");
  std::unique_lock lock(mutex_);
  std::string taken;
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || handed_over_ > written_bytes_; });
    if (buffer_.empty()) return;  // stopping: a hand-over always leaves lines
    // Takes every line logged so far, also those after the hand-over.
    taken.swap(buffer_);
    // Noted before unlocking, because logged_ can grow during the write with bytes that are not in
    // `taken`.
    const std::uint64_t end = logged_;
    handed_over_ = end;
    lock.unlock();
    write_(taken);
    taken.clear();
    lock.lock();
    written_bytes_ = end;
    written_.notify_all();
  }
}

}  // namespace velk
