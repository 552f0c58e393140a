// The window program's notifier: shows every message box of the program and
// the core on the window thread. Called on the window thread it shows the box
// at once (modal); from another thread it hands the box to the window thread
// and, unless told not to wait, blocks until the user has closed it (the
// questions always block for the answer). In a non-interactive run
// (`orlimar --quit-when-loaded`, used by scripts and tests) boxes are written to
// standard error and questions answered with no.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "orlimar/notifier.h"

namespace velk {

class GuiNotifier : public QObject, public Notifier {
  Q_OBJECT

 public:
  // Must be created on the window thread.
  explicit GuiNotifier(bool interactive = true);

  // The window that owns the boxes (the main window once it exists).
  void set_owner(QWidget* owner) { owner_ = owner; }

  void message(MessageIcon icon, const std::string& title, const std::string& text,
               Wait wait = Wait::until_closed) override;
  bool ask_yes_no(const std::string& title, const std::string& text) override;
  bool ask_ok_cancel(const std::string& title, const std::string& text) override;
  // A box without an owner window (the export's information box), shown on
  // the window thread without blocking the caller or the window thread.
  void message_without_owner(MessageIcon icon, const std::string& title, const std::string& text);

 private:
  bool on_window_thread() const;
  void show_box(MessageIcon icon, const QString& title, const QString& text);
  bool ask(const QString& title, const QString& text, bool yes_no);

  bool interactive_;
  QPointer<QWidget> owner_;
  StderrNotifier fallback_;
};

// Shows the export's information boxes through `notifier` (without an owner,
// on the window thread) while it lives; set_export_info_hook({}) ends it.
void route_export_boxes_to(std::weak_ptr<GuiNotifier> notifier);

}  // namespace velk
