// The result export: all kept ranks of a calculation written to a workbook on a
// thread of its own, one sheet per ranking, plain values only.
//
// The workbook is built in memory and written through a temporary file that
// replaces the target, so a failed export leaves any earlier file untouched and
// no partial file behind. Failures end the export without a message box; they
// are logged. The information box goes through a hook that the window program
// installs; without one its text is written to standard output (headless mode).
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "config.h"
#include "export_def.h"

namespace velk {

// One sheet: its name and the ranking's entries, best first.
struct ExportRanking {
  std::string sheet_name;
  std::vector<ResultEntry> entries;
};

// Everything an export reads; the thread keeps its own copy.
struct ExportRequest {
  int ele_skill = 0;
  std::vector<std::string> col_names;
  std::string job_name;
  std::string cool;
  EquipNameMap equip_index_to_realname;
  CustomBufData custom_buf_data;
  ExtractRankColsFunc extract_rank_cols_func;
  std::vector<ExportRanking> rankings;
};

// Shows the information box (title, text). Called from the export thread.
using ExportInfoHook = std::function<void(const std::string& title, const std::string& text)>;
void set_export_info_hook(ExportInfoHook hook);

// Writes the workbook to `path`. Throws on any failure (xlsx::XlsxError, a row
// builder's error); the target is then unchanged.
void write_export_workbook(const ExportRequest& request, const std::filesystem::path& path);

// The export thread's body: writes `export_file_name` of the section, then shows
// "排行结果已导出". Returns false (after logging) when anything failed.
bool run_export(const ExportRequest& request, const ExportResultAsExcelConfig& settings);

// Returns at once. With export switched off in `settings` does nothing and
// returns an invalid future; otherwise starts the export thread (detached) and
// returns a future of run_export's result.
std::future<bool> export_result(ExportRequest request, const ExportResultAsExcelConfig& settings);

// The same with the signature of the calculation run and the current configuration.
std::future<bool> export_result(int ele_skill, const std::vector<std::string>& col_names,
                                const std::string& job_name, const std::string& cool,
                                const EquipNameMap& equip_index_to_realname,
                                const CustomBufData& custom_buf_data,
                                ExtractRankColsFunc extract_rank_cols_func,
                                std::vector<ExportRanking> rankings);

}  // namespace velk
