/*
 * Holds the constant tables that describe the two attribute vectors and merges bonuses into such
 * vectors. Settings names lead to index lists, and each index, together with the job kind, decides
 * whether a new value is added, multiplied in or kept as a maximum. One private table of rows
 * feeds both the name lookup and the log labels, so the two can't drift apart. The layouts are
 * views of the label arrays, whose lengths also give the vector sizes. Tables built on first use
 * are function-local statics, so references and pointers into them stay valid until the program's
 * static objects are destroyed.
 */
#include "const.h"

#include <algorithm>
#include <stdexcept>

namespace velk {

// Tests for `deal` alone, so a kind added to the enum would be named "buf" until this line
// changes. The view points at a literal and never dangles.
std::string_view job_kind_name(JobKind kind) { return kind == JobKind::deal ? "deal" : "buf"; }

// Compares the whole text and its case: "Deal" or "buf " gives nullopt. The two words must match
// those of job_kind_name() and the keys of the layout map below.
std::optional<JobKind> parse_job_kind(std::string_view text) {
  if (text == "deal") return JobKind::deal;
  if (text == "buf") return JobKind::buf;
  return std::nullopt;
}

// The position in the list is the index; the number at the start of a label is only text. A new
// entry therefore goes at the place its constant names. A missing label would still compile and
// leave an empty view at the end, while one too many fails to compile.
constinit const std::array<std::string_view, deal_entry_count> deal_entry_index_to_name = {
    "0-C-stat-力智",
    "1-D-att-物理/魔法/独立攻击力",
    "2-E-damper-攻击时额外增加X%的伤害增加量",
    "3-F-criper-暴击时，额外增加X%的伤害增加量",
    "4-G-bonper-攻击时，附加X%的伤害，也就是白字",
    "5-H-elebon-攻击时，附加X%的属性伤害",
    "6-I-allper-最终伤害+X%",
    "7-J-attper-物理/魔法/独立攻击力 +X%",
    "8-K-staper-力智+X%",
    "9-L-ele-所有属性强化+X",
    "10-M-sloper-发生持续伤害5秒，伤害量为对敌人造成伤害的X%",
    "11-N-skiper-技能攻击力 +X%",
    "12-O-special-特殊词条补正，如歧路和不息的装备，详见自定义中这俩装备相关配置",
    "13-P-speed-攻击速度 +X%",
    "14-Q-critical-魔法/物理暴击率 +X%",
    "15-R-active-主动技能增加等级所带来的的影响（目前C的伤害计算没有计入该值，仅奶系职业用到）",
    "16-S-pas1-增加转职被动的等级",
    "17-T-pas2-增加一绝被动的等级",
    "18-U-pas3-增加二觉被动的等级",
    "19-V-pas4-增加三觉被动的等级",
    "20-Y-cool_skill-冷却矫正系数，每冷却1%，记0.35这个值",
    "21-AK-active2-二觉主动技能",
    "22-AO-pas0-1_45主动技能",
    "23-AP-pas1-50主动技能",
    "24-AQ-pas2-60_80主动技能",
    "25-AR-pas3-85主动技能",
    "26-AS-pas4-95主动技能",
    "27-AT-pas5-100主动技能",
    "28-AU-dark_resistance-暗抗",
    "29-AV-moving_speed-移速",
    "30-AX-attack_damage-攻击时，增加X%的伤害（黄字）",
    "31-AY-crit_damage-暴击时，增加X%的伤害（爆伤）",
};

// Entry 10 is the one label without a leading number and column, so code must not parse the index
// out of a label; it has to count positions.
constinit const std::array<std::string_view, buf_entry_count> buf_entry_index_to_name = {
    "0-C-[守护恩赐]体力、精神 +X",
    "1-D-[启示:圣歌]、[人偶操纵者]智力 +X",
    "2-E-[荣誉祝福]、[勇气祝福]、[禁忌诅咒]力量、智力增加量 +X%",
    "3-F-[荣誉祝福]、[勇气祝福]、[禁忌诅咒]物理攻击力增加量 +X%",
    "4-G-[荣誉祝福]、[勇气祝福]、[禁忌诅咒]魔法攻击力增加量 +X%",
    "5-H-[荣誉祝福]、[勇气祝福]、[禁忌诅咒]独立攻击力增加量 +X%",
    "6-I-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X",
    "7-J-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X%",
    "8-K-30级技能或直接指定祝福技能祝福等级+X",
    "9-L-50级技能或直接指定太阳技能太阳等级+X",
    "[守护徽章]体力、精神增加量 +15%[勇气圣歌]BUFF效果增幅量 +5%[死命召唤]BUFF效果增幅量 +5%是否buff效果增幅",
    "11-N-[守护恩赐]、[启示：圣歌]、[人偶操纵者]15级职业被动Lv+X",
    "12-O-奶爸25级守护徽章等级+X",
    "13-P-1觉被动等级+X",
    "14-Q-2觉被动等级+X",
    "15-R-2觉等级+X",
    "16-S-3觉被动等级+X",
    "17-T-[信念光环]体力、精神 +X",
    "18-U-[虞诚信念]、[少女的爱]力量/智力 +X",
    "19-V-圣歌冷却减少X% (re: 目前好像没实装)",
    "20-W-藤鞭冷却减少X% (re: 目前好像没实装)",
    "21-X-仅用于自定义特色:祝福补正的智力，用于修正勇气换装与太阳装的差异",
    "22-Y-仅用于自定义特色:祝福补正的体精，用于修正勇气换装与太阳装的差异",
    "23-Z-仅用于自定义特色:祝福补正的等级，用于修正勇气换装与太阳装的差异",
    "24-AA-仅用于辟邪玉:[荣誉祝福]、[勇气祝福]、[禁忌诅咒]力量、智力增加量 +X",
    "25-AB-仅用于辟邪玉:[荣誉祝福]、[勇气祝福]、[禁忌诅咒]物理攻击力增加量 +X",
    "26-AC-仅用于辟邪玉:[荣誉祝福]、[勇气祝福]、[禁忌诅咒]魔法攻击力增加量 +X",
    "27-AD-仅用于辟邪玉:[荣誉祝福]、[勇气祝福]、[禁忌诅咒]独立攻击力增加量 +X",
};

namespace {

// N is deduced, which lets the class lists of one, two and five indexes share this search. An
// index that is in no list, negative ones included, simply gives false.
template <std::size_t N>
bool contains(const std::array<int, N>& indexes, int index) {
  return std::find(indexes.begin(), indexes.end(), index) != indexes.end();
}

// The end is inclusive, hence the minus one: 0 to 31 here and 0 to 27 for the buffer. Each layout
// only views its label array and owns nothing. Constant initialisation means that static
// initialisers in other source files can already read both.
constinit const BaseArrayLayout deal_layout{0, deal_entry_count - 1, deal_entry_index_to_name};
constinit const BaseArrayLayout buf_layout{0, buf_entry_count - 1, buf_entry_index_to_name};

// Keeps a settings name, its indexes and its label in one row, so that adding an entry is a single
// edit.
struct EntryNameRow {
  EntryNameIndexes indexes;
  std::string_view label;
};

// The first list of a row holds damage-dealer indexes, the second buffer indexes; the numbers are
// those of the index constants. One name may write several entries:
// "extra_all_job_all_active_skill_lv_1_30" goes to 22 for a dealer and to 8 and 12 for a buffer.
// Several names may also share an entry, as the three "_in_buff_dress_up" names all write buffer
// entry 8. Names must be unique, because both lookups built from this table keep only the first
// row of a name. The row order is the order that entry_name_to_indexes() returns.
const std::vector<EntryNameRow>& entry_name_rows() {
  static const std::vector<EntryNameRow> rows = {
      {{"physical_magical_independent_attack_power", {1}, {}},
       "物理/魔法/独立攻击力 +X"},
      {{"strength_and_intelligence", {0}, {1}},
       "力量/智力 +X"},
      {{"physical_and_mental_strength", {}, {0}},
       "体力/精神 +X"},
      {{"extra_percent_attack_speed", {13}, {}},
       "攻击速度+X%"},
      {{"extra_all_element_strength", {9}, {}},
       "所有属性强化 +X"},
      {{"extra_percent_magic_physical_crit_rate", {14}, {}},
       "物理、魔法暴击率 +X%"},
      {{"extra_percent_addtional_damage", {4}, {}},
       "攻击时，附加X%的伤害"},
      {{"extra_percent_strength_and_intelligence", {8}, {}},
       "增加X%的力量、智力"},
      {{"strength_and_intelligence_when_attack", {0}, {}},
       "攻击时，有X1几率增加X2点力量、智力、体力、精神，效果持续X3秒。（冷却时间X4秒） ps：只对输出职业生效，由于站街不生效，奶不用管这个词条，所以名字需要跟四维那个区分开来"},
      {{"extra_percent_crit_damage", {3}, {}},
       "暴击时，额外增加X%的伤害增加量。（决斗场中，适用一般效果）"},
      {{"extra_percent_final_damage", {6}, {}},
       "最终伤害增加X%"},
      {{"extra_all_job_all_skill_lv_1_50", {16, 17, 22, 23}, {8, 9, 11, 12, 13}},
       "所有职业Lv1~50全部技能Lv+1（特性技能除外）"},
      {{"extra_all_job_all_level_1_50_skill", {16, 17, 22, 23}, {8, 9, 11, 12, 13}},
       "(兼容旧版词条，已废弃)所有职业Lv1~50全部技能Lv+1（特性技能除外）"},
      {{"cool_correction", {20}, {}},
       "冷却矫正系数（仅输出职业）"},
      {{"reduce_percent_cool", {}, {19, 20}},
       "冷却减少时间-X%（仅奶系职业）"},
      {{"creature_increase_owner_attack_power", {11}, {}},
       "宠物技能：使主人增加X%的攻击力，是乘算，且加到最终伤害中，所以可以视为输出职业的技能攻击力词条来处理"},
      {{"extra_all_job_all_active_skill_lv_1_50", {22, 23}, {8, 9, 12}},
       "所有职业Lv1~50全部主动技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_active_skill_lv_1_30", {22}, {8, 12}},
       "所有职业Lv1~30全部主动技能Lv+X（特性技能除外）"},
      {{"extra_bless_skill", {}, {8}},
       "勇气祝福(奶系) +X"},
      {{"extra_taiyang_skill", {}, {9}},
       "太阳(奶系) +X"},
      {{"extra_percent_bless_strength_and_intelligence", {}, {2}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]力量、智力增加量 +X%"},
      {{"extra_deal_passive_transfer_skill", {16}, {}},
       "输出职业转职被动技能Lv+X"},
      {{"extra_deal_passive_second_awaken_skill", {18}, {}},
       "二觉被动技能Lv+X"},
      {{"other_rate_like_extra_percent_skill_attack_power", {11}, {}},
       "其他额外最终加成,采用与技能攻击力一样的算法"},
      {{"extra_all_job_all_skill_lv_15_20", {16}, {11}},
       "所有职业Lv15~20全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_20_25", {}, {12}},
       "所有职业Lv20~25全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_25_30", {}, {8, 12}},
       "所有职业Lv25~30全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_20_30", {}, {8, 12}},
       "所有职业Lv20~30全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_30_35", {}, {8}},
       "所有职业Lv30~35全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_20_30_in_buff_dress_up", {}, {8}},
       "(在buff换装中，且与当前身上穿的不一样)所有职业Lv20~30全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_25_30_in_buff_dress_up", {}, {8}},
       "(在buff换装中，且与当前身上穿的不一样)所有职业Lv25~30全部技能Lv+X（特性技能除外）"},
      {{"extra_all_job_all_skill_lv_30_35_in_buff_dress_up", {}, {8}},
       "(在buff换装中，且与当前身上穿的不一样)所有职业Lv30~35全部技能Lv+X（特性技能除外）"},
      {{"extra_percent_attack_damage", {2}, {}},
       "攻击时额外增加X%的伤害增加量"},
      {{"fixup_bless_intelligence", {}, {21}},
       "祝福补正的智力，用于修正勇气换装与太阳装的差异"},
      {{"fixup_bless_physical_and_mental_strength", {}, {22}},
       "祝福补正的体精，用于修正勇气换装与太阳装的差异"},
      {{"fixup_bless_skill_lv", {}, {23}},
       "祝福补正的等级，用于修正勇气换装与太阳装的差异"},
      {{"extra_bless_strength_and_intelligence", {}, {24}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]力量、智力增加量 +X"},
      {{"extra_bless_percent_strength_and_intelligence", {}, {2}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]力量、智力增加量 +X%"},
      {{"extra_bless_physical_attack_power", {}, {25}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]物理攻击力增加量 +X"},
      {{"extra_bless_magical_attack_power", {}, {26}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]魔法攻击力增加量 +X"},
      {{"extra_bless_independent_attack_power", {}, {27}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]独立攻击力增加量 +X"},
      {{"extra_bless_percent_physical_attack_power", {}, {3}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]物理攻击力增加量 +X%"},
      {{"extra_bless_percent_magical_attack_power", {}, {4}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]魔法攻击力增加量 +X%"},
      {{"extra_bless_percent_independent_attack_power", {}, {5}},
       "[荣誉祝福]、[勇气祝福]、[禁忌诅咒]独立攻击力增加量 +X%"},
      {{"extra_taiyang_strength_and_intelligence", {}, {6}},
       "[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X"},
      {{"extra_taiyang_percent_strength_and_intelligence", {}, {7}},
       "[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X%"},
      {{"extra_dark_resistance", {28}, {}},
       "暗属性抗性 +X"},
      {{"extra_percent_moving_speed", {29}, {}},
       "移动速度 +X%"},
      {{"increase_percent_attack_damage", {30}, {}},
       "攻击时，增加X%的伤害（黄字）"},
      {{"increase_percent_crit_damage", {31}, {}},
       "暴击时，增加X%的伤害（爆伤）"},
  };
  return rows;
}

}  // namespace

// The same number can belong to different classes, so the kind is checked first: index 11
// multiplies for a dealer but adds for a buffer, and index 2 is the other way round. Only the
// dealer layout has maximum entries, 30 and 31. The index is not checked for range here;
// merge_entry() does that itself.
EntryCombination entry_combination(JobKind kind, int index) {
  if (kind == JobKind::deal) {
    if (contains(deal_multiply_entry_indexes, index)) return EntryCombination::multiply;
    if (contains(deal_use_max_entry_indexes, index)) return EntryCombination::maximum;
  } else if (contains(buf_multiply_entry_indexes, index)) {
    return EntryCombination::multiply;
  }
  return EntryCombination::add;
}

// The caller must pass the kind the vector was made for. Only the index is compared with the
// vector's length, so a mismatched kind goes unnoticed and picks the combination rule of the other
// layout.
void merge_entry(JobKind kind, BaseArray& vector, int index, double value) {
  // The negative test comes first because the cast would turn -1 into a huge unsigned number. The
  // bound is the vector's real length: index 32 is refused for a vector of 32 entries. The throw
  // happens before anything is written, so the vector keeps its values.
  if (index < 0 || static_cast<std::size_t>(index) >= vector.size()) {
    throw std::out_of_range("attribute index " + std::to_string(index) + " outside a vector of " +
                            std::to_string(vector.size()) + " entries");
  }
  // A reference, so that the cases below change the vector itself and not a copy.
  double& entry = vector[static_cast<std::size_t>(index)];
  switch (entry_combination(kind, index)) {
    // A negative value takes an earlier bonus back: 5 merged with -5 gives 0.
    case EntryCombination::add: entry += value; break;
    // Percentages compound: 10 merged with 20 gives 1.1 * 1.2 * 100 - 100 = 32, not 30. Merging
    // -20 into that 32 divides by 1.2 and returns to 10, apart from rounding.
    case EntryCombination::multiply: entry = multiply_entry(entry, value); break;
    // 10 merged with 15 gives 15, and a further 12 changes nothing. The smaller value is
    // forgotten, so unlike the other two classes a merge can't be undone by merging the negative
    // value.
    case EntryCombination::maximum: entry = use_max_entry(entry, value); break;
  }
}

// Taken from the length of the label table and not from a second constant, so the vector size
// follows the layout.
int base_array_size(JobKind kind) {
  return static_cast<int>(base_array_layout(kind).index_to_name_dict.size());
}

// Zero leaves the first bonus as it is in every class: 0 + 20, (0 / 100 + 1) * 1.2 * 100 - 100 and
// max(0, 20) all give 20. The round parentheses matter, since braces would select the list
// constructor instead of a count and a fill value.
BaseArray make_base_array(JobKind kind) {
  return BaseArray(static_cast<std::size_t>(base_array_size(kind)), 0.0);
}

// Returns a reference to a constant of this file, so callers may keep it. Anything other than
// `deal` gets the buffer layout, as in job_kind_name().
const BaseArrayLayout& base_array_layout(JobKind kind) {
  return kind == JobKind::deal ? deal_layout : buf_layout;
}

// For callers that hold the kind as text. The map stores copies of the layouts, but their spans
// still view the same label arrays. The transparent comparison allows a lookup by string_view
// without building a std::string; a text other than the two keys is simply not found.
const std::map<std::string, BaseArrayLayout, std::less<>>&
job_to_base_array_index_range_and_index_to_name_dict() {
  static const std::map<std::string, BaseArrayLayout, std::less<>> layouts = {
      {"deal", deal_layout}, {"buf", buf_layout}};
  return layouts;
}

// The reference points into this row and lives only as long as the row does, which matters when it
// is called on a temporary copy. An empty list is a normal result, and a loop over it then merges
// nothing.
const std::vector<int>& EntryNameIndexes::for_kind(JobKind kind) const {
  return kind == JobKind::deal ? deal : buf;
}

// Copies the index part of each row and leaves the label out. The lambda runs once, on the first
// call, and the vector never changes afterwards, so addresses of its elements stay fixed.
const std::vector<EntryNameIndexes>& entry_name_to_indexes() {
  static const std::vector<EntryNameIndexes> vocabulary = [] {
    std::vector<EntryNameIndexes> result;
    for (const EntryNameRow& row : entry_name_rows()) result.push_back(row.indexes);
    return result;
  }();
  return vocabulary;
}

// Walks the rows in order and compares the exact name, case included. The cost grows with the
// length of the table, so a caller that needs a name repeatedly can keep the pointer, which stays
// valid because the vector is never changed.
const EntryNameIndexes* find_entry_name_indexes(std::string_view name) {
  const auto& vocabulary = entry_name_to_indexes();
  auto found = std::find_if(vocabulary.begin(), vocabulary.end(),
                            [name](const EntryNameIndexes& row) { return row.name == name; });
  // Dereferencing the iterator and taking the address turns it into a plain pointer to the stored
  // row, not to a copy.
  return found == vocabulary.end() ? nullptr : &*found;
}

// Keys and labels are views of the literals in the row table, so no text is copied. Iteration runs
// in byte order of the names; for the fixed order use entry_name_to_indexes().
const std::map<std::string_view, std::string_view, std::less<>>& entry_name_to_name() {
  static const std::map<std::string_view, std::string_view, std::less<>> labels = [] {
    std::map<std::string_view, std::string_view, std::less<>> result;
    // emplace() leaves an existing key alone, so a repeated name would keep its first label, in
    // line with find_entry_name_indexes().
    for (const EntryNameRow& row : entry_name_rows()) result.emplace(row.indexes.name, row.label);
    return result;
  }();
  return labels;
}

// Names that are not listed have no maximum here, so a lookup must handle a missing key. The map
// is const: operator[] does not compile, and find() or at() has to be used.
const std::map<std::string, int, std::less<>>& max_skill_level_map() {
  static const std::map<std::string, int, std::less<>> levels = {
      {"hol_b_stat", 40},
      {"se_pas1", 20},
      {"hol_b_atta", 40},
      {"se_pas2", 35},
      {"hol_pas0_1", 10},
      {"c_stat", 40},
      {"hol_pas1", 20},
      {"pas3", 12},
      {"hol_act2", 35},
      {"hol_pas1_out", 20},
      {"se_b_stat", 40},
      {"pas0", 29},
      {"se_b_atta", 40},
  };
  return levels;
}

// Pairs the spelling of each constant with its value. The list is kept by hand: a new constant in
// the header is unknown to expressions until it gets a row, and a renamed one needs its string
// changed too. Both layouts share the table, which works because the names carry "deal" or "buf";
// the values alone repeat, for example 0 stands for the first entry of either layout.
const ExpressionNames& index_constant_values() {
  static const ExpressionNames values = {
      {"index_deal_strength_and_intelligence", index_deal_strength_and_intelligence},
      {"index_deal_physical_magical_independent_attack_power", index_deal_physical_magical_independent_attack_power},
      {"index_deal_extra_percent_attack_damage", index_deal_extra_percent_attack_damage},
      {"index_deal_extra_percent_crit_damage", index_deal_extra_percent_crit_damage},
      {"index_deal_extra_percent_addtional_damage", index_deal_extra_percent_addtional_damage},
      {"index_deal_extra_percent_elemental_damage", index_deal_extra_percent_elemental_damage},
      {"index_deal_extra_percent_final_damage", index_deal_extra_percent_final_damage},
      {"index_deal_extra_percent_physical_magical_independent_attack_power", index_deal_extra_percent_physical_magical_independent_attack_power},
      {"index_deal_extra_percent_strength_and_intelligence", index_deal_extra_percent_strength_and_intelligence},
      {"index_deal_extra_all_element_strength", index_deal_extra_all_element_strength},
      {"index_deal_extra_percent_continued_damage", index_deal_extra_percent_continued_damage},
      {"index_deal_extra_percent_skill_attack_power", index_deal_extra_percent_skill_attack_power},
      {"index_deal_extra_percent_special_effect", index_deal_extra_percent_special_effect},
      {"index_deal_extra_percent_attack_speed", index_deal_extra_percent_attack_speed},
      {"index_deal_extra_percent_magic_physical_crit_rate", index_deal_extra_percent_magic_physical_crit_rate},
      {"index_deal_extra_active_skill_effect", index_deal_extra_active_skill_effect},
      {"index_deal_extra_passive_transfer_skill", index_deal_extra_passive_transfer_skill},
      {"index_deal_extra_passive_first_awaken_skill", index_deal_extra_passive_first_awaken_skill},
      {"index_deal_extra_passive_second_awaken_skill", index_deal_extra_passive_second_awaken_skill},
      {"index_deal_extra_passive_third_awaken_skill", index_deal_extra_passive_third_awaken_skill},
      {"index_deal_cool_correction", index_deal_cool_correction},
      {"index_deal_extra_active_second_awaken_skill", index_deal_extra_active_second_awaken_skill},
      {"index_deal_extra_active_skill_lv_1_45", index_deal_extra_active_skill_lv_1_45},
      {"index_deal_extra_active_skill_lv_50", index_deal_extra_active_skill_lv_50},
      {"index_deal_extra_active_skill_lv_60_80", index_deal_extra_active_skill_lv_60_80},
      {"index_deal_extra_active_skill_lv_85", index_deal_extra_active_skill_lv_85},
      {"index_deal_extra_active_skill_lv_95", index_deal_extra_active_skill_lv_95},
      {"index_deal_extra_active_skill_lv_100", index_deal_extra_active_skill_lv_100},
      {"index_deal_extra_dark_resistance", index_deal_extra_dark_resistance},
      {"index_deal_extra_percent_moving_speed", index_deal_extra_percent_moving_speed},
      {"index_deal_increase_percent_attack_damage", index_deal_increase_percent_attack_damage},
      {"index_deal_increase_percent_crit_damage", index_deal_increase_percent_crit_damage},
      {"index_buf_physical_and_mental_strength", index_buf_physical_and_mental_strength},
      {"index_buf_intelligence", index_buf_intelligence},
      {"index_buf_bless_extra_percent_strength_and_intelligence", index_buf_bless_extra_percent_strength_and_intelligence},
      {"index_buf_bless_extra_percent_physical_attack_power", index_buf_bless_extra_percent_physical_attack_power},
      {"index_buf_bless_extra_percent_magical_attack_power", index_buf_bless_extra_percent_magical_attack_power},
      {"index_buf_bless_extra_percent_independent_attack_power", index_buf_bless_extra_percent_independent_attack_power},
      {"index_buf_taiyang_extra_strength_and_intelligence", index_buf_taiyang_extra_strength_and_intelligence},
      {"index_buf_taiyang_extra_percent_strength_and_intelligence", index_buf_taiyang_extra_percent_strength_and_intelligence},
      {"index_buf_bless_lv30", index_buf_bless_lv30},
      {"index_buf_taiyang_lv50", index_buf_taiyang_lv50},
      {"index_buf_amplification", index_buf_amplification},
      {"index_buf_job_passive_lv15", index_buf_job_passive_lv15},
      {"index_buf_naiba_protect_badge_lv25", index_buf_naiba_protect_badge_lv25},
      {"index_buf_first_awaken_passive_lv48", index_buf_first_awaken_passive_lv48},
      {"index_buf_second_awaken_passive_lv75", index_buf_second_awaken_passive_lv75},
      {"index_buf_second_awaken_lv85", index_buf_second_awaken_lv85},
      {"index_buf_third_awaken_passive_lv95", index_buf_third_awaken_passive_lv95},
      {"index_buf_belief_halo", index_buf_belief_halo},
      {"index_buf_piety_halo_or_girs_love", index_buf_piety_halo_or_girs_love},
      {"index_buf_hymn_cool", index_buf_hymn_cool},
      {"index_buf_wisteria_whip_cool", index_buf_wisteria_whip_cool},
      {"index_buf_fixup_bless_intelligence", index_buf_fixup_bless_intelligence},
      {"index_buf_fixup_bless_physical_and_mental_strength", index_buf_fixup_bless_physical_and_mental_strength},
      {"index_buf_fixup_bless_skill_lv", index_buf_fixup_bless_skill_lv},
      {"index_buf_bless_extra_strength_and_intelligence", index_buf_bless_extra_strength_and_intelligence},
      {"index_buf_bless_extra_physical_attack_power", index_buf_bless_extra_physical_attack_power},
      {"index_buf_bless_extra_magical_attack_power", index_buf_bless_extra_magical_attack_power},
      {"index_buf_bless_extra_independent_attack_power", index_buf_bless_extra_independent_attack_power},
  };
  return values;
}

}  // namespace velk
