/*
 * Turns a failure into one JSON event for a Sentry-style tracker, saves it as a file in the logs
 * directory and may also post it over HTTP. Sections prepared by the caller are joined with host
 * data read from Linux system files, the settings and the version. Delivery writes the file first
 * and then starts a detached thread for the post, so a slow network does not hold up the caller. A
 * mutex-guarded count of running posts lets a caller wait for them with a time limit. Worker
 * failures take the same path, after a log entry and a notification.
 */
#include "error_report.h"


#include <fmt/chrono.h>
#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "common.h"
#include "config.h"
#include "data_struct.h"
#include "json.h"
#include "platform.h"
#include "search_work.h"
#include "setting.h"
#include "version.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// An unreadable path gives nullopt, while an empty file gives an empty string. Binary mode keeps
// the bytes as they are.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text made only of whitespace must leave here, because substr throws when its start position is
  // npos.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first hardware (MAC) address of a network interface other than loopback, as
// an integer; 0 when there is none.
std::uint64_t hardware_address() {
  std::error_code error;
  // The set sorts the interface names, so the choice does not depend on directory order: eth0 is
  // tried before wlan0. If the directory cannot be opened, the set stays empty and the result is
  // 0.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("/sys/class/net", error)) names.insert(entry.path().filename());
  for (const std::string& name : names) {
    if (name == "lo") continue;
    const std::string text = trim(read_text(fs::path("/sys/class/net") / name / "address").value_or(""));
    std::uint64_t value = 0;
    int digits = 0;
    for (char c : text) {
      if (c == ':') continue;
      // Setting bit 0x20 folds upper-case hex letters to lower case, so both 'A' and 'a' give 10.
      // For example, "0a:1F" accumulates to 0x0a1f, which is 2591.
      value = value * 16 + static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                                   : (c | 0x20) - 'a' + 10);
      ++digits;
    }
    // Twelve hex digits are 48 bits, so the value also fits the signed 64-bit integer that
    // build_report writes. Shorter, longer or all-zero addresses are passed over and the next
    // interface is tried.
    if (digits == 12 && value != 0) return value;
  }
  return 0;
}

std::string random_event_id() {
  std::random_device random;
  std::string id;
  // Each draw is padded to eight hex digits, which fixes the id at 32 characters; without the
  // padding a small draw would shorten it.
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", random());
  return id;
}

// Copies a YAML tree into the writer by recursion, emitting exactly one JSON value per call, as
// the key written before it requires. Scalars keep their text and become strings, so a setting of
// 5 is written as "5"; null and undefined nodes become null.
void write_yaml(JsonWriter& w, const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Map:
      w.start_object();
      for (const auto& pair : node) {
        w.key(pair.first.as<std::string>());
        write_yaml(w, pair.second);
      }
      w.end_object();
      return;
    case YAML::NodeType::Sequence:
      w.start_array();
      for (const auto& item : node) write_yaml(w, item);
      w.end_array();
      return;
    case YAML::NodeType::Scalar:
      w.string(node.Scalar());
      return;
    default:
      w.null();
  }
}

// Distinguishes reports written by this process within the same second, since the time in the file
// name has no finer unit.
std::atomic<unsigned> g_report_counter{0};

// The mutex guards running, the number of posts that have started and not yet ended. Each ending
// post signals the condition variable.
struct PostTracker {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};
PostTracker& posts() {
  static PostTracker* tracker = new PostTracker;  // outlives detached posts at exit
  return *tracker;
}

void post_report(std::string report, ReportTarget target) {
  {
    // The count rises before the thread starts, so a wait that begins right after this function
    // returns already includes the new post.
    std::lock_guard lock(posts().mutex);
    ++posts().running;
  }
  std::thread([report = std::move(report), target = std::move(target)] {
    // An exception leaving a thread function would terminate the process, so a failed post ends as
    // a warning and the count below still drops.
    try {
      const std::string auth = fmt::format("X-Sentry-Auth: Sentry sentry_version=7, sentry_client=orlimar/{}, "
                                           "sentry_key={}",
                                           now_version, target.key);
      const HttpResponse response =
          http_post(target.endpoint, report, {"Content-Type: application/json", auth}, target.limits);
      if (response.status >= 300) LOG_WARNING("error report refused by the tracker: status {}", response.status);
    } catch (const std::exception& error) {
      LOG_WARNING("error report not sent: {}", error.what());
    }
    std::lock_guard lock(posts().mutex);
    --posts().running;
    posts().ended.notify_all();
  }).detach();
}

}  // namespace

HardwareInfo get_hardward_info(const fs::path& root) {
  HardwareInfo info;
  if (const auto cpuinfo = read_text(root / "proc/cpuinfo")) {
    // Hyper-threads repeat the same pair of physical id and core id, and the set keeps it once.
    // Two sockets with two cores each and two threads per core give eight entries but four pairs.
    // The physical id is part of the key because core ids repeat between sockets.
    std::set<std::pair<std::string, std::string>> cores;
    std::string physical_id;
    std::istringstream lines(*cpuinfo);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = trim(line.substr(0, colon));
      const std::string value = trim(line.substr(colon + 1));
      if (key == "model name") info.cpu_name = value;
      // Remembered across lines: a later core id line is paired with the latest physical id seen.
      if (key == "physical id") physical_id = value;
      if (key == "core id") cores.emplace(physical_id, value);
    }
    // Some systems list no core ids, and then one core is reported.
    info.physical_cpu_num = cores.empty() ? 1 : static_cast<int>(cores.size());
  }
  info.manufacturer = trim(read_text(root / "sys/class/dmi/id/board_vendor").value_or(""));
  return info;
}

// Writes the event in a single pass, so each start call must be closed in reverse order before the
// text is read. The ui_options, equips and settings sections are inserted as raw JSON and must
// each be one valid value, or the whole report becomes unparsable.
std::string build_report(const ReportSections& sections, const HardwareInfo& hardware) {
  const platform::SystemNames system = platform::system_names();
  const std::uint64_t uuid = hardware_address();
  // Read once, so the UTC timestamp and the local device time describe the same instant.
  const std::time_t now = std::time(nullptr);
  const std::tm local = fmt::localtime(now);
  const std::tm utc = fmt::gmtime(now);

  JsonWriter w;
  w.start_object();
  w.key("event_id");
  w.string(random_event_id());
  w.key("timestamp");
  w.string(fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", utc));
  w.key("platform");
  w.string("native");
  w.key("level");
  w.string("error");
  w.key("logger");
  w.string(sections.context);
  w.key("release");
  w.string(now_version);
  w.key("environment");
  w.string(RUN_ENV);
  w.key("tags");
  w.start_object();
  w.key("context");
  w.string(sections.context);
  w.end_object();
  w.key("user");
  w.start_object();
  w.key("id");
  w.string(system.node);
  w.key("uuid");
  w.integer(static_cast<std::int64_t>(uuid));
  w.end_object();
  w.key("exception");
  w.start_object();
  w.key("values");
  w.start_array();
  w.start_object();
  w.key("type");
  w.string(sections.context == "worker" ? "WorkerError" : "CalcError");
  w.key("value");
  w.string(sections.failure);
  w.end_object();
  w.end_array();
  w.end_object();

  w.key("extra");
  w.start_object();
  // An absent list leaves the section out, while a present but empty one still writes an empty
  // args array.
  if (sections.worker_args) {
    w.key("worker_task_info");
    w.start_object();
    w.key("args");
    w.start_array();
    for (const FieldMap& fields : *sections.worker_args) {
      w.start_object();
      for (const auto& [name, value] : fields) {
        w.key(name);
        w.string(value);
      }
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.key("stacktrace_brief");
  w.start_object();
  w.key("info");
  w.string(sections.failure);
  w.end_object();
  if (!sections.ui_options_json.empty()) {
    w.key("ui_options");
    w.raw_value(sections.ui_options_json);
  }
  if (!sections.equips_json.empty()) {
    w.key("euqips");
    w.raw_value(sections.equips_json);
  }
  w.key("config");
  w.string(sections.config_text);
  w.key("settings");
  // The key always needs a value, so empty settings become an empty object.
  w.raw_value(sections.settings_json.empty() ? "{}" : sections.settings_json);
  w.key("app");
  w.start_object();
  w.key("releaseStage");
  w.string(RUN_ENV);
  w.key("version");
  w.string(now_version);
  w.key("release_time");
  w.string(ver_time);
  w.end_object();
  w.key("device");
  w.start_object();
  w.key("uuid");
  w.integer(static_cast<std::int64_t>(uuid));
  w.key("node");
  w.string(system.node);
  w.key("osName");
  w.string(system.system);
  w.key("osVersion");
  w.string(system.version);
  w.key("release");
  w.string(system.release);
  w.key("architecture");
  w.string(system.machine);
  w.key("processor");
  w.string(system.machine);
  w.key("logical_cpu_num");
  w.integer(static_cast<std::int64_t>(std::thread::hardware_concurrency()));
  w.key("physical_cpu_num");
  w.integer(hardware.physical_cpu_num);
  w.key("cpu_name");
  w.string(hardware.cpu_name);
  w.key("manufacturer");
  w.string(hardware.manufacturer);
  w.key("time");
  w.string(fmt::format("{:%Y-%m-%d %H:%M:%S}", local));
  w.key("timezone");
  w.string(fmt::format("{:%z}", local));
  w.end_object();
  w.end_object();
  w.end_object();
  return w.text();
}

// Holds the shared pointer while iterating, which keeps this settings map alive throughout. With
// no settings loaded the result is an empty object.
std::string settings_json() {
  const std::shared_ptr<const SettingMap> settings = all_settings();
  JsonWriter w;
  w.start_object();
  if (settings) {
    for (const LoadedSetting& setting : *settings) {
      w.key(setting.name);
      write_yaml(w, setting.document);
    }
  }
  w.end_object();
  return w.text();
}

ReportTarget configured_report_target() {
  const std::shared_ptr<const Config> current = config();
  ReportTarget target;
  target.endpoint = current->error_report.endpoint;
  target.key = current->error_report.key;
  target.debug_build = is_debug_mode();
  return target;
}

// Returns the path of the saved file, or an empty path if saving failed. A failed save does not
// prevent the post, and a failed post does not change the returned path.
fs::path deliver_report(const std::string& report, const ReportTarget& target) {
  fs::path written;
  try {
    fs::create_directories(target.logs_dir);
    const std::time_t now = std::time(nullptr);
    const std::tm local = fmt::localtime(now);
    const fs::path path = target.logs_dir / fmt::format("error_report_{:%Y%m%d_%H%M%S}_{}_{}.json", local,
                                                        platform::current_process_id(), g_report_counter++);
    // The text goes to a hidden temporary file in the same directory and is then renamed, so the
    // final name never shows a half-written report.
    const fs::path temp = target.logs_dir / ("." + path.filename().string() + ".tmp");
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << report;
      // Flushing brings buffered write errors to light before the rename; the exception is caught
      // below and logged.
      if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, path);
    written = path;
    LOG_INFO("error report written to {}", path.string());
  } catch (const std::exception& error) {
    LOG_WARNING("error report not written: {}", error.what());
  }
  // Debug builds, and targets lacking an endpoint or key, stop at the local file.
  if (target.debug_build || target.endpoint.empty() || target.key.empty()) return written;
  try {
    post_report(report, target);
  } catch (const std::exception& error) {
    LOG_WARNING("error report not sent: {}", error.what());
  }
  return written;
}

// Returns true as soon as no post is running, at once if there is none, and false if the timeout
// passes first. Posts still running then are not cancelled.
bool wait_for_report_posts(std::chrono::milliseconds timeout) {
  std::unique_lock lock(posts().mutex);
  return posts().ended.wait_for(lock, timeout, [] { return posts().running == 0; });
}

// An empty item gives an empty list; otherwise there is one map, even when the item cannot be
// read.
std::vector<FieldMap> worker_item_args(const std::string& tables, const std::string& item) {
  if (item.empty()) return {};
  FieldMap fields;
  try {
    std::istringstream lines(to_string(deserialize_work_item(tables, item)));
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      // Splits at the first equals sign, so "a=b=c" gives the name a and the value "b=c". Lines
      // without one are dropped.
      if (equals != std::string::npos) fields.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  } catch (const std::exception& error) {
    // An undecodable item is described by its size and the error, so the original failure can
    // still be reported.
    fields.emplace_back("item", fmt::format("({} bytes, not readable: {})", item.size(), error.what()));
  }
  return {fields};
}

// The failure pointer must not be null, since rethrowing a null one is undefined. Exceptions
// raised while reporting are caught and logged here, so they do not replace the failure being
// reported.
void report_error_in_worker(const std::string& worker_name, std::exception_ptr failure, int processed_count,
                            const std::string& tables, const std::string& item, const ReportTarget& target) {
  try {
    std::string what = "unknown exception";
    try {
      // Rethrowing is how the stored exception's message is reached; one not derived from
      // std::exception keeps the default text.
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
    const std::vector<FieldMap> args = worker_item_args(tables, item);
    std::string args_text;
    for (const FieldMap& fields : args) {
      for (const auto& [name, value] : fields) args_text += fmt::format("{}={}\n", name, value);
    }
    LOG_INFO("work thread {} unhandled exception={} when processing {}th work\nargs={}\n{}", worker_name, what,
             processed_count, args_text, what);
    // The notification comes before the report is built, so it has already gone out if gathering
    // or saving the report fails.
    notify_error(true, fmt::format("工作线程{}在处理第{}个计算项的搜索搭配过程中出现了未处理的异常\n{}", worker_name,
                                   processed_count, what));
    ReportSections sections;
    sections.context = "worker";
    sections.failure = what;
    sections.worker_args = args;
    sections.config_text = config_to_text(*config());
    sections.settings_json = settings_json();
    deliver_report(build_report(sections, get_hardward_info()), target);
  } catch (const std::exception& error) {
    LOG_WARNING("reporting the worker failure failed: {}", error.what());
  } catch (...) {
    LOG_WARNING("reporting the worker failure failed");
  }
}

}  // namespace velk
