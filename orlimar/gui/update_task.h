// The update check as a background task of the window: check_update_on_start()
// on a thread of its own, started once after the window is shown. Its question
// and boxes go through the program's notifier (shown on the window thread
// while the task waits for them); the download address goes to `open_link`
// on the window thread. The window never waits for the task: a slow or failed
// download only holds that thread, within the HTTP limits.
//
// Threads: call start_update_check() on the window thread. The task holds the
// notifier it was started with; `open_link` runs on the window thread and only
// while `window` exists.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "update_check.h"

namespace velk {

class Notifier;

// The options of the running configuration: check_update_on_start, readme_page
// and the running version.
UpdateCheckOptions update_check_options();

// Starts the task; returns its thread, which the caller detaches or joins.
std::thread start_update_check(UpdateCheckOptions options, std::shared_ptr<Notifier> notifier, QObject* window,
                               std::function<void(const std::string& url)> open_link);

}  // namespace velk
