// The operating system behind one door: starting and ending worker processes,
// the local socket between two processes, the shared-memory block, waiting on
// several handles at once, and naming a thread. Everything else in the library
// and the programs is standard C++; platform_linux.cpp is the only file that
// calls the system, and a port adds its own implementation of this header.
//
// Handles are small integers: file descriptors on Linux (a Windows
// implementation keeps HANDLE and SOCKET values in them, which fit in 32 bits).
// A handle is not inherited by child processes unless a SpawnRequest names it.
//
// Errors: a failed system call throws std::system_error, except where a
// function says it reports the failure in its result. Every function may be
// called from any thread; one handle is used by one thread at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velk::platform {

using Handle = int;
inline constexpr Handle kNoHandle = -1;
using ProcessId = int;

// ---- Processes ----

struct SpawnRequest {
  std::string executable;              // absolute path, started without a shell
  std::vector<std::string> arguments;  // after the program name
  std::vector<Handle> inherit;         // handles the child receives under the same numbers
};

// Starts a child and returns its process id. The parent-death rule: the child
// is killed as soon as the thread that started it ends, and never outlives it,
// so call this only from a thread that lives as long as the child should. A
// child that cannot run the executable ends at once with status 127.
ProcessId spawn_child(const SpawnRequest& request);

// Starts a program that lives on its own: no shell, `executable` with
// `arguments` in `working_dir`, in a new session, with default signal handling
// and no handle beyond the standard three. Nothing ties it to the starter, so it
// outlives it; its exit status is collected in the background, the call never
// waits. Throws std::system_error when it can't be started (a missing or
// non-executable file included).
ProcessId spawn_detached(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& working_dir);

// Kills the child (unless it already ended) and waits until it is gone.
void kill_and_reap(ProcessId pid);

// Absolute path of the running executable.
std::string current_executable();

// CPU time the calling thread has used, in seconds.
double thread_cpu_seconds();

// Id of the running process.
ProcessId current_process_id();

// True while a process with this id exists (also one of another user).
bool process_alive(ProcessId pid);

// Names of this machine and its operating system, as the system reports them.
struct SystemNames {
  std::string node;     // network name of the machine
  std::string system;   // e.g. "Linux"
  std::string release;  // kernel release
  std::string version;  // kernel build
  std::string machine;  // e.g. "x86_64"
};
SystemNames system_names();

// Names the calling thread for process listings (the worker's "worker#N").
void set_thread_name(const std::string& name);

// ---- The local socket ----

// A connected pair of stream sockets.
std::pair<Handle, Handle> socket_pair();

// Writes all `size` bytes. False when the peer is gone (never a signal).
bool send_all(Handle socket, const char* data, std::size_t size);

// Reads at most `size` bytes and returns how many: waits for at least one when
// `wait` is true. 0 at the end of the stream, on a failure, and without `wait`
// when nothing is there.
std::size_t receive_some(Handle socket, char* data, std::size_t size, bool wait);

void close_handle(Handle handle);

// ---- Shared memory ----

// A zero-filled block of `size` bytes that another process maps through the
// handle (inherited by naming it in a SpawnRequest).
Handle create_shared_memory(std::size_t size);

// Maps the block of `handle` read-write; unmap with unmap_shared_memory.
void* map_shared_memory(Handle handle, std::size_t size);
void unmap_shared_memory(void* address, std::size_t size);

// ---- Waiting ----

// A wake-up event: raise() from any thread ends a wait that includes it.
Handle create_wake_event();
void raise_wake_event(Handle event);
void clear_wake_event(Handle event);

// Blocks until at least one of `handles` can be read (data, end of stream or a
// raised event); ready[i] tells which. False when a signal interrupted the wait
// before any handle was ready.
bool wait_readable(std::span<const Handle> handles, std::vector<bool>& ready);

}  // namespace velk::platform
