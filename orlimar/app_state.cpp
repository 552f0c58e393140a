/*
 * Keeps the save names, two slot indexes and the notifier behind one mutex, which each access
 * takes only for a single read or write. Names are returned as copies, so callers hold snapshots.
 * Two calls in a row are not atomic together: the list may change between save_count() and
 * save_name().
 */
#include "orlimar/app_state.h"

#include "common.h"

namespace velk {

AppState::AppState() : notifier_(std::make_shared<StderrNotifier>()) {}

std::vector<std::string> AppState::save_names() const {
  std::lock_guard lock(mutex_);
  return save_names_;
}

void AppState::set_save_names(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  save_names_ = std::move(names);
}

std::string AppState::save_name(int slot) const {
  std::lock_guard lock(mutex_);
  // Checked under the same lock as the read. With three names, slots 0 to 2 are valid, while -1
  // and 3 give an empty string.
  if (slot < 0 || slot >= static_cast<int>(save_names_.size())) return {};
  return save_names_[slot];
}

int AppState::save_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(save_names_.size());
}

bool AppState::rename_slot(int slot, std::string name) {
  std::lock_guard lock(mutex_);
  if (slot < 0 || slot >= static_cast<int>(save_names_.size())) return false;
  save_names_[slot] = std::move(name);
  return true;
}

int AppState::current_save_index() const {
  std::lock_guard lock(mutex_);
  return current_save_index_;
}

void AppState::set_current_save_index(int slot) {
  std::lock_guard lock(mutex_);
  current_save_index_ = slot;
}

int AppState::last_load_or_save_index() const {
  std::lock_guard lock(mutex_);
  return last_load_or_save_index_;
}

void AppState::set_last_load_or_save_index(int slot) {
  std::lock_guard lock(mutex_);
  last_load_or_save_index_ = slot;
}

// The reference does not keep the notifier alive; hold notifier_ptr() where set_notifier() may run
// meanwhile.
Notifier& AppState::notifier() const { return *notifier_ptr(); }

std::shared_ptr<Notifier> AppState::notifier_ptr() const {
  std::lock_guard lock(mutex_);
  return notifier_;
}

void AppState::set_notifier(std::shared_ptr<Notifier> notifier) {
  {
    std::lock_guard lock(mutex_);
    notifier_ = notifier;
  }
  // Registered after the lock is released. The lambda holds its own shared_ptr, so the notifier
  // lives as long as the hook does.
  set_error_box_hook([notifier](const std::string& title, const std::string& message) {
    notifier->message(MessageIcon::warning, title, message);
  });
}

}  // namespace velk
