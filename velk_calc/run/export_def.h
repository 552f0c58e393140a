// Rows of the result export: the column-name tables and row builders of both job
// kinds, the sheet names per kind, and the JSON text of a buffer result.
//
// Row builders are pure. They throw std::out_of_range when a code has no display
// name and std::runtime_error("col number not match") when a row doesn't fit its
// column table. Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "equipment.h"
#include "min_heap.h"
#include "save_workbook.h"
#include "xlsx.h"

namespace velk {

using ExportRow = std::vector<xlsx::CellValue>;

// (ele_skill, job_name, cool, equip_index_to_realname, custom_buf_data,
//  ranking name, rank from 0, result entry) -> the cells of one row.
using ExtractRankColsFunc =
    std::function<ExportRow(int ele_skill, const std::string& job_name, const std::string& cool,
                            const EquipNameMap& equip_index_to_realname,
                            const CustomBufData& custom_buf_data, const std::string& ranking_name,
                            int rank, const ResultEntry& entry)>;

const std::vector<std::string>& deal_col_names();  // 53 names
const std::vector<std::string>& buf_col_names();   // 27 names

ExportRow extract_deal_rank_cols(int ele_skill, const std::string& job_name, const std::string& cool,
                                 const EquipNameMap& equip_index_to_realname,
                                 const CustomBufData& custom_buf_data, const std::string& ranking_name,
                                 int rank, const ResultEntry& entry);
ExportRow extract_buf_rank_cols(int ele_skill, const std::string& job_name, const std::string& cool,
                                const EquipNameMap& equip_index_to_realname,
                                const CustomBufData& custom_buf_data, const std::string& ranking_name,
                                int rank, const ResultEntry& entry);

// Export sheet names in ranking order: "伤害排行"; "祝福排行", "太阳排行",
// "综合排行", "太阳适用面板排行".
const std::vector<std::string>& deal_export_sheet_names();
const std::vector<std::string>& buf_export_sheet_names();

// {"score": s, "equips": [...], "overview": [4 texts, 2 numbers],
//  "baibianguai": code or null, "not_owned": [...], "huanzhuang": [...]}
std::string buf_entry_json(const ResultEntry& entry);

}  // namespace velk
