// The application state of one calculator process: the save-slot state that the
// main window, the calculation thread and the headless modes share (save names,
// the slot chosen in the save-slot box, the slot last loaded or saved) and the
// notifier that carries message boxes to the user.
//
// Owned by the program (start-up creates it with the main process and it lives
// until the program ends); nothing of it is a global of the core. Every member
// function is thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orlimar/notifier.h"

namespace velk {

class AppState {
 public:
  AppState();

  // save_name_list, in slot order.
  std::vector<std::string> save_names() const;
  void set_save_names(std::vector<std::string> names);
  // The name of `slot`; empty when there is no such slot.
  std::string save_name(int slot) const;
  int save_count() const;
  // Sets the name of one slot (rename); false when there is no such slot.
  bool rename_slot(int slot, std::string name);

  // current_save_name_index: the slot chosen in the save-slot box.
  int current_save_index() const;
  void set_current_save_index(int slot);

  // g_save_name_index_on_last_load_or_save: 0 at start.
  int last_load_or_save_index() const;
  void set_last_load_or_save_index(int slot);

  // The one notifier of the process (standard error until the window role
  // installs its own). Never null.
  Notifier& notifier() const;
  std::shared_ptr<Notifier> notifier_ptr() const;
  // Installs `notifier` and routes the core's error boxes (notify_error) to it.
  void set_notifier(std::shared_ptr<Notifier> notifier);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> save_names_;
  int current_save_index_ = 0;
  int last_load_or_save_index_ = 0;
  std::shared_ptr<Notifier> notifier_;
};

}  // namespace velk
