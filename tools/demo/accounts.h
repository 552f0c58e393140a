// The demo save slots: which pieces each account owns and the main-window
// choices stored with it.
//
// Slot 0: a damage dealer with about 60 pieces and two weapons that may borrow
// from slot 1; slot 1: a second damage dealer; slot 2: a buffer; slot 3: an
// account owning every piece. The other slots are empty.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo/catalog.h"

namespace velk::demo {

inline constexpr int kSaveAreaRowCount = 13;
using SaveArea = std::array<std::string, kSaveAreaRowCount>;  // rows 1301 .. 1313

// Keys of the save-area rows, in row order.
inline constexpr std::array<std::string_view, kSaveAreaRowCount> kSaveAreaKeys = {
    "存档名", "武器", "职业选择", "输出时间", "称号选择", "宠物选择", "冷却补正", "选择速度",
    "是否拥有百变怪", "材料够升级的工作服数目", "跨界来源账户列表", "最大跨界数目",
    "是否默认将普雷传说装备加入备选池"};

// Positions in SaveArea.
enum SaveAreaRow { kSaveName = 0, kWeapon, kJob, kFightTime, kTitle, kPet, kCooldown, kSpeed,
                   kShapeshifter, kWorkUniforms, kTransferFrom, kMaxTransfer, kPuleiLegend };

struct DemoAccount {
  int slot = 0;
  std::set<std::string> owned;  // ticked piece codes
  SaveArea save_area;
  bool named = true;  // its name is written to sheet "custom"
};

// The save area of an untouched slot.
SaveArea default_save_area(int slot);

// Slots 0 .. 3.
std::vector<DemoAccount> demo_accounts(const Catalog& catalog);

}  // namespace velk::demo
