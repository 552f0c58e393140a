/*
 * Runs the update check on its own thread and bridges its callbacks to the window program.
 * Questions and messages go straight to the notifier from that thread, while opening a link is
 * posted to the application's event loop. The closure owns the options, the notifier reference and
 * the link handler, so the caller's copies may go away while the check runs.
 */
#include "orlimar/gui/update_task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "common.h"
#include "config.h"
#include "orlimar/notifier.h"
#include "version.h"

namespace velk {

UpdateCheckOptions update_check_options() {
  // Holding the pointer makes both settings come from the same configuration object.
  const std::shared_ptr<const Config> cfg = config();
  UpdateCheckOptions options;
  options.enabled = cfg->check_update_on_start;
  options.readme_page = cfg->readme_page;
  options.current_version = std::string(now_version);
  return options;
}

std::thread start_update_check(UpdateCheckOptions options, std::shared_ptr<Notifier> notifier, QObject* window,
                               std::function<void(const std::string& url)> open_link) {
  QPointer<QObject> target(window);
  return std::thread([options = std::move(options), notifier = std::move(notifier), target,
                      open_link = std::move(open_link)] {
    UpdateCheckUi ui;
    ui.ask = [&](const std::string& title, const std::string& text) { return notifier->ask_yes_no(title, text); };
    ui.inform = [&](const std::string& title, const std::string& text) {
      notifier->message(MessageIcon::information, title, text);
    };
    ui.open_url = [&](const std::string& url) {
      // Checked on the window thread: a closed window opens nothing.
      QCoreApplication* application = QCoreApplication::instance();
      if (!application) return;
      // Posted to the application object because the window may already be gone; `target` is then
      // null and the link is dropped.
      QMetaObject::invokeMethod(
          application, [target, open_link, url] {
            if (target) open_link(url);
          },
          Qt::QueuedConnection);
    };
    check_update_on_start(options, ui);
  });
}

}  // namespace velk
