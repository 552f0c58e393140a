/*
 * Builds a form from the tables of captions and field specifications, and hands the edited texts
 * to the save function. One index ties the parts together: specification i, value i and fields_[i]
 * belong to the same field, so the order of creation must not change. Saving reads the widgets
 * afresh, reports through the notifier and closes the window only on success, which leaves the
 * user's texts in place after a failure.
 */
#include "orlimar/gui/custom_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "orlimar/notifier.h"

namespace velk {
namespace {

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A field `characters` wide in its own font, as a character-sized entry is.
void set_width_in_characters(QWidget* field, int characters) {
  // With digits 8 pixels wide and a frame width of 1, a field of 10 characters gets 80 + 2 + 6 =
  // 88 pixels as a line edit, and 24 more, 112, as a drop-down.
  const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2 + 6;
  const int extra = qobject_cast<QComboBox*>(field) ? 24 : 0;  // the drop-down arrow
  field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + frame + extra);
}

}  // namespace

CustomWindow::CustomWindow(QWidget* owner, CustomWindowContext context, const CustomValues& values)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), context_(std::move(context)) {
  setObjectName(QStringLiteral("custom_window"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(qtext(custom_window_title));
  const WindowRect& at = context_.geometry;
  setGeometry(at.x, at.y, at.width, at.height);
  // Fixing the size at the configured rectangle is what keeps the user from resizing the window.
  if (!context_.resizable) setFixedSize(at.width, at.height);

  for (const CustomCaption& caption : custom_captions()) {
    auto* label = new QLabel(qtext(caption.text), this);
    if (caption.font == CaptionFont::middle) label->setFont(context_.mid_font);
    if (!caption.color.empty()) label->setStyleSheet(QStringLiteral("color: %1;").arg(qtext(caption.color)));
    label->adjustSize();
    label->move(caption.at.x, caption.at.y);
  }

  const std::vector<CustomFieldSpec>& specs = custom_fields();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const CustomFieldSpec& spec = specs[i];
    auto* label = new QLabel(qtext(spec.label), this);
    label->setFont(context_.guide_font);
    label->adjustSize();
    label->move(spec.label_at.x, spec.label_at.y);
    QWidget* field = nullptr;
    if (spec.kind == CustomFieldKind::drop_down) {
      auto* box = new QComboBox(this);
      box->setEditable(true);
      for (std::string_view choice : spec.choices) box->addItem(qtext(choice));
      // Must come after the choices are added: the first item added to an empty box becomes
      // current and would replace the text. The stored text need not be among the choices.
      box->setEditText(QString::fromStdString(values[i]));  // a stored text goes in unchanged
      field = box;
    } else {
      field = new QLineEdit(QString::fromStdString(values[i]), this);
    }
    field->setObjectName(QStringLiteral("custom_field_%1").arg(i));
    set_width_in_characters(field, spec.width);
    field->move(spec.field_at.x, spec.field_at.y);
    // Appended for both kinds of field, so that values() can read the widgets back by the same
    // index.
    fields_.push_back(field);
  }

  save_button_ = new QPushButton(qtext(custom_save_button), this);
  save_button_->setObjectName(QStringLiteral("custom_save"));
  save_button_->setFont(context_.mid_font);
  save_button_->setStyleSheet(QStringLiteral("background-color: lightyellow;"));
  save_button_->adjustSize();
  save_button_->move(custom_save_button_at.x, custom_save_button_at.y);
  connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
}

CustomValues CustomWindow::values() const {
  CustomValues texts;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (auto* box = qobject_cast<QComboBox*>(fields_[i])) {
      texts[i] = box->currentText().toStdString();
    } else {
      // The constructor makes only these two kinds of widget, so whatever is not a combo box is a
      // line edit and the unchecked cast holds.
      texts[i] = static_cast<QLineEdit*>(fields_[i])->text().toStdString();
    }
  }
  return texts;
}

// The callback turns each report into a message box with the error or the information icon, and it
// uses the notifier without a null test. Closing also deletes the window, because of
// WA_DeleteOnClose, but Qt defers that to the event loop, so returning after close() is sound.
bool CustomWindow::save() {
  Notifier& notifier = *context_.notifier;
  const bool saved = save_custom_settings(context_.target, values(),
                                          [&notifier](bool is_error, const std::string& title, const std::string& text) {
                                            notifier.message(is_error ? MessageIcon::error : MessageIcon::information,
                                                             title, text);
                                          });
  if (saved) close();
  return saved;
}

}  // namespace velk
