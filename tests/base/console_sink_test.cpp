#include "console_sink.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velk {
namespace {

// Collects what the writer writes; each write can be held until the test opens the gate.
struct Terminal {
  std::mutex mutex;
  std::string text;
  int writes = 0;
  std::shared_future<void> gate;

  AsyncConsoleSink::WriteFunction writer() {
    return [this](std::string_view bytes) {
      if (gate.valid()) gate.wait();
      std::lock_guard lock(mutex);
      text.append(bytes);
      ++writes;
    };
  }
  std::string written() {
    std::lock_guard lock(mutex);
    return text;
  }
};

std::shared_ptr<spdlog::logger> logger_over(std::shared_ptr<AsyncConsoleSink> sink) {
  sink->set_pattern("%v");
  auto logger = std::make_shared<spdlog::logger>("test", std::move(sink));
  logger->set_level(spdlog::level::debug);
  return logger;
}

std::string lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(AsyncConsoleSink, LoggingGoesOnWhileTheTerminalIsStuckAndNothingIsLostOrReordered) {
  Terminal terminal;
  std::promise<void> open;
  terminal.gate = open.get_future().share();
  auto sink = std::make_shared<AsyncConsoleSink>(terminal.writer(), 64);
  auto logger = logger_over(sink);

  // Far more than one hand-over while the first write is stuck: every call returns.
  auto logging = std::async(std::launch::async, [&] {
    for (int i = 0; i < 2000; ++i) logger->info("line {}", i);
    logger->flush();
  });
  const bool returned = logging.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  const std::string before_open = terminal.written();
  open.set_value();
  EXPECT_TRUE(returned) << "logging waited for the terminal";
  EXPECT_EQ(before_open, "");

  logging.wait();
  sink->wait_written();
  EXPECT_EQ(terminal.written(), lines(0, 2000));
  // the writer took the lines in a few large writes, not one per line
  EXPECT_LT(terminal.writes, 100);
}

TEST(AsyncConsoleSink, LinesBelowTheHandOverSizeWaitForAFlushOrTheEnd) {
  Terminal terminal;
  {
    auto sink = std::make_shared<AsyncConsoleSink>(terminal.writer(), 1 << 20);
    auto logger = logger_over(sink);
    logger->info("line {}", 0);
    sink->wait_written();  // waits for what was logged before it
    EXPECT_EQ(terminal.written(), lines(0, 1));

    logger->info("line {}", 1);
    logger->debug("line {}", 2);
    sink->set_level(spdlog::level::info);
    logger->debug("not shown");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(terminal.written(), lines(0, 1));  // nothing handed over yet
  }
  // the destructor wrote the rest and joined its writer
  EXPECT_EQ(terminal.written(), lines(0, 3));
}

}  // namespace
}  // namespace velk
