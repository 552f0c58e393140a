// Error reports of unexpected calculation failures: the payload (metadata
// sections in a fixed order), the hardware description, and delivery.
//
// Delivery always writes the report as a JSON file under the logs folder
// (temporary file renamed into place). It is also posted, as an event in the
// Sentry store protocol that self-hosted trackers accept, when both the
// endpoint and the key of the configuration are set and the build is not a
// debug build. The post runs on a detached thread with the HTTP limits, so a
// slow or failing tracker never holds up or ends the caller; nothing here
// throws.
//
// Threads: any thread; no shared state except the file counter.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http.h"

namespace velk {

// Processor name, physical core count and board maker; "", 0, "" for what
// can't be read.
struct HardwareInfo {
  std::string cpu_name;
  int physical_cpu_num = 0;
  std::string manufacturer;
};

// From <root>/proc/cpuinfo (the last "model name"; distinct physical id/core
// id pairs, 1 when the file names none) and <root>/sys/class/dmi/id/board_vendor.
HardwareInfo get_hardward_info(const std::filesystem::path& root = "/");

// The fields of one work item, in the order of the search state.
using FieldMap = std::vector<std::pair<std::string, std::string>>;

struct ReportSections {
  std::string context;                          // "calc" or "worker"
  std::string failure;                          // the failure's description
  std::optional<std::vector<FieldMap>> worker_args;  // worker only: "worker_task_info"
  std::string ui_options_json;                  // main process only: JSON object text
  std::string equips_json;                      // main process only: JSON object text ("euqips")
  std::string config_text;                      // config_to_text()
  std::string settings_json;                    // JSON object: setting name -> document
};

// The event document: id, time, level, release, user, the failure, and under
// "extra" the sections "worker_task_info", "stacktrace_brief", "ui_options",
// "euqips", "config", "settings", "app", "device" (those that apply, in this
// order).
std::string build_report(const ReportSections& sections, const HardwareInfo& hardware);

struct ReportTarget {
  std::string endpoint;  // store address; empty: not sent
  std::string key;       // public key; empty: not sent
  bool debug_build = true;
  std::filesystem::path logs_dir = "logs";
  HttpLimits limits;
};

// All loaded settings by setting name, as a JSON object.
std::string settings_json();

// The target from the current configuration and the build.
ReportTarget configured_report_target();

// Writes the file (returned; empty on failure) and starts the post when
// allowed. Never throws.
std::filesystem::path deliver_report(const std::string& report, const ReportTarget& target);

// Waits until the posts started so far have ended, at most `timeout`; for
// tests and an orderly end of the process.
bool wait_for_report_posts(std::chrono::milliseconds timeout);

// The fields of a work item ("items", "has_baibianguai", ... of the search
// state, calculation data as text); one map per item, none for an empty item.
std::vector<FieldMap> worker_item_args(const std::string& tables, const std::string& item);

// The worker's failure path: the info line, notify_error with the box text,
// then the report with context "worker". Never throws.
void report_error_in_worker(const std::string& worker_name, std::exception_ptr failure, int processed_count,
                            const std::string& tables, const std::string& item,
                            const ReportTarget& target);

}  // namespace velk
