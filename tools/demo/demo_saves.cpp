/*
 * Writes the ticks and main-window choices of all 61 slots, then the save names and custom values.
 * Slots without an account get zeros for every piece and the default save area, so the sheet is
 * complete for slots that were never used. Each slot owns one column, shared by its ticks at the
 * top and its save area further down.
 */
#include "tools/demo/demo_saves.h"

#include <map>
#include <string_view>
#include <utility>

#include "xlsx_new.h"

namespace velk::demo {

namespace {

using xlsx::NewSheet;

// Column A holds the keys, so slot 0 is column 2 (B) and slot 60 is column 62 (BJ).
int slot_column(int slot) { return 2 + slot; }

// Custom values: attack element, percentages of the conditional pieces,
// element strengths and resistances (B1 .. B19), buffer values (H1 .. H6).
void write_custom_values(NewSheet& sheet) {
  sheet.write_text(1, 2, "火");
  sheet.write_number(2, 2, 100);
  for (int row = 3; row <= 11; ++row) sheet.write_number(row, 2, 100);
  const std::pair<int, std::string_view> texts[] = {
      {12, "英雄↑"}, {13, "10"}, {14, "116"}, {15, "24"}, {16, "7"}, {17, "0"}, {18, "50"}, {19, "0"}};
  for (auto [row, text] : texts) sheet.write_text(row, 2, text);
  const std::string_view buffer_values[] = {"200", "1", "1", "1", "0", "320"};
  for (int row = 1; row <= 6; ++row) sheet.write_text(row, 8, buffer_values[row - 1]);
}

}  // namespace

void write_save_workbook(const Catalog& catalog, const std::vector<DemoAccount>& accounts,
                         const std::filesystem::path& path) {
  std::map<int, const DemoAccount*> by_slot;
  // The map stores pointers into accounts, and a later account with the same slot replaces an
  // earlier one.
  for (const auto& account : accounts) by_slot[account.slot] = &account;

  xlsx::NewWorkbook workbook(path);
  NewSheet one = workbook.add_sheet("one");
  int row = 1;
  for (const CatalogRow* item : catalog.sheet_rows()) {
    // Rows without the flag are skipped without a gap. The flagged rows must end before row 1301,
    // where the save area begins.
    if (!item->save_flag) continue;
    one.write_text(row, 1, item->code);
    for (int slot = 0; slot < kMaxSaveCount; ++slot) {
      auto it = by_slot.find(slot);
      bool owned = it != by_slot.end() && it->second->owned.count(item->code);
      one.write_number(row, slot_column(slot), owned ? 1 : 0);
    }
    ++row;
  }
  for (int offset = 0; offset < kSaveAreaRowCount; ++offset) {
    int area_row = kSaveAreaFirstRow + offset;
    one.write_text(area_row, 1, kSaveAreaKeys[static_cast<size_t>(offset)]);
    for (int slot = 0; slot < kMaxSaveCount; ++slot) {
      auto it = by_slot.find(slot);
      SaveArea area = it != by_slot.end() ? it->second->save_area : default_save_area(slot);
      const std::string& value = area[static_cast<size_t>(offset)];
      // An empty value, such as the default transfer source, leaves its cell unwritten.
      if (!value.empty()) one.write_text(area_row, slot_column(slot), value);
    }
  }

  NewSheet custom = workbook.add_sheet("custom");
  // Names go to column E at row slot + 1, so slot 3 is in E4. Slots without an account get no name
  // here, although their save area has one.
  for (const auto& account : accounts)
    if (account.named) custom.write_text(account.slot + 1, 5, account.save_area[kSaveName]);
  write_custom_values(custom);
  workbook.save();
}

}  // namespace velk::demo
