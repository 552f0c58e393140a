/*
 * Sends a request for a box down one of three paths: to the fallback in a non-interactive run,
 * straight to a modal box when the caller is already on this object's thread, or into a lambda
 * that invokeMethod delivers to that thread. Texts become QString before the thread hop, so a
 * queued lambda owns its text after the caller has returned.
 */
#include "orlimar/gui/gui_notifier.h"

#include <QMessageBox>
#include <QThread>

#include "export.h"

namespace velk {

GuiNotifier::GuiNotifier(bool interactive) : interactive_(interactive) {}

// This test has to come before any blocking hand-over: a BlockingQueuedConnection aimed at the
// caller's own thread would deadlock.
bool GuiNotifier::on_window_thread() const { return QThread::currentThread() == thread(); }

void GuiNotifier::show_box(MessageIcon icon, const QString& title, const QString& text) {
  // owner_ is a guarded pointer, so if the owner has been destroyed the box opens with no parent.
  QMessageBox box(icon == MessageIcon::information ? QMessageBox::Information
                  : icon == MessageIcon::warning  ? QMessageBox::Warning
                                                  : QMessageBox::Critical,
                  title, text, QMessageBox::Ok, owner_.data());
  box.exec();
}

bool GuiNotifier::ask(const QString& title, const QString& text, bool yes_no) {
  const QMessageBox::StandardButtons buttons =
      yes_no ? (QMessageBox::Yes | QMessageBox::No) : (QMessageBox::Ok | QMessageBox::Cancel);
  QMessageBox box(QMessageBox::Question, title, text, buttons, owner_.data());
  const int answer = box.exec();
  // Escape or the close button counts as No or Cancel and gives false.
  return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

void GuiNotifier::message(MessageIcon icon, const std::string& title, const std::string& text, Wait wait) {
  if (!interactive_) {
    fallback_.message(icon, title, text, wait);
    return;
  }
  const QString qtitle = QString::fromStdString(title);
  const QString qtext = QString::fromStdString(text);
  if (on_window_thread()) {
    show_box(icon, qtitle, qtext);
    return;
  }
  // The lambda captures copies because with Wait::no this method returns before the box is shown.
  QMetaObject::invokeMethod(
      this, [this, icon, qtitle, qtext] { show_box(icon, qtitle, qtext); },
      wait == Wait::no ? Qt::QueuedConnection : Qt::BlockingQueuedConnection);
}

void GuiNotifier::message_without_owner(MessageIcon icon, const std::string& title, const std::string& text) {
  if (!interactive_) {
    fallback_.message(icon, title, text, Wait::no);
    return;
  }
  const QString qtitle = QString::fromStdString(title);
  const QString qtext = QString::fromStdString(text);
  // Queued even when called on the window thread, so the caller never waits. Nothing keeps a
  // pointer to the box: show() returns at once and WA_DeleteOnClose frees it later.
  QMetaObject::invokeMethod(
      this,
      [icon, qtitle, qtext] {
        auto* box = new QMessageBox(icon == MessageIcon::information ? QMessageBox::Information
                                    : icon == MessageIcon::warning  ? QMessageBox::Warning
                                                                    : QMessageBox::Critical,
                                    qtitle, qtext, QMessageBox::Ok, nullptr);
        box->setObjectName(QStringLiteral("unowned_box"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
      },
      Qt::QueuedConnection);
}

bool GuiNotifier::ask_yes_no(const std::string& title, const std::string& text) {
  if (!interactive_) return fallback_.ask_yes_no(title, text);
  const QString qtitle = QString::fromStdString(title);
  const QString qtext = QString::fromStdString(text);
  if (on_window_thread()) return ask(qtitle, qtext, true);
  bool answer = false;
  // Capturing the locals by reference works only because the blocking connection keeps this stack
  // frame alive until the lambda has set answer.
  QMetaObject::invokeMethod(
      this, [&] { answer = ask(qtitle, qtext, true); }, Qt::BlockingQueuedConnection);
  return answer;
}

bool GuiNotifier::ask_ok_cancel(const std::string& title, const std::string& text) {
  if (!interactive_) return fallback_.ask_ok_cancel(title, text);
  const QString qtitle = QString::fromStdString(title);
  const QString qtext = QString::fromStdString(text);
  if (on_window_thread()) return ask(qtitle, qtext, false);
  bool answer = false;
  QMetaObject::invokeMethod(
      this, [&] { answer = ask(qtitle, qtext, false); }, Qt::BlockingQueuedConnection);
  return answer;
}

void route_export_boxes_to(std::weak_ptr<GuiNotifier> notifier) {
  // The hook holds a weak pointer, so it does not keep the notifier alive; once that is gone, the
  // text is dropped silently.
  set_export_info_hook([notifier = std::move(notifier)](const std::string& title, const std::string& text) {
    if (std::shared_ptr<GuiNotifier> boxes = notifier.lock()) {
      boxes->message_without_owner(MessageIcon::information, title, text);
    }
  });
}

}  // namespace velk
