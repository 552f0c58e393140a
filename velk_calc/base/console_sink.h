// The console end of the process's logger: a spdlog sink whose lines are
// written by a thread of its own, so that a thread that logs never waits for
// the terminal (a slow terminal or a pipe read slowly).
//
// log() formats the line on the calling thread and appends it to a buffer in
// memory; the buffer is handed to the writer thread once it holds
// `hand_over_bytes` and on every flush(), neither of which waits. The writer
// writes each hand-over with one call of the write function, in the order the
// lines were logged. wait_written() waits until every line logged before it is
// written. The destructor writes what is left and joins the writer.
//
// Threads: every function may be called from any thread. The write function
// runs on the writer thread only and must not log.
#pragma once

#include <spdlog/sinks/sink.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velk {

class AsyncConsoleSink final : public spdlog::sinks::sink {
 public:
  using WriteFunction = std::function<void(std::string_view bytes)>;

  // Writes to stderr, flushed after every write.
  static void write_to_stderr(std::string_view bytes);

  explicit AsyncConsoleSink(WriteFunction write = write_to_stderr, std::size_t hand_over_bytes = 16 * 1024);
  ~AsyncConsoleSink() override;
  AsyncConsoleSink(const AsyncConsoleSink&) = delete;
  AsyncConsoleSink& operator=(const AsyncConsoleSink&) = delete;

  void log(const spdlog::details::log_msg& msg) override;
  // Hands the buffered lines to the writer without waiting for it.
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> sink_formatter) override;

  // Returns once every line logged before the call is written.
  void wait_written();

 private:
  void hand_over(std::unique_lock<std::mutex>& lock);
  void write_loop();

  WriteFunction write_;
  const std::size_t hand_over_bytes_;

  std::mutex mutex_;
  std::condition_variable work_;     // the writer waits for a hand-over or the end
  std::condition_variable written_;  // wait_written() waits for the writer
  std::unique_ptr<spdlog::formatter> formatter_;
  std::string buffer_;               // lines logged and not taken by the writer
  std::uint64_t logged_ = 0;         // bytes logged in all
  std::uint64_t handed_over_ = 0;    // bytes the writer is to take
  std::uint64_t written_bytes_ = 0;  // bytes written in all
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace velk
