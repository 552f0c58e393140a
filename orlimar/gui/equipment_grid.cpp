/*
 * Turns a layout description into picture buttons, for the main window and, by recursion, for its
 * nested windows. Each button is registered under its code, set index or block name, and a rebuilt
 * one replaces the old entry. Clicks on pieces and sets go to the model and change no picture
 * here; show_piece and show_set swap the pictures when they are called. Closing a nested window
 * destroys its buttons while their entries stay, so each lookup has to tell an unknown key from a
 * dead button.
 */
#include "orlimar/gui/equipment_grid.h"

#include <fmt/format.h>

#include "common.h"
#include "equip_layout.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/nested_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/tooltips.h"

namespace velk {
namespace {
std::string two_digits(int n) { return fmt::format("{:02d}", n); }
}  // namespace

EquipmentGrid::EquipmentGrid(QWidget* main_window, const PictureStore& pictures, GridModel& model,
                             Tooltips& tooltips, AnimationTicker& ticker, const EquipNameMap& names,
                             QColor background)
    : QObject(main_window),
      main_window_(main_window),
      pictures_(pictures),
      model_(model),
      tooltips_(tooltips),
      ticker_(ticker),
      names_(names),
      background_(background) {}

// A missing picture is only logged: the button is still placed, connected and registered. The
// handler captures its own copy of set_index, as the reference ends with this call, and reads the
// batch flags at each click, so a changed configuration takes effect at once.
PictureButton* EquipmentGrid::make_set_button(QWidget* window, const std::string& set_index, int x, int y) {
  auto* button = new PictureButton(window, background_);
  button->setObjectName(QString::fromStdString("set_" + set_index));
  if (const Picture* picture = pictures_.set_incomplete(set_index)) {
    button->set_picture(*picture);
  } else {
    LOG_ERROR("no set picture for set index {}", set_index);
  }
  button->move(x, y);
  button->show();
  connect(button, &PictureButton::clicked, this,
          [this, set_index] { model_.click_set(set_index, batch_flags_of(*config())); });
  sets_[set_index] = button;
  return button;
}

PictureButton* EquipmentGrid::make_piece(QWidget* window, const std::string& code, const std::string& set_index,
                                         int x, int y, bool animate) {
  // The model has to know the piece before its state is asked for below to choose the first
  // picture.
  model_.add_piece(code, set_index);
  auto* button = new PictureButton(window, background_);
  button->setObjectName(QString::fromStdString("piece_" + code));
  button->set_code(code);
  const Picture* picture = model_.state(code) == 1 ? pictures_.ticked(code) : pictures_.unticked(code);
  if (picture) {
    button->set_picture(*picture);
  } else {
    LOG_ERROR("no picture for equipment {}", code);
  }
  button->move(x, y);
  button->show();
  connect(button, &PictureButton::clicked, this, [this, code] { model_.click_equipment(code); });
  const Picture* ticked = pictures_.ticked(code);
  // The ticked picture decides, whatever the piece shows now: an unticked piece with a GIF is
  // handed to the ticker as well.
  if (animate && ticked && ticked->is_gif()) ticker_.add(button);
  auto name = names_.find(code);
  if (name != names_.end()) {
    tooltips_.bind_tip(button, QString::fromStdString(name->second), x, y, 28, -28);
  } else {
    LOG_ERROR("no name for equipment {}", code);
  }
  pieces_[code] = button;
  return button;
}

// Returns the type of the first block it cannot build, or nullopt when all went in. Blocks placed
// before the unsupported one stay in the window.
std::optional<std::string> EquipmentGrid::build(QWidget* window, const LayoutConfig& layout, bool startup) {
  for (const EquipBlockInfoConfig& block : layout.equip_block_infos) {
    if (block.type == block_type_set) {
      for (int c = block.set_code_start; c <= block.set_code_end; ++c) {
        // For c = 5 the set index is "105". With a first code of 3, a top of 10 and rows 30 high,
        // its row starts at 10 + 30 * 2 = 70.
        const std::string set_index = "1" + two_digits(c);
        const int y = block.topleft_y + block.set_equip_icon_height * (c - block.set_code_start);
        make_set_button(window, set_index, block.topleft_x, y);
        for (std::size_t k = 0; k < block.slot_orders.size(); ++k) {
          const SlotOrder& column = block.slot_orders[k];
          // Slot, set code and god are joined in that order: slot 2, c = 5 and god 1 give "02051".
          // With a left edge of 100, a set icon 40 wide and pieces 30 wide, column k = 2 lands at
          // x = 100 + 40 + 60 = 200.
          const std::string code = two_digits(column.slot) + two_digits(c) + std::to_string(column.god);
          const int x = block.topleft_x + block.set_icon_width + block.equip_icon_width * static_cast<int>(k);
          make_piece(window, code, set_index, x, y, true);
        }
        // Comes after the loop, so that the set is checked with all the pieces of its row in the
        // model.
        model_.check_set(set_index);
      }
    } else if (block.type == block_type_single) {
      const std::string& set_index = block.set_index;
      // A width of 0 means the block has no set button; the pieces then begin at the block's own
      // left edge.
      if (block.set_icon_width != 0) make_set_button(window, set_index, block.topleft_x, block.topleft_y);
      for (std::size_t k = 0; k < block.equips.size(); ++k) {
        const std::string code = std::to_string(block.equips[k]);
        const int x = block.topleft_x + block.set_icon_width + block.equip_icon_width * static_cast<int>(k);
        // The pieces of a single block are not handed to the ticker, even when their ticked
        // picture is a GIF.
        make_piece(window, code, set_index, x, block.topleft_y, false);
      }
      model_.check_set(set_index);
    } else if (block.type == block_type_nested) {
      auto* opener = new PictureButton(window, background_);
      opener->setObjectName(QString::fromStdString("nested_" + block.name));
      if (const Picture* picture = pictures_.set_incomplete(block.set_index)) opener->set_picture(*picture);
      opener->move(block.topleft_x, block.topleft_y);
      opener->show();
      // The click can come long after this loop, so the handler owns a copy of the block instead
      // of a reference into the layout.
      const EquipBlockInfoConfig copy = block;
      connect(opener, &PictureButton::clicked, this, [this, copy] { open_nested_block(copy, false); });
      openers_[block.name] = opener;
      // The nested window is built right away even if it stays hidden, so its pieces are in the
      // model and the maps from the start.
      if (auto unsupported = open_nested_block(block, startup)) return unsupported;
    } else {
      return block.type;
    }
  }
  return std::nullopt;
}

std::optional<std::string> EquipmentGrid::open_nested_block(const EquipBlockInfoConfig& block, bool startup) {
  auto registered = nested_.find(block.name);
  // The previous window is deleted before its successor is built, so a name has at most one
  // window; its buttons go with it and the build below registers new ones.
  if (registered != nested_.end() && registered->second) delete registered->second.data();
  auto* window = new NestedWindow(main_window_, block.nested_block, background_);
  window->setObjectName(QString::fromStdString("nested_window_" + block.name));
  nested_[block.name] = window;
  // Passes false for startup, so show_on_startup counts only for blocks of the outermost layout; a
  // block nested deeper is shown as soon as it is built.
  auto unsupported = build(window, block.nested_block, false);
  // The window stays hidden in one case only: at startup with show_on_startup off. A click on the
  // opener passes startup as false and so shows it.
  if (!(startup && !block.show_on_startup)) {
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
  }
  return unsupported;
}

// Null has two meanings here: the code was not built, or its button has been destroyed with its
// window.
PictureButton* EquipmentGrid::piece_button(const std::string& code) const {
  auto it = pieces_.find(code);
  return it == pieces_.end() ? nullptr : it->second.data();
}

PictureButton* EquipmentGrid::set_button(const std::string& set_index) const {
  auto it = sets_.find(set_index);
  return it == sets_.end() ? nullptr : it->second.data();
}

PictureButton* EquipmentGrid::nested_opener(const std::string& name) const {
  auto it = openers_.find(name);
  return it == openers_.end() ? nullptr : it->second.data();
}

NestedWindow* EquipmentGrid::nested_window(const std::string& name) const {
  auto it = nested_.find(name);
  return it == nested_.end() ? nullptr : it->second.data();
}

// An empty result means the picture was set or the code has no button at all; any other text says
// why nothing changed.
std::string EquipmentGrid::show_piece(const std::string& code, bool ticked) {
  auto it = pieces_.find(code);
  if (it == pieces_.end()) return {};  // a code without a button (loaded from a save)
  PictureButton* button = it->second.data();
  if (!button) return fmt::format("show_piece({}): the button's window was closed", code);
  const Picture* picture = ticked ? pictures_.ticked(code) : pictures_.unticked(code);
  if (!picture) return fmt::format("show_piece({}): no picture", code);
  button->set_picture(*picture);
  return {};
}

std::string EquipmentGrid::show_set(const std::string& set_index, bool complete) {
  auto it = sets_.find(set_index);
  if (it == sets_.end()) return {};  // no set button (a single block without set picture)
  PictureButton* button = it->second.data();
  // Unlike a set without a button, which is normal, a destroyed button is reported to the caller.
  if (!button) return fmt::format("show_set({}): the button's window was closed", set_index);
  const Picture* picture = complete ? pictures_.set_complete(set_index) : pictures_.set_incomplete(set_index);
  if (!picture) return fmt::format("show_set({}): no picture", set_index);
  button->set_picture(*picture);
  return {};
}

}  // namespace velk
