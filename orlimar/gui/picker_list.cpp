/*
 * Fills a scrolling frame with one check box per value and keeps a map from value to box, through
 * which ticks are set and read. A user's click goes out as pressed_value(), while ticks set from
 * code come in through set_ticked(). The list starts hidden, with its height fitted to its
 * content.
 */
#include "orlimar/gui/picker_list.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace velk {

PickerList::PickerList(QWidget* window, const std::vector<std::string>& values) : QFrame(window), values_(values) {
  setObjectName(QStringLiteral("picker_list"));
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);
  auto* interior = new QWidget(scroll);
  auto* column = new QVBoxLayout(interior);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(0);
  for (const std::string& value : values_) {
    auto* button = new QCheckBox(QString::fromStdString(value), interior);
    button->setFocusPolicy(Qt::NoFocus);
    column->addWidget(button);
    buttons_[value] = button;
    const QString text = QString::fromStdString(value);
    // clicked fires for a user's click but not for setChecked(), so set_ticked() can run inside a
    // pressed_value handler without a loop.
    connect(button, &QCheckBox::clicked, this, [this, text] { emit pressed_value(text); });
  }
  column->addStretch(1);
  scroll->setWidget(interior);
  outer->addWidget(scroll);
  const int content = interior->sizeHint().height() + 4;
  // The height is held between 24 and 265: a content of 100 gives 100, a content of 400 gives 265
  // and scrolls.
  resize(width(), std::min(default_height, std::max(content, 24)));
  hide();
}

void PickerList::set_ticked(const std::string& value, bool ticked) {
  auto it = buttons_.find(value);
  if (it != buttons_.end()) it->second->setChecked(ticked);
}

bool PickerList::is_ticked(const std::string& value) const {
  auto it = buttons_.find(value);
  return it != buttons_.end() && it->second->isChecked();
}

QCheckBox* PickerList::check_button(const std::string& value) const {
  auto it = buttons_.find(value);
  return it == buttons_.end() ? nullptr : it->second;
}

}  // namespace velk
