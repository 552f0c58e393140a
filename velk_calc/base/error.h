// The one way the library fails: it throws. Failures of the data, the
// configuration, the settings and the work derive from Error (itself a
// std::runtime_error, so a caller that catches std::runtime_error or
// std::exception still catches them). A call that breaks its own contract (an
// argument out of its range, a list of the wrong length) throws the standard
// exception that says so (std::invalid_argument, std::out_of_range,
// std::logic_error); a failed operating-system call throws std::system_error.
//
// Nothing in the library ends the process. A loader whose failure must end the
// program throws a StartupError with the message to show and the exit status;
// the program shows the message and ends with that status.
#pragma once

#include <stdexcept>
#include <string>

namespace velk {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A data file (workbook, game data, save workbook) that can't be read or holds a
// value that can't be used.
class DataFileError : public Error {
 public:
  using Error::Error;
};

// A failure of the worker processes: a closed channel, a lost worker, a work
// item that can't be read.
class WorkError : public Error {
 public:
  using Error::Error;
};

// A failure at start-up (or reload) that the program reports and then ends with
// exit_status().
class StartupError : public Error {
 public:
  StartupError(const std::string& message, int exit_status)
      : Error(message), exit_status_(exit_status) {}
  int exit_status() const noexcept { return exit_status_; }

 private:
  int exit_status_;
};

// "config.toml" can't be read or holds an unusable value.
class ConfigError : public StartupError {
 public:
  using StartupError::StartupError;
};

// A settings file can't be read or fails its checks.
class SettingsError : public StartupError {
 public:
  using StartupError::StartupError;
};

}  // namespace velk
