// The notifier: every message box of the program and of the core goes through
// one object, which shows it to the user. The window program's notifier hands
// each box to the window thread (widget changes made off the window
// thread are handed to it); without a window the boxes go to standard error.
//
// Thread-safe: any thread may call it. message() returns once the user has
// closed the box unless `wait` is Wait::no; the questions always wait for the
// answer.
#pragma once

#include <string>

#include "calc_run.h"  // MessageIcon

namespace velk {

enum class Wait { until_closed, no };

class Notifier {
 public:
  virtual ~Notifier() = default;
  // An information, warning or error box.
  virtual void message(MessageIcon icon, const std::string& title, const std::string& text,
                       Wait wait = Wait::until_closed) = 0;
  // A yes/no question; true for yes.
  virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
  // An OK/cancel question; true for OK.
  virtual bool ask_ok_cancel(const std::string& title, const std::string& text) = 0;
};

// Without a window: "title: text" lines on standard error; questions are
// answered with no (there is nobody to ask).
class StderrNotifier : public Notifier {
 public:
  void message(MessageIcon icon, const std::string& title, const std::string& text,
               Wait wait = Wait::until_closed) override;
  bool ask_yes_no(const std::string& title, const std::string& text) override;
  bool ask_ok_cancel(const std::string& title, const std::string& text) override;
};

// The title of notify_error's box.
inline constexpr const char* title_error_notice = "出错啦";

}  // namespace velk
