/*
 * Keeps the process-wide logger and console sink in one LoggingState, created on first use and
 * guarded by its mutex. setup_logging replaces both with configured ones, after which a background
 * thread flushes once per kFlushPeriod. Functions that flush copy the shared pointers under the
 * lock and work on them after releasing it, so a slow write doesn't block others and a replaced
 * logger lives until its last user is done. Error notices have their own state and lock. The rest
 * cleans up old log files and formats times and colours.
 */
#include "common.h"

#include "console_sink.h"
#include "version.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velk {
namespace {

// Appears in each log line, in the log file names and in the prefix that remove_old_log_files
// looks for. After a change, files written under the former name are no longer cleaned up.
constexpr const char* kLoggerName = "calc";
constexpr const char* kLogDirectory = "logs";
constexpr const char* kErrorBoxTitle = "出错啦";
// Lines below warning level wait at most this long in the buffers.
constexpr auto kFlushPeriod = std::chrono::seconds(1);
// The console buffer goes to its writer once it holds this much.
constexpr std::size_t kMaxBufferedConsoleBytes = 16 * 1024;

// Level name upper-case, padded or cut to five characters: "INFO ", "WARNI".
class FiveCharLevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const char* name = level_name(msg.level);
    // Copies exactly five characters, so each text returned by level_name needs at least five;
    // that is why "INFO " is padded and the default is five spaces.
    dest.append(name, name + 5);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    // The flag has no state, so a new object serves as a copy.
    return std::make_unique<FiveCharLevelFlag>();
  }

 private:
  static const char* level_name(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace: return "TRACE";
      case spdlog::level::debug: return "DEBUG";
      case spdlog::level::info: return "INFO ";
      case spdlog::level::warn: return "WARNI";
      case spdlog::level::err: return "ERROR";
      case spdlog::level::critical: return "CRITI";
      default: return "     ";
    }
  }
};

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag must be registered before set_pattern, which compiles the pattern and looks up "%*"
  // at that moment.
  formatter->add_flag<FiveCharLevelFlag>('*');
  formatter->set_pattern("%Y-%m-%d %H:%M:%S,%e %* [%n] %!:%#: %v");
  return formatter;
}

std::shared_ptr<AsyncConsoleSink> make_console_sink() {
  auto sink = std::make_shared<AsyncConsoleSink>(AsyncConsoleSink::write_to_stderr, kMaxBufferedConsoleBytes);
  // The logger itself lets debug lines through, and this level keeps them off the console while a
  // file sink can still record them.
  sink->set_level(spdlog::level::info);
  sink->set_formatter(make_line_formatter());
  return sink;
}

// `flush_on`: the lowest level written out at once; lower ones wait in the buffers.
std::shared_ptr<spdlog::logger> make_logger(std::vector<spdlog::sink_ptr> sinks,
                                            spdlog::level::level_enum flush_on) {
  auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::debug);
  logger->flush_on(flush_on);
  return logger;
}

// The process's logger and the thread that flushes it every kFlushPeriod.
struct LoggingState {
  std::mutex mutex;
  // Declared before logger because the constructor passes console to make_logger, and members are
  // initialised in order of declaration.
  std::shared_ptr<AsyncConsoleSink> console;
  std::shared_ptr<spdlog::logger> logger;

  // Until setup_logging() (and its flusher) every line goes to the console writer at once.
  LoggingState() : console(make_console_sink()), logger(make_logger({console}, spdlog::level::debug)) {}
  // The order matters: the flusher is stopped and joined first, so it can't use members being
  // destroyed, then the remaining lines are flushed, and finally the console writer is waited for.
  ~LoggingState() {
    {
      // Setting the flag under the lock prevents a lost wake-up, where the flusher has tested it
      // but is not yet waiting.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    stop.notify_all();
    if (flusher.joinable()) flusher.join();
    logger->flush();
    console->wait_written();
  }

  void start_flusher() {
    std::lock_guard lock(mutex);
    // A second setup_logging call keeps the running thread, which picks up the new logger because
    // it reads the member again in each round.
    if (flusher.joinable()) return;
    flusher = std::thread([this] { flush_periodically(); });
  }

 private:
  void flush_periodically() {
    std::unique_lock lock(mutex);
    while (!stop.wait_for(lock, kFlushPeriod, [this] { return stopping; })) {
      // The copy keeps this logger alive if setup_logging swaps it during the flush. The lock is
      // released meanwhile, so calc_logger() doesn't wait for the disk.
      std::shared_ptr<spdlog::logger> current = logger;
      lock.unlock();
      current->flush();
      lock.lock();
    }
  }

  std::condition_variable stop;
  bool stopping = false;
  std::thread flusher;
};

LoggingState& logging_state() {
  // Initialised once, even when several threads arrive together, and destroyed at normal exit,
  // which writes the last lines.
  static LoggingState state;
  return state;
}

struct ErrorBoxState {
  std::mutex mutex;
  ErrorBoxHook hook;
};

ErrorBoxState& error_box_state() {
  static ErrorBoxState state;
  return state;
}

std::string log_file_name(const std::string& process_name) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  {
    // std::localtime shares one result between threads.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    local = *std::localtime(&now);
  }
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
  // The stamp has a resolution of one second, so two starts of the same process name within a
  // second yield the same file; it is opened without truncation, so their lines are appended.
  return fmt::format("{}/{}_{}_{}.log", kLogDirectory, kLoggerName, process_name, stamp);
}

bool ensure_log_directory() {
  std::error_code error;
  std::filesystem::create_directories(kLogDirectory, error);
  // The answer comes from this test, because create_directories also returns false when the folder
  // already exists. The error_code overloads report failure without throwing.
  return std::filesystem::is_directory(kLogDirectory, error);
}

bool wants_log_file(const std::string& process_name) {
  return process_name.find("MainProcess") != std::string::npos || is_debug_mode();
}

}  // namespace

std::shared_ptr<spdlog::logger> calc_logger() {
  auto& state = logging_state();
  std::lock_guard lock(state.mutex);
  return state.logger;
}

// Returns false before anything is swapped, so after a failure the previous logger stays in use.
bool setup_logging(const std::string& process_name) {
  if (!ensure_log_directory()) return false;
  auto console = make_console_sink();
  std::vector<spdlog::sink_ptr> sinks;
  if (wants_log_file(process_name)) {
    try {
      auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
          log_file_name(process_name), /*truncate=*/false);
      file->set_level(spdlog::level::debug);
      file->set_formatter(make_line_formatter());
      sinks.push_back(std::move(file));
    } catch (const spdlog::spdlog_ex&) {
      return false;  // "logs" exists but is not writable
    }
  }
  // Copied rather than moved, because console is still needed for the swap below.
  sinks.push_back(console);
  auto logger = make_logger(std::move(sinks), spdlog::level::warn);
  auto& state = logging_state();
  // The old objects are carried out of the locked block, so flushing and destroying them happens
  // without holding the mutex.
  std::shared_ptr<spdlog::logger> previous;
  std::shared_ptr<AsyncConsoleSink> previous_console;
  {
    std::lock_guard lock(state.mutex);
    previous_console = std::exchange(state.console, std::move(console));
    previous = std::exchange(state.logger, std::move(logger));
  }
  previous->flush();
  previous_console->wait_written();  // before any line of the new console
  // Must stay outside the locked block: start_flusher takes the same mutex, which is not
  // recursive.
  state.start_flusher();
  return true;
}

void flush_logs() { calc_logger()->flush(); }

void flush_logs_and_wait() {
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<AsyncConsoleSink> console;
  {
    auto& state = logging_state();
    std::lock_guard lock(state.mutex);
    logger = state.logger;
    console = state.console;
  }
  logger->flush();
  console->wait_written();
}

std::vector<std::filesystem::path> remove_old_log_files(int keep) {
  namespace fs = std::filesystem;
  std::vector<fs::path> removed;
  // A keep of zero or less removes nothing, rather than everything.
  if (keep <= 0) return removed;
  struct LogFile {
    fs::file_time_type changed;
    fs::path path;
  };
  std::vector<LogFile> files;
  std::error_code error;
  fs::directory_iterator entries(kLogDirectory, error);
  if (error) return removed;
  const std::string prefix = std::string(kLoggerName) + "_";
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".log") || !entry.is_regular_file(error)) continue;
    const fs::file_time_type changed = entry.last_write_time(error);
    // A file that vanished or whose time can't be read is left out, so it is neither counted nor
    // deleted.
    if (!error) files.push_back({changed, entry.path()});
  }
  if (files.size() <= static_cast<std::size_t>(keep)) return removed;
  std::sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
    // Newest first; equal times fall back to the name in descending order, so the choice doesn't
    // depend on the directory order.
    return a.changed != b.changed ? a.changed > b.changed : a.path.filename() > b.path.filename();
  });
  // With keep = 3 and five files, indexes 3 and 4 go, the two oldest. A file that can't be deleted
  // is missing from the returned list.
  for (std::size_t i = static_cast<std::size_t>(keep); i < files.size(); ++i) {
    if (fs::remove(files[i].path, error)) removed.push_back(files[i].path);
  }
  return removed;
}

// An unknown name matches nothing and leaves the level as it is. The change affects the current
// console sink only; a later setup_logging creates a new one at info level.
void set_console_level(const std::string& level_name) {
  static const std::pair<const char*, spdlog::level::level_enum> kLevels[] = {
      {"debug", spdlog::level::debug},     {"info", spdlog::level::info},
      {"warning", spdlog::level::warn},    {"error", spdlog::level::err},
      {"critical", spdlog::level::critical}};
  auto& state = logging_state();
  std::lock_guard lock(state.mutex);
  for (const auto& [name, level] : kLevels) {
    if (level_name == name) state.console->set_level(level);
  }
}

void set_error_box_hook(ErrorBoxHook hook) {
  auto& state = error_box_state();
  std::lock_guard lock(state.mutex);
  state.hook = std::move(hook);
}

void notify_error(bool log, const std::string& message) {
  if (log) LOG_ERROR("{}", message);
  // Called through a copy after the lock is released, so a hook that shows a box for a long time,
  // or sets another hook, doesn't block on this mutex.
  ErrorBoxHook hook;
  {
    auto& state = error_box_state();
    std::lock_guard lock(state.mutex);
    hook = state.hook;
  }
  if (hook) {
    hook(kErrorBoxTitle, message);
  } else {
    flush_logs_and_wait();  // keeps the console in order
    std::fprintf(stderr, "%s: %s\n", kErrorBoxTitle, message.c_str());
    std::fflush(stderr);
  }
}

// Floor division with a remainder of the divisor's sign, computed exactly.
static std::pair<double, double> floor_divmod(double value, double divisor) {
  double remainder = std::fmod(value, divisor);
  // fmod takes the sign of the value, so -1 by 86400 leaves -1; adding the divisor gives 86399,
  // and the quotient becomes -1.
  if (remainder != 0 && (remainder < 0) != (divisor < 0)) remainder += divisor;
  return {std::round((value - remainder) / divisor), remainder};
}

// Splits the time from days downwards. Once a larger unit is shown, the smaller ones appear even
// when zero: 3725.5 gives "01h02m5.50s" and 90000 gives "1d01h00m0.00s".
std::string format_time(double seconds) {
  const auto [days, after_days] = floor_divmod(seconds, 86400);
  const auto [hours, after_hours] = floor_divmod(after_days, 3600);
  const auto [minutes, rest] = floor_divmod(after_hours, 60);

  std::string text;
  if (days > 0) text += fmt::format("{:.0f}d", days);
  if (days > 0 || hours > 0) text += fmt::format("{:02.0f}h", hours);
  if (days > 0 || hours > 0 || minutes > 0) text += fmt::format("{:02.0f}m", minutes);
  text += fmt::format("{:.2f}s", rest);
  return text;
}

// Two hex digits per channel: (255, 128, 0) gives "#ff8000". Channels have to lie within 0 to 255,
// since a larger value would take a third digit.
std::string from_rgb(int red, int green, int blue) {
  return fmt::format("#{:02x}{:02x}{:02x}", red, green, blue);
}

}  // namespace velk
