// Process-wide logging and the small helpers every module uses.
//
// Logging: one spdlog logger named "calc" per process. Use the LOG_* macros so
// that each line carries the calling function and line number. The logger is
// safe to use from every thread; before setup_logging() it writes to stderr only.
// After setup_logging() lines are buffered: warnings and above are written at
// once with everything before them; other lines at the latest after a second,
// on flush_logs() and when the process ends normally. The console lines are
// written by a thread of their own (console_sink.h): no thread that logs or
// calls flush_logs() waits for the terminal; flush_logs_and_wait() and the end
// of the process wait until every line is written.
#pragma once

#include <spdlog/spdlog.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velk {

// The process's "calc" logger (never null).
std::shared_ptr<spdlog::logger> calc_logger();

// Creates "logs" (with parents) in the working directory, attaches the log file
// "logs/calc_{process_name}_{%Y_%m_%d_%H_%M_%S}.log" when the process name contains
// "MainProcess" or debug mode is on, and the console (stderr) at level info.
// Returns false when "logs" cannot be created; the caller reports and exits -1.
bool setup_logging(const std::string& process_name);

// Writes out the buffered lines of the file now and hands those of the console
// to its writer thread, without waiting for the terminal. Any thread.
void flush_logs();

// flush_logs(), then returns once every console line logged before is written
// (before text written to stderr directly). Any thread.
void flush_logs_and_wait();

// Keeps the newest `keep` log files of the program ("calc_*.log") in "logs" and
// removes the older ones (by last change, then by name); other files stay.
// `keep` of 0 or less keeps all. Returns the removed paths; files that can't be
// removed are skipped.
std::vector<std::filesystem::path> remove_old_log_files(int keep);

// Console level by name: "debug", "info", "warning", "error", "critical".
// Unknown names leave the level unchanged. The file output stays at debug.
void set_console_level(const std::string& level_name);

// Shows an error box: title "出错啦", the message as text. The window program
// installs the hook; without one the message goes to stderr. Any thread.
using ErrorBoxHook = std::function<void(const std::string& title, const std::string& message)>;
void set_error_box_hook(ErrorBoxHook hook);

// Logs `message` as an error line when `log` is true, then shows the error box.
// Never ends the program.
void notify_error(bool log, const std::string& message);

// 5 -> "5.00s", 65.5 -> "01m5.50s", 90061 -> "1d01h01m1.00s".
std::string format_time(double seconds);

// (255, 0, 16) -> "#ff0010".
std::string from_rgb(int red, int green, int blue);

}  // namespace velk

#define LOG_DEBUG(...) SPDLOG_LOGGER_DEBUG(::velk::calc_logger(), __VA_ARGS__)
#define LOG_INFO(...) SPDLOG_LOGGER_INFO(::velk::calc_logger(), __VA_ARGS__)
#define LOG_WARNING(...) SPDLOG_LOGGER_WARN(::velk::calc_logger(), __VA_ARGS__)
#define LOG_ERROR(...) SPDLOG_LOGGER_ERROR(::velk::calc_logger(), __VA_ARGS__)
#define LOG_CRITICAL(...) SPDLOG_LOGGER_CRITICAL(::velk::calc_logger(), __VA_ARGS__)
