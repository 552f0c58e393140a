// Conversion of the two old save-area layouts of sheet "one" of the save
// workbook to the current one (rows 1301-1313, key in A, slot i in 2 + i).
//
//   first layout:  rows 1-13, key in N, slot i in column 15 + i, ten slots;
//                  marked by N2 holding "武器".
//   second layout: rows 301-313, key in A, slot i in column 2 + i;
//                  marked by A302 holding "武器".
//
// A conversion copies every slot's thirteen values with their defaults into
// the current rows and then blanks the old area (empty texts), so it runs
// once. It changes the workbook in memory only; the caller saves. Errors:
// xlsx::XlsxError when sheet "one" is missing or unreadable. One thread.
#pragma once

#include <string>
#include <vector>

#include "xlsx.h"

namespace velk {

inline constexpr int g_old_row_custom_save_start = 0;
inline constexpr int g_old_col_custom_save_key = 14;
inline constexpr int g_old_col_custom_save_value_begin = 15;
inline constexpr int old_layout_slot_count = 10;
inline constexpr int g_old_row_custom_save_start_ver2 = 300;

struct SaveMigrationLists {
  std::vector<std::string> save_names;  // one per configured slot
  std::vector<std::string> styles;      // a title not among them becomes the first
  std::vector<std::string> creatures;   // a pet not among them becomes the first
};

bool has_first_layout(xlsx::Workbook& workbook);
bool has_second_layout(xlsx::Workbook& workbook);

// Converts the first layout (ten slots). Slots beyond the configured save
// names are written under their default names.
void transfer_old_custom_save(xlsx::Workbook& workbook, const SaveMigrationLists& lists);

// Converts the second layout (one slot per save name).
void transfer_old_custom_save_ver2(xlsx::Workbook& workbook, const SaveMigrationLists& lists);

}  // namespace velk
