// Starting child processes of a program, without a shell.
//
// The child gets SIGKILL as soon as the *thread* that started it ends (Linux
// parent-death signal, set before exec), and it checks right after the fork
// that the parent is still alive, so it can never outlive the starter. Call
// spawn_child only from a thread that lives as long as the child should.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velk {

struct SpawnRequest {
  std::string executable;              // absolute path, run with execv
  std::vector<std::string> arguments;  // argv[1..]; argv[0] is the executable
  std::vector<int> inherit_fds;        // close-on-exec is cleared for these in the child
};

// Returns the child's pid. Throws std::system_error when fork fails. A failing
// exec shows up as the child ending at once with status 127.
pid_t spawn_child(const SpawnRequest& request);

// Starts a program that lives on its own: posix_spawn (no shell) of
// `executable` with `arguments` in `working_dir`, in a new session, with the
// default signal mask and dispositions and no descriptor beyond 0-2. Nothing
// ties it to the starter, so it outlives it. A detached thread waits for it
// and drops its exit status (no zombie); the call itself never waits.
// Returns the pid. Throws std::system_error when it can't be started (a
// missing or non-executable file included).
pid_t spawn_detached(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& working_dir);

// Path of the running executable (/proc/self/exe resolved).
std::string current_executable();

// Sends SIGKILL (unless already reaped) and waits for the child to end.
void kill_and_reap(pid_t pid);

}  // namespace velk
