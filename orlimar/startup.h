// Start-up of the calculator in its two roles: the main process (windows,
// data files, calculation) and worker processes started with "--worker N".
// Runs on the program's main thread; every step reports its own failures and
// run_startup() returns the process exit status.
#pragma once

#include <string>

namespace velk {

struct LaunchOptions {
  bool print_version = false;
  int worker_number = 0;  // 0: main role; 1..N: worker role "worker#N"
};

struct ParsedLaunch {
  LaunchOptions options;
  std::string error;  // non-empty when the command line is unusable
};

// Recognises "--version" and "--worker N" (N >= 1); other arguments are left
// for the window toolkit.
ParsedLaunch parse_launch_options(int argc, char** argv);

// "MainProcess" or "worker#N".
std::string process_name_for(const LaunchOptions& options);

// Runs the start-up sequence of the chosen role and then the role itself.
// Returns the exit status (-1 when the "logs" directory cannot be created).
int run_startup(const LaunchOptions& options);

}  // namespace velk
