/*
 * Reads and writes program state as cells of an xlsx workbook and turns stored cell text into
 * selections the window can show. Loading goes from code rows to ticks, then from the save area
 * through resolve_save_area, which replaces outdated or missing texts by names and defaults the
 * current lists offer; saving runs the other way through to_save_area_texts and save_save_slot.
 * Start-up upkeep and loading may first convert an older layout, and both save the result before
 * returning. The functions keep no state between calls: the path, slot index and save names come
 * from the caller, and the tick map is the caller's too.
 */
#include "save_workbook.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "candidates.h"
#include "common.h"
#include "save_migration.h"
#include "utf8.h"

namespace velk {

namespace {

using xlsx::CellValue;

// The order matters because apply_job_renames takes a prefix of this table: the first 13 pairs are
// the ones migrations use, and the last four apply only when loading asks for all 17. A pair
// inserted before them shifts that boundary.
constexpr std::array<std::pair<std::string_view, std::string_view>, all_job_renames> job_renames = {{
    {"(奶系)奶妈", "(奶系)炽天使"},
    {"(奶系)奶萝", "(奶系)冥月女神"},
    {"(奶系)奶爸", "(奶系)神思者"},
    {"剑神", "极诣·剑魂"},
    {"黑暗君主", "极诣·鬼泣"},
    {"帝血弑天", "极诣·狂战士"},
    {"天帝", "极诣·阿修罗"},
    {"夜见罗刹", "极诣·剑影"},
    {"剑皇", "极诣·驭剑士"},
    {"裁决女神", "极诣·暗殿骑士"},
    {"弑神者", "极诣·契魔者"},
    {"剑帝", "极诣·流浪武士"},
    {"铁血教父", "铁血统帅"},
    {"极诣·气功师（男）", "归元·气功师"},
    {"极诣·散打（男）", "归元·散打"},
    {"极诣·街霸（男）", "归元·街霸"},
    {"极诣·柔道家（男）", "归元·柔道家"},
}};

// `from` must not be empty, since an empty pattern matches at the current position again and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The result has at least one element: "" gives one empty part, "a,b" gives two, and "a," gives
// "a" and an empty part. picker_selection relies on the first case to recognise an empty cell.
std::vector<std::string> split_at_commas(std::string_view text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the count is npos minus start, which substr cuts down to the rest of
    // the text.
    parts.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::string join_with_commas(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, ","));
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The multi-select pickers' rule for a selection set by the program: one empty
// text selects nothing; otherwise the offered values, in the given order.
std::vector<std::string> picker_selection(const std::vector<std::string>& values,
                                          const std::vector<std::string>& offered) {
  std::vector<std::string> selected;
  if (values.size() == 1 && values.front().empty()) return selected;
  for (const std::string& value : values) {
    // Stored names that are no longer offered drop out silently, so {A, X, B} against {B, A} gives
    // {A, B}. A value stored twice stays twice.
    if (contains(offered, value)) selected.push_back(value);
  }
  return selected;
}

std::string text_or_default(const std::string& text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

int slot_column(int slot) { return g_col_custom_save_value_begin + slot; }

int save_area_row(int offset) { return g_row_custom_save_start + offset; }

// Code of a code row of sheet "one"; empty for a free row.
std::string row_code(const xlsx::Sheet& one, int row) { return one.cell(row, 1).to_text(); }

xlsx::Workbook open_workbook(const std::filesystem::path& path) { return xlsx::Workbook::open(path); }

// Clears weapon codes from the code rows; returns the codes still present.
std::set<std::string> clear_weapon_codes(xlsx::Workbook& workbook, bool& changed) {
  // This set goes to add_missing_codes, which must therefore run after this function.
  std::set<std::string> present;
  for (int row = 1; row <= max_save_equips; ++row) {
    const CellValue& cell = workbook.sheet(save_sheet_one).cell(row, 1);
    if (cell.is_absent()) continue;
    std::string code = cell.to_text();
    // Length in characters, not bytes, is what marks a weapon code here: exactly six. A code of
    // any other length is kept and counted as present.
    if (utf8_length(code) == 6) {
      workbook.set_empty(save_sheet_one, row, 1);
      changed = true;
    } else {
      present.insert(std::move(code));
    }
  }
  return present;
}

// Writes the codes that must be saved but have no row into free code rows.
void add_missing_codes(xlsx::Workbook& workbook, const std::set<std::string>& need,
                       const std::set<std::string>& present, bool& changed) {
  std::vector<std::string> missing;
  // set_difference needs both ranges sorted, which std::set guarantees; the missing codes
  // therefore come out, and are written, in ascending order.
  std::set_difference(need.begin(), need.end(), present.begin(), present.end(),
                      std::back_inserter(missing));
  auto next = missing.begin();
  // The loop ends when either the codes or the rows run out, so codes that find no free row are
  // not written.
  for (int row = 1; row <= max_save_equips && next != missing.end(); ++row) {
    if (!workbook.sheet(save_sheet_one).cell(row, 1).is_empty()) continue;
    workbook.set_text(save_sheet_one, row, 1, *next++);
    changed = true;
  }
}

}  // namespace

std::string default_save_name(int slot) { return fmt::format("存档{}", slot + 1); }

std::string apply_job_renames(std::string job, int count) {
  // The table size caps `count`, so a larger value applies the whole table. With 13, "剑帝" becomes
  // "极诣·流浪武士" but "极诣·散打（男）" stays as it is.
  for (int k = 0; k < count && k < all_job_renames; ++k) {
    replace_all(job, job_renames[k].first, job_renames[k].second);
  }
  return job;
}

std::string save_area_cell_text(const CellValue& cell) {
  // Only a numeric zero becomes empty; the text "0" passes through. A slot's "0" written by
  // save_save_slot as text thus comes back as "0", while a numeric 0 leads to the control's
  // default.
  if (cell.is_number() && cell.number == 0) return {};
  return cell.to_text();
}

std::string known_choice_or_first(const std::string& name, const std::vector<std::string>& choices) {
  // An empty list of choices means there is nothing to check against, so even an empty name is
  // returned unchanged. With choices, an empty name gives the first one.
  if (choices.empty() || contains(choices, name)) return name;
  return choices.front();
}

std::optional<long long> parse_whole_number(const CellValue& cell) {
  if (cell.type == xlsx::CellType::number || cell.type == xlsx::CellType::boolean) {
    // The bound lies just below the largest long long, about 9.22e18, so the cast below stays in
    // range. NaN and infinities are refused for the same reason.
    if (!std::isfinite(cell.number) || std::fabs(cell.number) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(cell.number));
  }
  if (!cell.is_text()) return std::nullopt;
  std::string_view text = cell.text;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars does not accept a leading plus, so it is dropped here. "+5" reads as 5; "+-5"
  // keeps its plus and fails, as does a lone "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must use up the whole text, which refuses "12a" and "1.5"; a number too large for long
  // long comes back as an error and is refused as well.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void save_my_custom(xlsx::Workbook& workbook, int row, int value_column, std::string_view key,
                    const CellValue& value) {
  // The key is rewritten with each value, so a workbook whose key column is blank gets filled in
  // by the first save.
  workbook.set_text(save_sheet_one, row, g_col_custom_save_key, key);
  // Numbers stay numeric cells; other kinds are stored as their text.
  if (value.is_number()) {
    workbook.set_number(save_sheet_one, row, value_column, value.number);
  } else {
    workbook.set_text(save_sheet_one, row, value_column, value.to_text());
  }
}

std::vector<std::string> read_save_names(xlsx::Workbook& workbook, int max_save_count) {
  const xlsx::Sheet& custom = workbook.sheet(save_sheet_custom);
  std::vector<std::string> names;
  for (int slot = 0; slot < max_save_count; ++slot) {
    const CellValue& cell = custom.cell(slot + 1, 5);
    // The result has one name per slot, so a slot number can index it directly. Default names are
    // only returned, not written to the sheet.
    names.push_back(cell.is_empty() ? default_save_name(slot) : cell.to_text());
  }
  return names;
}

std::vector<std::string> prepare_save_workbook(const SaveUpkeepInputs& inputs) {
  xlsx::Workbook workbook = open_workbook(inputs.path);
  // Names are read first because the conversion below needs them.
  std::vector<std::string> names = read_save_names(workbook, inputs.max_save_count);
  bool changed = false;
  if (has_second_layout(workbook)) {
    transfer_old_custom_save_ver2(workbook, {names, inputs.styles, inputs.creatures});
    changed = true;
  }
  const std::set<std::string> present = clear_weapon_codes(workbook, changed);
  add_missing_codes(workbook, inputs.need_save_equip_indexes, present, changed);
  // An unchanged workbook is not rewritten, so an ordinary start leaves the file alone.
  if (changed) workbook.save();
  return names;
}

std::optional<std::vector<std::string>> prepare_save_workbook_on_start(const SaveUpkeepInputs& inputs) {
  try {
    return prepare_save_workbook(inputs);
  } catch (const std::exception& error) {
    // fmt::runtime skips the compile-time check of the message, so the text must keep its single
    // placeholder for the error.
    notify_error(true, fmt::format(fmt::runtime(msg_save_workbook_unreadable), error.what()));
    return std::nullopt;
  }
}

void read_slot_ticks(const xlsx::Sheet& one, int slot, TickStateMap& select_item) {
  for (int row = 1; row <= max_save_equips; ++row) {
    const std::string code = row_code(one, row);
    if (code.empty()) continue;
    const CellValue& tick = one.cell(row, slot_column(slot));
    // Only the number 1 is a tick; the text "1" gives 0. Rows run upwards, so a repeated code ends
    // with its last row's value, and keys without a row here keep what the map held.
    select_item[tick_key(code)] = tick.is_number() && tick.number == 1 ? 1 : 0;
  }
}

SaveAreaTexts read_save_area(const xlsx::Sheet& one, int slot) {
  SaveAreaTexts texts;
  for (int offset = 1; offset <= save_area_row_count; ++offset) {
    texts[offset - 1] = save_area_cell_text(one.cell(save_area_row(offset), slot_column(slot)));
  }
  return texts;
}

SaveChoiceLists save_choice_lists(const StartupGameData& data, std::vector<std::string> styles,
                                  std::vector<std::string> creatures) {
  // The lambda holds `data` by reference and looks weapons up when called, not now.
  return {data.jobs, std::move(styles), std::move(creatures),
          [&data](const std::string& job) { return get_job_weapons(data, job); }};
}

std::optional<std::vector<std::string>> stored_weapon_selection(std::string_view text) {
  if (text.empty() || text == txt_weapon_placeholder) return std::nullopt;
  return split_at_commas(text);
}

MainWindowChoices resolve_save_area(const SaveAreaTexts& texts, const SaveChoiceLists& lists,
                                    const std::vector<std::string>& other_account_names) {
  // Row offsets count from 1 and the array from 0; this helper keeps the shift in one place.
  const auto text = [&](int offset) -> const std::string& { return texts[offset - 1]; };
  MainWindowChoices choices;

  // Renaming comes before the weapon look-up below, which expects the job's current name. A job
  // missing from the list is kept, unlike an unknown title or pet; only an empty text or the
  // placeholder gives the first job.
  choices.job = apply_job_renames(text(g_row_custom_save_job));
  if ((choices.job.empty() || choices.job == txt_job_placeholder) && !lists.jobs.empty()) {
    choices.job = lists.jobs.front();
  }
  // Calling an empty std::function would throw, so a missing look-up counts as offering no
  // weapons.
  const std::vector<std::string> offered =
      lists.job_weapons ? lists.job_weapons(choices.job) : std::vector<std::string>{};
  // A stored selection is used even if filtering leaves nothing: "A,B" against {B, C} gives {B},
  // and against {C} gives no weapon. The job's first weapon is taken only when nothing was stored.
  if (auto stored = stored_weapon_selection(text(g_row_custom_save_weapon))) {
    choices.weapons = picker_selection(*stored, offered);
  } else if (!offered.empty()) {
    choices.weapons = {offered.front()};
  }

  // The members' initial values are the fallbacks. text_or_default returns a new string, so
  // passing the member that is being assigned is fine.
  choices.fight_time = text_or_default(text(g_row_custom_save_fight_time), choices.fight_time);
  choices.title = known_choice_or_first(text(g_row_custom_save_title), lists.styles);
  choices.pet = known_choice_or_first(text(g_row_custom_save_pet), lists.creatures);
  choices.cd = text_or_default(text(g_row_custom_save_cd), choices.cd);
  choices.speed = text_or_default(text(g_row_custom_save_speed), choices.speed);
  choices.has_baibianguai =
      text_or_default(text(g_row_custom_save_has_baibianguai), choices.has_baibianguai);
  choices.can_upgrade_work_uniforms_nums =
      text_or_default(text(g_row_custom_save_can_upgrade_work_uniforms_nums),
                      choices.can_upgrade_work_uniforms_nums);
  // An empty cell splits into one empty text, which picker_selection turns into no accounts.
  choices.transfer_from =
      picker_selection(split_at_commas(text(g_row_custom_save_transfer_from)), other_account_names);
  choices.max_transfer_count =
      text_or_default(text(g_row_custom_save_max_transfer_count), choices.max_transfer_count);
  choices.use_pulei_legend_by_default =
      text_or_default(text(g_row_custom_save_use_pulei_legend_by_default),
                      choices.use_pulei_legend_by_default);
  return choices;
}

std::vector<std::string> get_other_account_names(const std::vector<std::string>& save_names,
                                                 int slot) {
  std::vector<std::string> others;
  // at() throws std::out_of_range for a slot without a name.
  const std::string& own = save_names.at(slot);
  // Accounts are compared by name, not by slot, so another slot with the same name is left out
  // too.
  std::copy_if(save_names.begin(), save_names.end(), std::back_inserter(others),
               [&](const std::string& name) { return name != own; });
  return others;
}

MainWindowChoices load_save_slot(const std::filesystem::path& path, int slot,
                                 TickStateMap& select_item, const SaveChoiceLists& lists,
                                 const std::vector<std::string>& save_names) {
  xlsx::Workbook workbook = open_workbook(path);
  // Ticks are taken before the conversion, so the caller's map has already changed if a later step
  // throws.
  read_slot_ticks(workbook.sheet(save_sheet_one), slot, select_item);
  if (has_first_layout(workbook)) {
    transfer_old_custom_save(workbook, {save_names, lists.styles, lists.creatures});
    workbook.save();
  }
  // The save area is read only now, after the conversion, so that the choices come from the
  // converted cells.
  MainWindowChoices choices = resolve_save_area(read_save_area(workbook.sheet(save_sheet_one), slot),
                                                lists, get_other_account_names(save_names, slot));
  LOG_INFO("load_checklist({}) success", save_names.at(slot));
  return choices;
}

SaveAreaTexts to_save_area_texts(const MainWindowChoices& choices, const std::string& save_name) {
  // The order must match save_area_keys and the row offsets in the header, since the position
  // alone decides the row. An empty weapon list is stored as "", which loading reads as "nothing
  // stored" and answers with the job's first weapon.
  return {save_name,
          join_with_commas(choices.weapons),
          choices.job,
          choices.fight_time,
          choices.title,
          choices.pet,
          choices.cd,
          choices.speed,
          choices.has_baibianguai,
          choices.can_upgrade_work_uniforms_nums,
          join_with_commas(choices.transfer_from),
          choices.max_transfer_count,
          choices.use_pulei_legend_by_default};
}

void save_save_slot(const std::filesystem::path& path, int slot, const TickStateMap& select_item,
                    const SaveAreaTexts& texts) {
  xlsx::Workbook workbook = open_workbook(path);
  // For a repeated code the map keeps the last row, the same one that decides the tick in
  // read_slot_ticks, so a saved tick is read back.
  std::map<std::string, int> row_of_code;
  for (int row = 1; row <= max_save_equips; ++row) {
    std::string code = row_code(workbook.sheet(save_sheet_one), row);
    if (!code.empty()) row_of_code[std::move(code)] = row;
  }
  for (const auto& [code, row] : row_of_code) {
    const auto state = select_item.find(tick_key(code));
    // A code without an entry keeps the tick already in its cell.
    if (state != select_item.end()) {
      workbook.set_number(save_sheet_one, row, slot_column(slot), state->second);
    }
  }
  for (int offset = 1; offset <= save_area_row_count; ++offset) {
    save_my_custom(workbook, save_area_row(offset), slot_column(slot), save_area_keys[offset - 1],
                   CellValue::of_text(texts[offset - 1]));
  }
  workbook.save();
  LOG_INFO("save_checklist({}) success", texts[g_row_custom_save_save_name - 1]);
}

void rename_save_slot(const std::filesystem::path& path, int slot, const std::string& old_name,
                      const std::string& new_name) {
  xlsx::Workbook workbook = open_workbook(path);
  // The name is stored twice: read_save_names takes it from this cell, the slot's save area holds
  // the other copy, and both go out in a single save.
  workbook.set_text(save_sheet_custom, slot + 1, 5, new_name);
  workbook.set_text(save_sheet_one, save_area_row(g_row_custom_save_save_name), slot_column(slot),
                    new_name);
  workbook.save();
  LOG_INFO("change save name {} => {}", old_name, new_name);
}

std::optional<RenameRefusal> check_new_save_name(const std::string& old_name,
                                                 const std::string& new_name) {
  if (new_name == old_name) return RenameRefusal{false, "存档名并未改变，无需操作"};
  // Transfer accounts are stored as one comma-joined text, so a comma inside a name would split it
  // in two on loading. The full-width comma is allowed.
  if (new_name.find(',') != std::string::npos) {
    return RenameRefusal{true, "存档名不允许使用 ,（英文小写逗号）"};
  }
  return std::nullopt;
}

std::string mistaken_save_warning(const std::string& last_name, const std::string& chosen_name) {
  // The placeholders are numbered because the last name appears twice in the text.
  return fmt::format(
      "你上次执行读档的存档名为{0}\n本次执行存档的读档名为{1}\n"
      "两者不一致，执行存档后，前者({0})的内容与上次读档、本次存档之间的操作改动将覆盖到存档{1}中\n"
      "你确定要这样做吗？",
      last_name, chosen_name);
}

std::optional<CustomBufData> load_buf_custom_data(const std::filesystem::path& path) {
  xlsx::Workbook workbook = open_workbook(path);
  const xlsx::Sheet& custom = workbook.sheet(save_sheet_custom);
  std::array<long long, 6> h{};
  for (int row = 1; row <= 6; ++row) {
    const auto value = parse_whole_number(custom.cell(row, 8));
    // The first bad cell ends the read, so the user gets one message even if several are wrong.
    if (!value) {
      notify_error(true, std::string(msg_buf_custom_not_whole));
      return std::nullopt;
    }
    h[row - 1] = *value;
  }
  // The array starts at H1, so h[1] is H2. With H1 to H6 holding 1 to 6 the result is 2 + 4 + 5 =
  // 11, then 3, 6 and 1.
  return CustomBufData{h[1] + h[3] + h[4], h[2], h[5], h[0]};
}

}  // namespace velk
