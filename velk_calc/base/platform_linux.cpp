// The Linux implementation of platform.h: the only file of the library that
// calls the operating system directly.
#include "platform.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

namespace velk::platform {
namespace {

// Has to come straight after the failed call, since any call in between may overwrite errno.
[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ProcessId spawn_child(const SpawnRequest& request) {
  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  // The pointers refer to the strings inside the request, which outlives the execv call; exec
  // takes char* but does not write through it.
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Read before the fork so that the child can compare: a child whose parent has ended gets a new
  // parent, and getppid() then differs.
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) throw_errno("fork");
  if (pid == 0) {
    // The parent-death signal is sent when the starting thread ends; the check
    // after it catches a parent that ended before it was set.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // A signal mask survives both fork and exec, so without this reset the program would start
    // with whatever the calling thread had blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Clears close-on-exec in the child's copy only; the parent's handles keep the flag, so
    // children started later do not receive them by accident.
    for (int fd : request.inherit) {
      if (fcntl(fd, F_SETFD, 0) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  return pid;
}

ProcessId spawn_detached(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& working_dir) {
  namespace fs = std::filesystem;
  // Made absolute before the spawn, because the child changes directory first and a relative path
  // would then be looked up from there.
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
  // These functions return an error number instead of setting errno. The first failure skips the
  // remaining steps but still reaches both destroy calls below.
  int error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // The handling of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + program);

  // Waiting for the child collects its exit status, so it does not remain as a zombie; pid is
  // captured by value because this function returns first.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

void kill_and_reap(ProcessId pid) {
  // Call once per child: after the wait below the system may give the same id to another process.
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string current_executable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

ProcessId current_process_id() { return ::getpid(); }

// Signal 0 only checks that the target exists, and EPERM means it does but belongs to someone
// else. Ids of 0 and below address process groups, hence the first test.
bool process_alive(ProcessId pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

SystemNames system_names() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return {names.nodename, names.sysname, names.release, names.version, names.machine};
}

// Linux keeps the first 15 bytes of a thread name and cuts the rest.
void set_thread_name(const std::string& name) { prctl(PR_SET_NAME, name.c_str()); }

std::pair<Handle, Handle> socket_pair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw_errno("socketpair");
  return {fds[0], fds[1]};
}

bool send_all(Handle socket, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. A call may take only
    // part: if 4 of 10 bytes go out, the next round sends the other 6.
    ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t receive_some(Handle socket, char* data, std::size_t size, bool wait) {
  ssize_t n = -1;
  do {
    // MSG_DONTWAIT affects this call alone, so the socket itself stays in blocking mode.
    n = ::recv(socket, data, size, wait ? 0 : MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void close_handle(Handle handle) {
  if (handle >= 0) ::close(handle);
}

Handle create_shared_memory(std::size_t size) {
  int fd = memfd_create("velk_shared_state", MFD_CLOEXEC);
  if (fd < 0) throw_errno("memfd_create");
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Saved first because close() may change errno.
    int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "ftruncate shared state");
  }
  return fd;
}

void* map_shared_memory(Handle handle, std::size_t size) {
  // MAP_SHARED lets the other process see the writes; a private mapping would keep them in this
  // one.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
  if (p == MAP_FAILED) throw_errno("mmap shared state");
  return p;
}

void unmap_shared_memory(void* address, std::size_t size) {
  if (address != nullptr) munmap(address, size);
}

Handle create_wake_event() {
  // Non-blocking, so clearing an event that was not raised returns at once.
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw_errno("eventfd");
  return fd;
}

void raise_wake_event(Handle event) {
  // Adds 1 to the event's counter. Several raises before a clear merge into one, and the event
  // stays readable until then.
  std::uint64_t one = 1;
  while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void clear_wake_event(Handle event) {
  std::uint64_t count = 0;
  while (read(event, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool wait_readable(std::span<const Handle> handles, std::vector<bool>& ready) {
  std::vector<pollfd> fds;
  fds.reserve(handles.size());
  for (Handle handle : handles) fds.push_back({handle, POLLIN, 0});
  ready.assign(handles.size(), false);
  if (poll(fds.data(), fds.size(), -1) < 0) {
    if (errno == EINTR) return false;
    throw_errno("poll");
  }
  // Hang-up and error flags count as well, though only POLLIN was requested, so a closed peer
  // shows as ready and the next read finds the end of the stream.
  for (std::size_t i = 0; i < fds.size(); ++i) ready[i] = fds[i].revents != 0;
  return true;
}

}  // namespace velk::platform
