/*
 * Builds display names from the digits of a code: the set part picks the set name, and piece and
 * bonus names are put together around it. Nothing is stored or random, so a code gets the same
 * name wherever it is used. Slots without an entry make the lookups throw.
 */
#include "tools/demo/names.h"

#include <array>
#include <map>
#include <stdexcept>
#include <string_view>

#include "equipment.h"

namespace velk::demo {

namespace {

// Set names are adjective x noun, indexed by code modulo two coprime sizes,
// which keeps them unique for every code below 8 x 9 = 72.
constexpr std::array<std::string_view, 8> kAdjectives = {"星辉", "霜烬", "赤霄", "青岚", "玄曜", "流云", "苍澜", "鸣沙"};
constexpr std::array<std::string_view, 9> kNouns = {"守望", "誓约", "远征", "回响", "秘典", "潮汐", "烽火", "微光", "长歌"};
constexpr std::array<std::string_view, 10> kVariants = {"初", "承", "转", "合", "终", "启", "衡", "渊", "曦", "寂"};

const std::map<std::string, std::string, std::less<>> kSpecialSetNames = {
    {"36", "传说·古誓"}, {"37", "普雷·焰心"}, {"38", "普雷·雷鸣"},
    {"39", "奇思工坊"}, {"40", "远古秘藏"}};

}  // namespace

// The special table wins over the word lists. Set 10 is not in it, so it takes adjective 10 % 8 =
// 2 and noun 10 % 9 = 1: "赤霄誓约".
std::string set_name(int set_code) {
  char code[3];
  std::snprintf(code, sizeof code, "%02d", set_code);
  if (auto it = kSpecialSetNames.find(code); it != kSpecialSetNames.end()) return it->second;
  return std::string(kAdjectives[set_code % kAdjectives.size()]) + std::string(kNouns[set_code % kNouns.size()]);
}

std::string piece_name(const std::string& code) {
  std::string name = set_name(std::stoi(get_set_name(code)));
  // For "21390340" the digits "034" give 34 % 10 = 4, the word "终". With ten words, just the last
  // of the three digits decides.
  if (code.size() == 8) name += "·" + std::string(kVariants[std::stoi(code.substr(4, 3)) % kVariants.size()]);
  name += slot_index_to_realname().at(get_slot_index(code));
  return is_god(code) ? "神话·" + name : name;
}

// Skips the leading digit, reads two digits as the set and puts the rest in brackets as the step.
std::string set_bonus_name(const std::string& bonus_code) {
  return set_name(std::stoi(bonus_code.substr(1, 2))) + "[" + bonus_code.substr(3) + "]";
}

std::string slot_glyph(const std::string& slot_code) {
  static const std::map<std::string, std::string, std::less<>> glyphs = {
      {"11", "衣"}, {"12", "裤"}, {"13", "肩"}, {"14", "腰"}, {"15", "鞋"}, {"21", "镯"},
      {"22", "链"}, {"23", "戒"}, {"31", "辅"}, {"32", "石"}, {"33", "耳"}};
  return glyphs.at(slot_code);
}

}  // namespace velk::demo
