/*
 * Computes the stat rows of pieces and set bonuses from their codes, with variation from the
 * caller's random generator. The set number fixes which attributes a set favours, so its pieces
 * and bonuses pull the same way. A piece row is filled for dealers, then for buffers, and finally
 * gets the fixed extras from the requirement table; bonus rows accumulate step by step. Draws
 * depend on earlier branches, so adding or reordering one shifts the numbers that follow.
 */
#include "tools/demo/piece_stats.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tools/demo/names.h"
#include "const.h"
#include "equipment.h"

namespace velk::demo {

namespace {

using Addition = std::pair<int, double>;

// Damage-dealer entries a set can be built around.
constexpr int kThemes[] = {
    index_deal_extra_percent_attack_damage, index_deal_extra_percent_crit_damage,
    index_deal_extra_percent_addtional_damage, index_deal_extra_percent_final_damage,
    index_deal_extra_percent_physical_magical_independent_attack_power,
    index_deal_extra_percent_strength_and_intelligence, index_deal_extra_percent_skill_attack_power,
    index_deal_extra_all_element_strength};
constexpr int kThemeCount = sizeof kThemes / sizeof kThemes[0];

// Sets whose numbers differ by a multiple of 8 share a main attribute. Set 5 has theme 5 as its
// main one and (5 * 3 + 1) % 8 = 0 as its second.
int main_theme(int set_code) { return kThemes[set_code % kThemeCount]; }
int second_theme(int set_code) { return kThemes[(set_code * 3 + 1) % kThemeCount] == main_theme(set_code)
                                            ? kThemes[(set_code + 3) % kThemeCount]
                                            : kThemes[(set_code * 3 + 1) % kThemeCount]; }

// Element strength is counted in points, not percent.
double theme_scale(int index) { return index == index_deal_extra_all_element_strength ? 3.0 : 1.0; }

bool is_loose_set(int set_code) { return set_code >= 24 && set_code <= 35; }
bool is_special_product(int set_code) { return set_code == 39; }
bool is_set_bound_product(int set_code) { return set_code == 40; }

// Effects that the requirement rules withdraw below a dark resistance, or
// without a companion piece; the rows carry them in full.
const std::map<std::string, std::vector<Addition>, std::less<>>& requirement_values() {
  // Keys are piece codes or four-digit bonus codes (set index plus step). The first number of each
  // pair is a position in DealRow, so the table must follow any renumbering of the index
  // constants.
  static const std::map<std::string, std::vector<Addition>, std::less<>> values = {
      {"11280", {{6, 35}}}, {"11281", {{6, 35}}}, {"22280", {{8, 40}}}, {"31280", {{7, 42}}},
      {"12240", {{2, 35}}}, {"21240", {{6, 28}, {9, 40}}}, {"21241", {{6, 28}, {9, 40}}},
      {"32240", {{3, 35}, {11, 7}}}, {"15320", {{9, 70}}}, {"23320", {{3, 40}}},
      {"33320", {{6, 42}}}, {"33321", {{6, 42}}},
      {"1281", {{16, 2}, {17, 2}, {22, 2}}}, {"1282", {{16, 2}, {17, 2}, {22, 2}, {24, 2}, {23, 1}, {25, 1}, {27, 1}}},
      {"1241", {{2, 12}, {11, 10}}}, {"1242", {{2, 12}, {11, 10}, {14, 10}, {5, 13}}},
      {"1321", {{6, 10}, {4, 10}}}, {"1322", {{6, 10}, {4, 10}, {11, 16}, {9, 40}, {13, 15}, {29, 15}}},
      // moving speed: set 20 needs a fast wearer
      {"33200", {{8, 10}, {29, 10}}}, {"31200", {{29, 12}, {13, 5}}}, {"32200", {{3, 5}, {29, 10}}},
      {"33201", {{8, 10}, {29, 14}}}, {"1201", {{3, 5}, {29, 10}, {13, 5}}},
      {"1202", {{3, 5}, {29, 20}, {13, 15}, {8, 8}}},
      // pieces that need a companion piece or set
      {"33230", {{4, 10}, {9, 40}}}, {"11440", {{7, 3}}}, {"1441", {{6, 5}, {7, 3}}}, {"1442", {{6, 8}, {7, 6}}},
      {"1451", {{8, 6}, {4, 1}}}, {"1461", {{8, 10}}},
      {"1412", {{0, 200}, {7, 7}, {6, 5}}}, {"11390850", {{6, 6}}}};
  return values;
}

// Dark resistance per piece of the sets whose effects depend on it.
bool gives_dark_resistance(const std::string& code) {
  std::string set = get_set_name(code);
  return set == "24" || set == "28" || set == "32" || set == "12";
}

// Adds on top of what the row already holds, so extras never erase the drawn values.
void add(DealRow& row, const std::vector<Addition>& additions) {
  for (auto [index, value] : additions) row[static_cast<size_t>(index)] += value;
}

// Adding 0.5 before the cut rounds to one decimal: 2.37 becomes 24.2, then 24, then 2.4. This
// suits values of zero or more, since the cast cuts towards zero.
double round1(double value) { return static_cast<double>(static_cast<long long>(value * 10 + 0.5)) / 10; }

// Uses += throughout because several steps can hit the same column; a set whose main attribute is
// skill attack power, for example, can also receive the god bonus there.
void fill_deal(const std::string& code, DemoRandom& random, DealRow& deal) {
  int set_code = std::stoi(get_set_name(code));
  int main = main_theme(set_code), second = second_theme(set_code);
  double strength = random.integer(40, 90);
  double main_value = random.integer(4, 8), second_value = random.integer(2, 4);
  // These pieces get little or nothing from set bonuses, so they are made stronger on their own.
  if (is_loose_set(set_code) || is_special_product(set_code)) main_value += random.integer(4, 6);
  if (is_set_bound_product(set_code)) {
    // Accessories, whose codes start with 2, get the larger strength bonus: a drawn 60 becomes
    // 500, against 300 for other pieces of this set.
    strength += set_code == 40 && code[0] == '2' ? 440 : 240;
    main_value += 25;
    second_value += 20;
    deal[index_deal_extra_percent_skill_attack_power] += random.integer(20, 30);
  }
  if (is_god(code)) {
    strength += 120;
    main_value += random.integer(14, 20);
    deal[index_deal_extra_percent_skill_attack_power] += 8;
    deal[index_deal_extra_active_skill_lv_1_45] += 1;
  }
  deal[index_deal_strength_and_intelligence] += strength;
  // Scaled at the end so that all the boosts above count: a main value of 6 stays 6 percent, but
  // becomes 18 points for element strength.
  deal[static_cast<size_t>(main)] += main_value * theme_scale(main);
  deal[static_cast<size_t>(second)] += second_value * theme_scale(second);
  if (random.chance(0.3)) deal[index_deal_extra_percent_attack_speed] += random.integer(2, 5);
  if (random.chance(0.3)) deal[index_deal_extra_percent_magic_physical_crit_rate] += random.integer(2, 5);
  if (get_slot_index(code) == "15") deal[index_deal_extra_percent_moving_speed] += random.integer(3, 8);
  if (gives_dark_resistance(code)) deal[index_deal_extra_dark_resistance] += random.integer(8, 14);
  if (random.chance(0.1)) deal[index_deal_extra_passive_transfer_skill] += 1;
}

// One drawn value goes to both stats, so they rise together. A god piece adds 2 bless levels
// besides the possible random one, 3 at most.
void fill_buf(const std::string& code, DemoRandom& random, BufRow& buf) {
  double stat = random.integer(20, 60);
  if (is_god(code)) stat += 80;
  buf[index_buf_physical_and_mental_strength] += stat;
  buf[index_buf_intelligence] += stat;
  if (random.chance(0.4)) buf[index_buf_taiyang_extra_strength_and_intelligence] += random.integer(10, 40);
  if (random.chance(0.2)) buf[index_buf_bless_lv30] += 1;
  if (random.chance(0.15)) buf[index_buf_taiyang_lv50] += 1;
  if (random.chance(0.2)) buf[index_buf_bless_extra_percent_strength_and_intelligence] += random.integer(2, 5);
  if (random.chance(0.1)) buf[index_buf_job_passive_lv15] += 1;
  if (random.chance(0.1)) buf[index_buf_first_awaken_passive_lv48] += 1;
  if (is_god(code)) buf[index_buf_bless_lv30] += 2;
}

}  // namespace

CatalogRow make_piece_row(const std::string& code, DemoRandom& random) {
  CatalogRow row{code, piece_name(code), {}, {}, 0, true};
  fill_deal(code, random, row.deal);
  fill_buf(code, random, row.buf);
  // Comes after the random filling, so a piece named by the rules has its ordinary values plus the
  // ones the rules may withdraw.
  if (auto it = requirement_values().find(code); it != requirement_values().end()) add(row.deal, it->second);
  if (random.chance(0.15)) row.cooldown = round1(0.35 * random.integer(5, 15));
  // Repeats the cooldown in the dealer columns, so it must follow the draw above. This is an
  // assignment: it replaces whatever the column held, with 0 when no cooldown was drawn.
  row.deal[index_deal_cool_correction] = row.cooldown;
  return row;
}

// The totals live outside the loop, so each row contains the steps before it: step 3 carries 3 *
// 60 = 180 strength and 3 * 40 = 120 for the buffer stats. A step count of 0 gives no rows.
std::vector<CatalogRow> make_bonus_rows(const std::string& set_index, int slot_count, DemoRandom& random) {
  std::vector<CatalogRow> rows;
  if (std::find(not_set_list.begin(), not_set_list.end(), set_index) != not_set_list.end()) return rows;
  int set_code = std::stoi(set_index.substr(1));
  // Loose sets get 60 percent of the drawn bonuses. For set 31, whose theme is element strength, a
  // draw of 8 becomes 8 * 3 * 0.6 = 14.4 points. The flat stats are not reduced.
  double strength = is_loose_set(set_code) ? 0.6 : 1.0;
  DealRow deal{};
  BufRow buf{};
  for (int step = 1; step <= set_step(slot_count); ++step) {
    int main = main_theme(set_code);
    deal[static_cast<size_t>(main)] += random.integer(6, 10) * theme_scale(main) * strength;
    deal[index_deal_strength_and_intelligence] += 60;
    if (step == 2) deal[index_deal_extra_percent_skill_attack_power] += random.integer(5, 9) * strength;
    // From the third step on, each step adds these again.
    if (step >= 3) {
      deal[index_deal_extra_percent_final_damage] += random.integer(6, 10) * strength;
      deal[index_deal_extra_passive_second_awaken_skill] += 1;
      deal[index_deal_extra_active_skill_lv_1_45] += 1;
    }
    buf[index_buf_physical_and_mental_strength] += 40;
    buf[index_buf_intelligence] += 40;
    buf[index_buf_bless_lv30] += 1;
    buf[index_buf_bless_extra_percent_strength_and_intelligence] += 3;
    if (step == 2) buf[index_buf_taiyang_lv50] += 1;
    // Copies the running totals. Set index "105" at step 2 gets the code "1052".
    CatalogRow row{set_index + std::to_string(step), "", deal, buf, 0, false};
    row.name = set_bonus_name(row.code);
    // Goes into this row's copy, not the running totals, so nothing carries over to the next step.
    // That is why the table repeats the values of "1321" under "1322".
    if (auto it = requirement_values().find(row.code); it != requirement_values().end()) add(row.deal, it->second);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fixed values and no draws, so calling it does not disturb the random sequence. The name is
// written out because set_bonus_name would turn "1401" into the plain name of set 40 with "[1]".
CatalogRow make_special_bonus_row() {
  CatalogRow row{"1401", "奇思共鸣·轮回回响", {}, {}, 0, false};
  row.deal[index_deal_extra_percent_final_damage] = 8;
  row.deal[index_deal_extra_percent_skill_attack_power] = 5;
  row.buf[index_buf_bless_lv30] = 1;
  return row;
}

}  // namespace velk::demo
