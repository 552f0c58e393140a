/*
 * Writes messages to stderr and answers questions itself, without waiting for input.
 */
#include "orlimar/notifier.h"

#include <iostream>
#include <mutex>

namespace velk {
namespace {
// One mutex for all StderrNotifier objects, so messages from several threads don't mix.
std::mutex& stderr_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

void StderrNotifier::message(MessageIcon, const std::string& title, const std::string& text, Wait) {
  std::lock_guard lock(stderr_mutex());
  std::cerr << title << ": " << text << "\n" << std::flush;
}

bool StderrNotifier::ask_yes_no(const std::string& title, const std::string& text) {
  // message() takes the lock, so it must not be held here. The added "(no)" records the answer
  // given.
  message(MessageIcon::information, title, text + " (no)");
  return false;
}

bool StderrNotifier::ask_ok_cancel(const std::string& title, const std::string& text) {
  message(MessageIcon::information, title, text + " (cancel)");
  return false;
}

}  // namespace velk
