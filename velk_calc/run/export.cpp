/*
 * Writes the rankings of a calculation to a workbook, either directly or on a detached thread. The
 * second export_result packs its arguments into an ExportRequest for the first, whose thread calls
 * run_export, which calls write_export_workbook and then reports through show_info. The
 * information hook is the state shared between threads, and g_hook_mutex guards it.
 */
#include "export.h"

#include <fmt/format.h>

#include <iostream>
#include <mutex>
#include <thread>

#include "common.h"
#include "xlsx_new.h"

namespace velk {
namespace {

std::mutex g_hook_mutex;
ExportInfoHook g_info_hook;

void show_info(const std::string& title, const std::string& text) {
  ExportInfoHook hook;
  {
    // The hook is copied under the lock and called after its release, so a box that stays open
    // doesn't block set_export_info_hook, and a hook that calls it can't deadlock.
    std::lock_guard lock(g_hook_mutex);
    hook = g_info_hook;
  }
  if (hook) {
    hook(title, text);
  } else {
    std::cout << text << std::endl;
  }
}

void write_sheet(xlsx::NewWorkbook& workbook, const ExportRequest& request, const ExportRanking& ranking) {
  xlsx::NewSheet sheet = workbook.add_sheet(ranking.sheet_name);
  for (std::size_t c = 0; c < request.col_names.size(); ++c) {
    sheet.write_text(1, static_cast<int>(c) + 1, request.col_names[c]);
  }
  // Row 1 holds the column names, so the entry at index 0 goes to row 2. Its rank is passed on
  // from 0; the row builder turns it into the printed number.
  for (std::size_t i = 0; i < ranking.entries.size(); ++i) {
    const int rank = static_cast<int>(i);
    const ExportRow row = request.extract_rank_cols_func(request.ele_skill, request.job_name, request.cool,
                                                         request.equip_index_to_realname, request.custom_buf_data,
                                                         ranking.sheet_name, rank, ranking.entries[i]);
    for (std::size_t c = 0; c < row.size(); ++c) sheet.write_value(rank + 2, static_cast<int>(c) + 1, row[c]);
  }
}

}  // namespace

void set_export_info_hook(ExportInfoHook hook) {
  std::lock_guard lock(g_hook_mutex);
  g_info_hook = std::move(hook);
}

void write_export_workbook(const ExportRequest& request, const std::filesystem::path& path) {
  xlsx::NewWorkbook workbook(path, {.constant_memory = true});
  for (const ExportRanking& ranking : request.rankings) write_sheet(workbook, request, ranking);
  workbook.save();
}

bool run_export(const ExportRequest& request, const ExportResultAsExcelConfig& settings) {
  // Covers the writing alone. An exception from the hook below leaves this function and is caught
  // in the thread body.
  try {
    write_export_workbook(request, settings.export_file_name);
  } catch (const std::exception& error) {
    LOG_ERROR("export to {} failed: {}", settings.export_file_name, error.what());
    return false;
  }
  LOG_INFO("exported rankings to {}", settings.export_file_name);
  show_info("排行结果已导出", fmt::format("前{}排行数据已导出到当前目录下的{}，可打开进行查看",
                                         settings.export_rank_count, settings.export_file_name));
  return true;
}

std::future<bool> export_result(ExportRequest request, const ExportResultAsExcelConfig& settings) {
  if (!settings.enable) return {};
  std::promise<bool> done;
  // The future must be taken before the promise is moved into the thread.
  std::future<bool> result = done.get_future();
  // Request and settings are owned by the lambda, since the caller may be gone before the thread
  // ends. It is mutable because set_value changes the captured promise.
  std::thread([request = std::move(request), settings, done = std::move(done)]() mutable {
    bool ok = false;
    try {
      ok = run_export(request, settings);
    } catch (const std::exception& error) {
      LOG_ERROR("export failed: {}", error.what());
    }
    // Reached after a caught exception too, so a waiting caller gets false instead of a broken
    // promise.
    done.set_value(ok);
  }).detach();
  return result;
}

std::future<bool> export_result(int ele_skill, const std::vector<std::string>& col_names,
                                const std::string& job_name, const std::string& cool,
                                const EquipNameMap& equip_index_to_realname,
                                const CustomBufData& custom_buf_data,
                                ExtractRankColsFunc extract_rank_cols_func,
                                std::vector<ExportRanking> rankings) {
  // One snapshot serves both the switch and the settings, so a configuration change in between
  // can't mix the two. Testing the switch here also avoids copying the request for nothing.
  const auto current = config();
  if (!current->export_result_as_excel.enable) return {};
  return export_result(ExportRequest{ele_skill, col_names, job_name, cool, equip_index_to_realname,
                                     custom_buf_data, std::move(extract_rank_cols_func), std::move(rankings)},
                       current->export_result_as_excel);
}

}  // namespace velk
