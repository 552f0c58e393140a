/*
 * Starts programs in two ways and reaps them. A tied child is forked by hand, because the death
 * signal and the parent check must run between fork and exec; an independent one goes through
 * posix_spawn, whose actions and attributes describe its directory, descriptors, session and
 * signals. The caller reaps a tied child, while a background thread reaps an independent one.
 */
#include "process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

namespace velk {

pid_t spawn_child(const SpawnRequest& request) {
  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    // The order matters: a parent that ended before prctl sends no signal, but the changed parent
    // pid then reveals it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    sigset_t none;
    // A signal mask survives both fork and exec, so signals blocked in the calling thread would
    // stay blocked in the new program.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : request.inherit_fds) {
      if (fcntl(fd, F_SETFD, 0) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

pid_t spawn_detached(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& working_dir) {
  namespace fs = std::filesystem;
  // Resolved against the caller's directory, since the child changes its own before the program is
  // started. The search path is not consulted.
  const std::string program = fs::absolute(executable).string();
  const std::string directory = fs::absolute(working_dir).string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // These calls return an error number instead of setting errno; after the first failure the
  // remaining steps are skipped, and cleanup still runs before the throw.
  int error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // The dispositions of these two signals can't be changed, so they are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (error == 0) {
    // Without these flags the mask and default set stored above would be ignored.
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + program);

  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::string current_executable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  // Only an interrupted wait is repeated; any other failure, such as no such child, ends the loop.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace velk
