/*
 * An entry whose own text is the stored selection, paired with a tick list that is a separate
 * widget on the top-level window. A press in the list rewrites the text, while set() rewrites both
 * text and ticks from the given values; both paths end in the change handler. An event filter on
 * the whole application decides when the list opens and closes.
 */
#include "orlimar/gui/combo_picker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "orlimar/gui/picker_list.h"
#include "orlimar/model/picker_selection.h"

namespace velk {

Combopicker::Combopicker(QWidget* parent, const std::vector<std::string>& values, int width_chars)
    : QLineEdit(parent), values_(values) {
  setReadOnly(true);
  setCursor(Qt::ArrowCursor);
  setFixedWidth(fontMetrics().averageCharWidth() * width_chars + 8);
  make_picker();
  qApp->installEventFilter(this);
}

Combopicker::~Combopicker() {
  if (qApp) qApp->removeEventFilter(this);
  // The list is made on window(), not on this entry, so it does not go with the entry. The guarded
  // pointer is null if the window destroyed it first.
  if (picker_) delete picker_.data();
}

std::string Combopicker::current_value() const { return text().toStdString(); }

std::vector<std::string> Combopicker::get_selected_entrys() const { return split_selection(current_value()); }

void Combopicker::make_picker() {
  picker_ = new PickerList(window(), values_);
  connect(picker_, &PickerList::pressed_value, this, &Combopicker::on_pressed);
}

void Combopicker::set(const std::vector<std::string>* values) {
  // Everything is cleared first, so when set_selection asks for no handler run the entry is left
  // empty and unticked.
  for (const std::string& value : values_) picker_->set_ticked(value, false);
  setText(QString());
  const PickerSetResult result = set_selection(values_, values);
  if (!result.run_change_handler) return;
  for (const std::string& value : result.ticked) picker_->set_ticked(value, true);
  setText(QString::fromStdString(result.text));
  changed();
}

void Combopicker::set_values(const std::vector<std::string>& values) {
  const bool was_shown = shown_;
  delete picker_.data();
  values_ = values;
  make_picker();
  setText(QString());
  // Reset before show_picker, which returns at once while shown_ is true.
  shown_ = false;
  if (was_shown) show_picker();
}

void Combopicker::on_pressed(const QString& value) {
  const std::string next = toggle_selection(current_value(), value.toStdString());
  setText(QString::fromStdString(next));
  changed();
}

void Combopicker::changed() {
  if (on_change) on_change();
}

void Combopicker::show_picker() {
  if (shown_ || !picker_) return;
  // The list is placed in the window's coordinates, so the entry's lower left corner is mapped
  // there first.
  const QPoint below = mapTo(window(), QPoint(0, height()));
  picker_->setGeometry(below.x(), below.y(), width(), picker_->height());
  picker_->raise();
  picker_->show();
  shown_ = true;
}

void Combopicker::hide_picker() {
  if (!shown_) return;
  if (picker_) picker_->hide();
  shown_ = false;
}

bool Combopicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this) {
      show_picker();
    } else if (shown_ && !(picker_ && (widget == picker_ || picker_->isAncestorOf(widget)))) {
      hide_picker();
    }
  }
  // The press is only observed, not consumed, so the widget under the mouse still gets it.
  return QLineEdit::eventFilter(watched, event);
}

void Combopicker::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide_picker();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace velk
