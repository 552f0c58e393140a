// Runs a piece of code in a forked child under limits of memory and CPU time, so
// that a test shows "within a second and N MB" without measuring wall-clock
// time on a loaded machine. The child returns the code's verdict as its exit
// status; a child killed for its CPU time or ended by a failed allocation
// counts as failing.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace velk::testing {

struct ChildLimits {
  rlim_t data_bytes = 100u << 20;  // heap and private mappings (RLIMIT_DATA)
  rlim_t cpu_seconds = 1;          // SIGXCPU past it (RLIMIT_CPU)
};

// True when `body` returned true within the limits.
inline bool passes_within(const std::function<bool()>& body, ChildLimits limits = {}) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const rlimit data{limits.data_bytes, limits.data_bytes};
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    setrlimit(RLIMIT_DATA, &data);
    setrlimit(RLIMIT_CPU, &cpu);
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "limited child: %s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  if (WIFSIGNALED(status)) std::fprintf(stderr, "limited child: signal %d\n", WTERMSIG(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velk::testing
