/*
 * Builds the rows of the result export and the JSON text of a buffer result. A row builder splits
 * the record into weapon and eleven pieces, appends cells strictly in the order of its column-name
 * table, and ends with check_size against that table. Columns are matched by position alone, so a
 * table and its builder have to be changed together. The name tables are function-local statics,
 * built on first use and returned by reference.
 */
#include "export_def.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "json.h"
#include "const.h"
#include "number_format.h"

namespace velk {
namespace {

const char* const kSummaryDelimiter = " | ";
// Serves both as a sheet name and as the value extract_buf_rank_cols compares the ranking name
// with; one constant keeps the two equal.
const char* const kPanelSheet = "太阳适用面板排行";

// Headings for the cells of append_slot_names, so their order has to be the order in which
// get_slot_names returns the pieces.
const std::vector<std::string> kSlotColumns = {"上衣", "裤子", "头肩", "腰带", "鞋子", "手镯",
                                               "项链", "戒指", "辅助装备", "魔法石", "耳环"};

std::string join(const std::vector<std::string>& parts, std::string_view delimiter) {
  return fmt::format("{}", fmt::join(parts, delimiter));
}

const std::string& name_of(const EquipNameMap& names, const std::string& code) { return names.at(code); }

std::vector<std::string> names_of(const EquipNameMap& names, const std::vector<std::string>& codes) {
  std::vector<std::string> result;
  result.reserve(codes.size());
  for (const std::string& code : codes) result.push_back(name_of(names, code));
  return result;
}

xlsx::CellValue number(double value) { return xlsx::CellValue::of_number(value); }
xlsx::CellValue text(std::string value) { return xlsx::CellValue::of_text(std::move(value)); }

// Columns shared by both kinds: weapon, the eleven pieces, shapeshifter and
// not-owned pieces (with the bless-switch pieces between them for buffers).
std::vector<std::string> combination_of(const ResultRecord& record) {
  // Index 0 is the weapon and 1 to 11 are the pieces. The check also makes the builders' later
  // read of equips[0] valid.
  if (record.equips.size() != 12) throw std::runtime_error("a result needs a weapon and eleven pieces");
  return {record.equips.begin() + 1, record.equips.end()};
}

void append_slot_names(ExportRow& row, const EquipNameMap& names, const std::vector<std::string>& combination) {
  for (std::string& name : get_slot_names(names, combination)) row.push_back(text(std::move(name)));
}

std::string optional_name(const EquipNameMap& names, const std::optional<std::string>& code) {
  return code ? name_of(names, *code) : std::string();
}

// Compares counts, not meanings: a missing or extra cell is caught, two swapped cells are not.
void check_size(const ExportRow& row, const std::vector<std::string>& col_names) {
  if (row.size() != col_names.size()) throw std::runtime_error("col number not match");
}

// A score as the export writes it: whole values keep their ".0".
std::string score_number(double value) {
  // The caller writes this text unquoted, so "null" becomes a JSON null and not a string.
  return std::isfinite(value) ? format_double(value) : std::string("null");
}

}  // namespace

const std::vector<std::string>& deal_col_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"排行", "伤害倍率", "职业", "搭配概览", "武器"};
    n.insert(n.end(), kSlotColumns.begin(), kSlotColumns.end());
    // After the two piece columns come 32 headings for the values of base_array in index order,
    // then three for the cooldown mode and the element correction: 5 + 11 + 2 + 32 + 3 = 53.
    n.insert(n.end(), {"百变怪", "跨界或升级工作服得来的装备",
                       "力智", "物理/魔法/独立攻击力", "攻击时额外增加X%的伤害增加量",
                       "暴击时，额外增加X%的伤害增加量", "攻击时，附加X%的伤害，也就是白字",
                       "攻击时，附加X%的属性伤害", "最终伤害+X%", "物理/魔法/独立攻击力 +X%", "力智+X%",
                       "所有属性强化+X", "发生持续伤害5秒，伤害量为对敌人造成伤害的X%", "技能攻击力 +X%",
                       "特殊词条", "攻击速度 +X%", "魔法/物理暴击率 +X%", "主动技能增加等级所带来的的影响",
                       "增加转职被动的等级", "增加一绝被动的等级", "增加二觉被动的等级", "增加三觉被动的等级",
                       "冷却矫正系数，每冷却1%，记0.35这个值", "二觉主动技能", "1-45主动技能", "50主动技能",
                       "60~80主动技能", "85主动技能", "95主动技能", "100主动技能", "暗抗", "移速",
                       "攻击时，增加X%的伤害（黄字）", "暴击时，增加X%的伤害（爆伤）",
                       "冷却补正", "技能属强补正", "逆校正"});
    return n;
  }();
  return names;
}

const std::vector<std::string>& buf_col_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"排行", "得分", "祝福得分/一觉得分/综合得分", "职业", "搭配概览", "武器"};
    n.insert(n.end(), kSlotColumns.begin(), kSlotColumns.end());
    // Ten headings follow the 6 leading ones and the 11 slots, 27 in all; the last four belong to
    // the custom values.
    n.insert(n.end(), {"祝福切装", "百变怪", "跨界或升级工作服得来的装备", "祝福", "一觉", "一觉被动",
                       "自定义祝福+X级", "自定义一觉+X级", "祝福数据+", "太阳数据+"});
    return n;
  }();
  return names;
}

ExportRow extract_deal_rank_cols(int ele_skill, const std::string& job_name, const std::string& cool,
                                 const EquipNameMap& names, const CustomBufData&, const std::string&,
                                 int rank, const ResultEntry& entry) {
  const ResultRecord& record = entry.record;
  const std::vector<std::string> combination = combination_of(record);
  const std::string& weapon = record.equips[0];
  ExportRow row;
  row.push_back(number(rank + 1));
  // A score of 12.5 is written as "1250%". The cell is text because of the sign, unlike the rank
  // before it.
  row.push_back(text(whole_number_text(100 * entry.score) + "%"));
  row.push_back(text(job_name));
  row.push_back(text(join(get_readable_names(names, weapon, combination), kSummaryDelimiter)));
  row.push_back(text(name_of(names, weapon)));
  append_slot_names(row, names, combination);
  row.push_back(text(optional_name(names, record.baibianguai)));
  row.push_back(text(join(names_of(names, record.not_owned_equips), ",")));
  // Tested before the values are appended, because they take their headings purely by index.
  if (record.base_array.size() != static_cast<std::size_t>(deal_entry_count)) {
    throw std::runtime_error("col number not match");
  }
  for (double value : record.base_array) row.push_back(number(value));
  row.push_back(text(cool));
  row.push_back(number(ele_skill));
  // The relative change when the divisor grows from 1.05 by 0.0045 per point: ele_skill 20 gives
  // 1.05 / 1.14 - 1 = -0.0789, written as "-7.9%", and 0 gives no change.
  row.push_back(text(format_fixed(100 * (1.05 / (1.05 + 0.0045 * ele_skill) - 1), 1) + "%"));
  check_size(row, deal_col_names());
  return row;
}

// The unnamed parameters, ele_skill and cool, have no column here; they stay so that both builders
// fit ExtractRankColsFunc.
ExportRow extract_buf_rank_cols(int, const std::string& job_name, const std::string&,
                                const EquipNameMap& names, const CustomBufData& custom,
                                const std::string& ranking_name, int rank, const ResultEntry& entry) {
  const ResultRecord& record = entry.record;
  const std::vector<std::string> combination = combination_of(record);
  const std::string& weapon = record.equips[0];
  // Texts 0 to 2 and text 3 go to different columns below, so all four must be present before any
  // is read.
  if (record.overview_texts.size() != 4) throw std::runtime_error("col number not match");
  ExportRow row;
  row.push_back(number(rank + 1));
  // The panel ranking shows its score as it is; the other rankings show a tenth, rounded down:
  // 12345 becomes 1234.
  row.push_back(number(ranking_name == kPanelSheet ? entry.score : std::floor(entry.score / 10)));
  row.push_back(text(record.overview_texts[3]));
  row.push_back(text(job_name));
  row.push_back(text(join(get_readable_names(names, weapon, combination, record.huanzhuang_equips),
                          kSummaryDelimiter)));
  row.push_back(text(name_of(names, weapon)));
  append_slot_names(row, names, combination);
  // Bless-switch pieces are joined with "/" in one cell, which is empty when there are none; the
  // column count stays fixed that way.
  row.push_back(text(join(names_of(names, record.huanzhuang_equips), "/")));
  row.push_back(text(optional_name(names, record.baibianguai)));
  row.push_back(text(join(names_of(names, record.not_owned_equips), ",")));
  for (int i = 0; i < 3; ++i) row.push_back(text(record.overview_texts[i]));
  // The order is that of the last four headings: bless level, sun level, bless data, sun data.
  for (long long value : {custom.bless_level, custom.taiyang_level, custom.bless_data, custom.taiyang_data}) {
    row.push_back(number(static_cast<double>(value)));
  }
  check_size(row, buf_col_names());
  return row;
}

const std::vector<std::string>& deal_export_sheet_names() {
  static const std::vector<std::string> names = {"伤害排行"};
  return names;
}

const std::vector<std::string>& buf_export_sheet_names() {
  static const std::vector<std::string> names = {"祝福排行", "太阳排行", "综合排行", kPanelSheet};
  return names;
}

// Members appear in the order of the calls below. "overview" mixes types: the texts come first,
// then the values as unquoted numbers, so a reader has to tell them apart by position.
std::string buf_entry_json(const ResultEntry& entry) {
  const ResultRecord& r = entry.record;
  JsonWriter w;
  w.start_object();
  w.key("score");
  w.raw_value(score_number(entry.score));
  w.key("equips");
  w.strings(r.equips);
  w.key("overview");
  w.start_array();
  for (const std::string& item : r.overview_texts) w.string(item);
  // JSON holds no inf or nan: those are null there.
  for (double value : r.overview_values) {
    if (std::isfinite(value)) {
      w.raw_value(whole_number_text(value));
    } else {
      w.null();
    }
  }
  w.end_array();
  w.key("baibianguai");
  // A result without a shapeshifter still has the key, with null as its value, so the set of keys
  // is the same for each entry.
  if (r.baibianguai) {
    w.string(*r.baibianguai);
  } else {
    w.null();
  }
  w.key("not_owned");
  w.strings(r.not_owned_equips);
  w.key("huanzhuang");
  w.strings(r.huanzhuang_equips);
  w.end_object();
  return json_spaced(w.text());
}

}  // namespace velk
