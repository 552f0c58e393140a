/*
 * Turns the catalog into five sheets, one writer per sheet, and saves the workbook after the last
 * one is filled. Column positions are the contract with whatever reads the workbook, so they are
 * spelled out by letter and converted to 1-based numbers. Sheets "one" and "buf" both walk the
 * catalog's sheet order, but "buf" leaves out the set index rows, so the same code can sit on
 * different rows in the two.
 */
#include "tools/demo/data_workbook.h"

#include "xlsx.h"
#include "xlsx_new.h"

namespace velk::demo {

namespace {

using xlsx::column_index;
using xlsx::NewSheet;

// Columns of sheet "one" that hold the 32 damage-dealer entries, in order.
std::array<int, 32> deal_columns() {
  // The entries are not contiguous: 0 to 19 fill C to V, 20 goes to Y, 21 to AK, 22 to 29 fill AO
  // to AV, and 30 and 31 go to AX and AY. The gaps at Z and AW are filled by write_one with the
  // cooldown and the save flag.
  std::array<int, 32> columns{};
  int first = column_index("C");
  for (int i = 0; i < 20; ++i) columns[static_cast<size_t>(i)] = first + i;  // C-V
  columns[20] = column_index("Y");
  columns[21] = column_index("AK");
  for (int i = 0; i < 8; ++i) columns[static_cast<size_t>(22 + i)] = column_index("AO") + i;  // AO-AV
  columns[30] = column_index("AX");
  columns[31] = column_index("AY");
  return columns;
}

void write_key_and_name(NewSheet& sheet, int row, const CatalogRow& item) {
  sheet.write_text(row, 1, item.code);
  sheet.write_text(row, 2, item.name);
}

void write_one(NewSheet sheet, const Catalog& catalog) {
  static const auto columns = deal_columns();
  int row = 1;
  for (const CatalogRow* item : catalog.sheet_rows()) {
    write_key_and_name(sheet, row, *item);
    for (size_t i = 0; i < columns.size(); ++i) sheet.write_number(row, columns[i], item->deal[i]);
    sheet.write_number(row, column_index("Z"), item->cooldown);
    sheet.write_number(row, column_index("AW"), item->save_flag ? 1 : 0);
    ++row;
  }
  sheet.set_column_width(2, 2, 24);
}

void write_lvl(NewSheet sheet, const Catalog& catalog) {
  // Header rows; the reader skips them by their column A.
  sheet.write_text(1, 1, "20/60s");
  sheet.write_text(1, column_index("P"), "20s");
  sheet.write_text(1, column_index("V"), "60s");
  sheet.write_text(2, 1, "下标");
  // Row 2 numbers the columns from B as 0, so E shows 3 and AA shows 25.
  for (int column = 2; column <= column_index("AA"); ++column) sheet.write_number(2, column, column - 2);
  sheet.write_text(3, 1, "职业系数下标（除属强外）");
  for (int column = column_index("E"); column <= column_index("AA"); ++column)
    sheet.write_number(3, column, column - column_index("E"));
  const char* captions[] = {"职业", "武器类型", "技能属强", "", "转职被动", "一觉被动", "二觉被动", "三觉被动"};
  for (int i = 0; i < 8; ++i)
    if (*captions[i]) sheet.write_text(4, i + 1, captions[i]);
  const char* groups[] = {"1-45", "50", "60-80", "85", "95", "100"};
  for (int i = 0; i < 6; ++i) {
    sheet.write_text(4, column_index("P") + i, groups[i]);
    sheet.write_text(4, column_index("V") + i, groups[i]);
  }

  int row = 5;
  for (const DemoJob& job : catalog.jobs) {
    sheet.write_text(row, 1, job.name);
    sheet.write_text(row, 2, job.weapon_types);
    sheet.write_number(row, 3, job.ele_skill);
    sheet.write_number(row, 4, 0);
    for (int i = 0; i < 4; ++i) sheet.write_number(row, column_index("E") + i, job.passives[static_cast<size_t>(i)]);
    // These columns and D are written as explicit zeros, so a job row has no empty cell between A
    // and AA.
    for (int column = column_index("I"); column <= column_index("O"); ++column) sheet.write_number(row, column, 0);
    for (int i = 0; i < 6; ++i) {
      sheet.write_number(row, column_index("P") + i, job.active_20s[static_cast<size_t>(i)]);
      sheet.write_number(row, column_index("V") + i, job.active_60s[static_cast<size_t>(i)]);
    }
    ++row;
  }
  sheet.set_column_width(1, 2, 22);
}

void write_set(NewSheet sheet, const Catalog& catalog) {
  int row = 1;
  for (const CatalogRow& bonus : catalog.bonuses) {
    write_key_and_name(sheet, row, bonus);
    // Only the first 20 entries are stored here. Columns Y and Z both take the cooldown field,
    // unlike sheet "one", where Y comes from entry 20.
    for (int i = 0; i < 20; ++i) sheet.write_number(row, column_index("C") + i, bonus.deal[static_cast<size_t>(i)]);
    sheet.write_number(row, column_index("Y"), bonus.cooldown);
    sheet.write_number(row, column_index("Z"), bonus.cooldown);
    ++row;
  }
}

void write_buf(NewSheet sheet, const Catalog& catalog) {
  int row = 1;
  for (const CatalogRow* item : catalog.sheet_rows()) {
    // A three-character code is a set index such as "136", whose row holds only a name. The row
    // counter is not advanced, so no blank row is left.
    if (item->code.size() == 3) continue;
    write_key_and_name(sheet, row, *item);
    for (size_t i = 0; i < item->buf.size(); ++i)
      sheet.write_number(row, column_index("C") + static_cast<int>(i), item->buf[i]);
    ++row;
  }
}

void write_buflvl(NewSheet sheet, const Catalog& catalog) {
  int row = 1;
  for (const SkillLevelRow& skill : catalog.skill_rows) {
    sheet.write_text(row, 1, skill.name);
    // Index 0 is level 1 and lands in column B, so level 20 lands in column 21, which is U.
    for (size_t level = 0; level < skill.values.size(); ++level)
      sheet.write_number(row, 2 + static_cast<int>(level), skill.values[level]);
    ++row;
  }
}

}  // namespace

void write_data_workbook(const Catalog& catalog, const std::filesystem::path& path) {
  xlsx::NewWorkbook workbook(path);
  write_one(workbook.add_sheet("one"), catalog);
  write_lvl(workbook.add_sheet("lvl"), catalog);
  write_set(workbook.add_sheet("set"), catalog);
  write_buf(workbook.add_sheet("buf"), catalog);
  write_buflvl(workbook.add_sheet("buflvl"), catalog);
  workbook.save();
}

}  // namespace velk::demo
