/*
 * Builds the four demo accounts in slot order from an already filled catalog. Each one starts from
 * the default row values of its slot and gets a name, a job and a weapon list. Its owned codes are
 * then filled in: by set and by single code for the first three, and from the whole piece list for
 * the last. Weapons are kept as names in the save area, while piece codes go into a std::set, so a
 * code added twice counts once.
 */
#include "tools/demo/accounts.h"

#include <initializer_list>

#include "tools/demo/settings_files.h"
#include "equipment.h"

namespace velk::demo {

namespace {

// Pieces of the given sets, without (or with) their god pieces.
void add_sets(const Catalog& catalog, std::set<std::string>& owned, std::initializer_list<int> set_codes,
              bool with_god = false) {
  // Set names are compared as numbers, so std::stoi throws if a piece has a set name that is not
  // numeric. With the default with_god, a god piece of a listed set is owned only if its code is
  // also passed to add_codes.
  for (int set_code : set_codes)
    for (const auto& piece : catalog.pieces)
      if (std::stoi(get_set_name(piece.code)) == set_code && (with_god || !is_god(piece.code)))
        owned.insert(piece.code);
}

void add_codes(std::set<std::string>& owned, std::initializer_list<const char*> codes) {
  for (const char* code : codes) owned.insert(code);
}

// The first `count` weapon names that the job may use, joined by ",".
std::string weapons_for(const Catalog& catalog, const std::string& job_name, size_t count) {
  std::string types;
  for (const auto& job : catalog.jobs)
    if (job.name == job_name) types = "|" + job.weapon_types + "|";
  std::string joined;
  size_t taken = 0;
  for (const auto& weapon : catalog.weapons) {
    std::string type = weapon.name.substr(0, weapon.name.find('-'));
    // The bars on both sides force a whole-name match: in "|ab|c|" the type "b" is not found,
    // because "|b|" does not occur. An unknown job leaves types empty, so nothing matches and the
    // result is an empty string.
    if (taken == count || types.find("|" + type + "|") == std::string::npos) continue;
    if (taken++ > 0) joined += ',';
    joined += weapon.name;
  }
  return joined;
}

SaveArea account_area(int slot, std::string name, const std::string& job, std::string weapons) {
  SaveArea area = default_save_area(slot);
  area[kSaveName] = std::move(name);
  area[kJob] = job;
  area[kWeapon] = std::move(weapons);
  return area;
}

DemoAccount main_dealer(const Catalog& catalog) {
  DemoAccount account{0, {}, account_area(0, "剑魂主号", "极诣·剑魂", weapons_for(catalog, "极诣·剑魂", 2))};
  add_sets(catalog, account.owned, {1, 3, 5, 16, 18, 20, 22, 24, 28, 32, 51, 44, 45});
  add_codes(account.owned, {"11011", "21181", "33201", "22400150", "13390150", "21390340", "32390650",
                            "11390850", "11410100", "13410", "12410"});
  // This refers to slot 1 by its save name, so it has to stay identical to the name set in
  // second_dealer.
  account.save_area[kTransferFrom] = "鬼泣小号";
  account.save_area[kMaxTransfer] = "2";
  account.save_area[kWorkUniforms] = "材料够升级一件";
  account.save_area[kShapeshifter] = "Yes(拥有百变怪)";
  return account;
}

DemoAccount second_dealer(const Catalog& catalog) {
  DemoAccount account{1, {}, account_area(1, "鬼泣小号", "极诣·鬼泣", weapons_for(catalog, "极诣·鬼泣", 1))};
  add_sets(catalog, account.owned, {2, 4, 6, 17, 19, 21, 23, 25, 29, 33, 52});
  add_codes(account.owned, {"11021", "21171", "33211"});
  account.save_area[kFightTime] = "60秒(觉醒占比↓)";
  return account;
}

DemoAccount buffer_account(const Catalog& catalog) {
  DemoAccount account{2, {}, account_area(2, "神思者奶号", "(奶系)神思者", weapons_for(catalog, "(奶系)神思者", 2))};
  add_sets(catalog, account.owned, {7, 8, 9, 16, 19, 20, 23, 26, 30, 36, 37, 38});
  add_codes(account.owned, {"11071", "21161"});
  account.save_area[kPuleiLegend] = "加入备选池";
  return account;
}

DemoAccount collector(const Catalog& catalog) {
  DemoAccount account{3, {}, account_area(3, "全收集", "极诣·剑魂", weapons_for(catalog, "极诣·剑魂", 3))};
  for (const auto& piece : catalog.pieces) account.owned.insert(piece.code);
  account.save_area[kSpeed] = "快速";
  return account;
}

}  // namespace

SaveArea default_save_area(int slot) {
  // The values are positional and follow SaveAreaRow, so a change of order there needs the same
  // change here. Slots count from 0 but names from 1: slot 4 gives "存档5". Both name lists must be
  // non-empty for front().
  return {"存档" + std::to_string(slot + 1), "选择武器", "职业选择", "20秒(觉醒占比↑)",
          demo_style_names().front(), demo_creature_names().front(), "X(纯伤害)", "中速",
          "No(没有百变怪)", "材料够升级零件", "", "0", "不加入备选池"};
}

std::vector<DemoAccount> demo_accounts(const Catalog& catalog) {
  return {main_dealer(catalog), second_dealer(catalog), buffer_account(catalog), collector(catalog)};
}

}  // namespace velk::demo
