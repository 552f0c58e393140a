// The equipment grid: builds
// the blocks of a layout into a window (set blocks, single blocks, nested
// blocks with their windows), keeps the registries of piece buttons, set
// buttons and nested windows, and shows the pictures that the tick-state model
// asks for (GridView). Registries hold guarded pointers: the button of a
// closed nested window reads as dead, and showing on it reports a failure that
// the model logs and ignores.
//
// Window thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <unordered_map>

#include "config.h"
#include "equipment.h"
#include "orlimar/model/grid_model.h"

#include "orlimar/gui/nested_window.h"
#include "orlimar/gui/picture_button.h"

namespace velk {

class AnimationTicker;
class PictureStore;
class Tooltips;

class EquipmentGrid : public QObject, public GridView {
  Q_OBJECT

 public:
  EquipmentGrid(QWidget* main_window, const PictureStore& pictures, GridModel& model, Tooltips& tooltips,
                AnimationTicker& ticker, const EquipNameMap& names, QColor background);

  // create_ui_layout: builds `layout`'s blocks into `window`. Returns the type
  // of an unsupported block (building stops there); nullopt when all were built.
  std::optional<std::string> build(QWidget* window, const LayoutConfig& layout, bool startup);
  // open_nested_block: (re)creates the block's window and builds its layout.
  std::optional<std::string> open_nested_block(const EquipBlockInfoConfig& block, bool startup);

  PictureButton* piece_button(const std::string& code) const;
  PictureButton* set_button(const std::string& set_index) const;
  PictureButton* nested_opener(const std::string& name) const;
  NestedWindow* nested_window(const std::string& name) const;
  // Whether a piece button was ever registered for the code (alive or not).
  bool has_piece_button(const std::string& code) const { return pieces_.count(code) != 0; }
  std::size_t piece_button_count() const { return pieces_.size(); }

  // GridView
  std::string show_piece(const std::string& code, bool ticked) override;
  std::string show_set(const std::string& set_index, bool complete) override;

 private:
  PictureButton* make_piece(QWidget* window, const std::string& code, const std::string& set_index, int x, int y,
                            bool animate);
  PictureButton* make_set_button(QWidget* window, const std::string& set_index, int x, int y);

  QWidget* main_window_;
  const PictureStore& pictures_;
  GridModel& model_;
  Tooltips& tooltips_;
  AnimationTicker& ticker_;
  const EquipNameMap& names_;
  QColor background_;
  std::unordered_map<std::string, QPointer<PictureButton>> pieces_;
  std::unordered_map<std::string, QPointer<PictureButton>> sets_;
  std::unordered_map<std::string, QPointer<PictureButton>> openers_;
  std::unordered_map<std::string, QPointer<NestedWindow>> nested_;
};

}  // namespace velk
