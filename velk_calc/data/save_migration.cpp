/*
 * Moves save slots from either of two earlier cell areas into the current one. Both public
 * conversions only describe their old area and hand it to one shared routine, which converts slot
 * by slot, filling gaps with defaults, and blanks the source after the last slot is written.
 * Blanking also removes the marker that the detection functions look for, so a caller that tests
 * first does not convert twice.
 */
#include "save_migration.h"

#include <algorithm>

#include "save_workbook.h"

namespace velk {

namespace {

using xlsx::CellValue;

CellValue text_cell(std::string_view text) { return CellValue::of_text(std::string(text)); }

// Where an old layout keeps its save area.
struct OldLayout {
  int row_start;           // row of offset 0
  int key_column;
  int value_column_begin;  // column of slot 0
  int slot_count;
};

bool cell_holds_weapon_key(xlsx::Workbook& workbook, std::string_view address) {
  const CellValue& cell = workbook.sheet(save_sheet_one).cell(address);
  // Offsets count from 1 and the key array from 0, hence the subtraction here and wherever a key
  // is looked up.
  return cell.is_text() && cell.text == save_area_keys[g_row_custom_save_weapon - 1];
}

bool is_empty_value(const CellValue& cell) {
  // A numeric zero counts as unset, but the text "0" does not.
  return cell.is_empty() || (cell.is_number() && cell.number == 0);
}

// The converted value of one row, following the defaults of each offset.
CellValue converted_value(int offset, const CellValue& old, const SaveMigrationLists& lists) {
  // Job, title and pet are handled before the general early return, because their filled cells
  // need work too: renaming, or a check against the known lists.
  if (offset == g_row_custom_save_job) {
    return CellValue::of_text(is_empty_value(old) ? std::string(txt_job_placeholder)
                                                  : apply_job_renames(old.to_text(),
                                                                      migration_job_renames));
  }
  if (offset == g_row_custom_save_title || offset == g_row_custom_save_pet) {
    const auto& known = offset == g_row_custom_save_title ? lists.styles : lists.creatures;
    // An unset cell is passed as empty text, so that a numeric zero is not looked up as "0".
    return CellValue::of_text(known_choice_or_first(is_empty_value(old) ? "" : old.to_text(), known));
  }
  // Any other filled cell is kept with its type, without checking it against the labels.
  if (!is_empty_value(old)) return old;
  switch (offset) {
    case g_row_custom_save_fight_time:
      return text_cell(label(FightTime::seconds_20));
    case g_row_custom_save_cd:
      return text_cell(label(Cooldown::off));
    case g_row_custom_save_speed:
      return text_cell(label(Speed::middle));
    case g_row_custom_save_has_baibianguai:
      return text_cell(label(Shapeshifter::not_owned));
    case g_row_custom_save_can_upgrade_work_uniforms_nums:
      return text_cell(work_uniform_upgrade_labels[0]);
    case g_row_custom_save_max_transfer_count:
      return text_cell(transfer_count_labels[0]);
    case g_row_custom_save_use_pulei_legend_by_default:
      return text_cell(label(LegendDefaults::when_needed));
    default: return CellValue::of_text("");  // weapons, transfer accounts
  }
}

std::string save_name_of(const SaveMigrationLists& lists, int slot) {
  // With three configured names, slot 2 takes the third name and slot 3 a default one.
  return slot < static_cast<int>(lists.save_names.size()) ? lists.save_names[slot]
                                                          : default_save_name(slot);
}

void convert_slot(xlsx::Workbook& workbook, const OldLayout& layout, int slot,
                  const SaveMigrationLists& lists) {
  std::vector<CellValue> values;
  const xlsx::Sheet& one = workbook.sheet(save_sheet_one);
  // All values of the slot are collected before the first write. The save name's row is left out,
  // since the name comes from the configured list and not from the old area.
  for (int offset = g_row_custom_save_weapon; offset <= save_area_row_count; ++offset) {
    values.push_back(converted_value(
        offset, one.cell(layout.row_start + offset, layout.value_column_begin + slot), lists));
  }
  const int column = g_col_custom_save_value_begin + slot;
  save_my_custom(workbook, g_row_custom_save_start + g_row_custom_save_save_name, column,
                 save_area_keys[0], CellValue::of_text(save_name_of(lists, slot)));
  for (int offset = g_row_custom_save_weapon; offset <= save_area_row_count; ++offset) {
    // `values` starts at the weapon row, so its index is the distance from that offset, while the
    // key index is the distance from 1.
    save_my_custom(workbook, g_row_custom_save_start + offset, column, save_area_keys[offset - 1],
                   values[offset - g_row_custom_save_weapon]);
  }
}

void blank_old_area(xlsx::Workbook& workbook, const OldLayout& layout) {
  // For the first layout this is 15 + 10 - 1 = 24, so columns 14 to 24 are blanked.
  const int last_column = layout.value_column_begin + layout.slot_count - 1;
  for (int offset = 1; offset <= save_area_row_count; ++offset) {
    // Starting at the key column is what clears the marker. With no slots in the second layout the
    // last column equals the key column, so the keys are still blanked.
    for (int column = layout.key_column; column <= last_column; ++column) {
      workbook.set_text(save_sheet_one, layout.row_start + offset, column, "");
    }
  }
}

void convert(xlsx::Workbook& workbook, const OldLayout& layout, const SaveMigrationLists& lists) {
  for (int slot = 0; slot < layout.slot_count; ++slot) convert_slot(workbook, layout, slot, lists);
  blank_old_area(workbook, layout);
}

}  // namespace

bool has_first_layout(xlsx::Workbook& workbook) { return cell_holds_weapon_key(workbook, "N2"); }

bool has_second_layout(xlsx::Workbook& workbook) { return cell_holds_weapon_key(workbook, "A302"); }

void transfer_old_custom_save(xlsx::Workbook& workbook, const SaveMigrationLists& lists) {
  convert(workbook,
          {g_old_row_custom_save_start, g_old_col_custom_save_key,
           g_old_col_custom_save_value_begin, old_layout_slot_count},
          lists);
}

// The old and current areas share their columns and differ only in rows, so blanking rows 301-313
// leaves the new values alone.
void transfer_old_custom_save_ver2(xlsx::Workbook& workbook, const SaveMigrationLists& lists) {
  convert(workbook,
          {g_old_row_custom_save_start_ver2, g_col_custom_save_key, g_col_custom_save_value_begin,
           static_cast<int>(lists.save_names.size())},
          lists);
}

}  // namespace velk
