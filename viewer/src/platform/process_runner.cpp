#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

// One owned file descriptor.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Starts the child in a new process group with 0 and 1 on /dev/null, 2 on `error_fd` and no
// other descriptor, default signal handling and nothing blocked. Returns 0 or an errno value.
int spawn_child(const ProcessRequest& request, int error_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions)) return e;
  posix_spawnattr_t attr;
  if (int e = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    return e;
  }

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);

  std::string program = request.program.string();
  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(program.data());
  std::vector<std::string> args = request.args;  // posix_spawn wants mutable strings
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!e) e = posix_spawnattr_setpgroup(&attr, 0);
  if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (!e) e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!e) e = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  // Descriptors other threads opened without close-on-exec must not reach the child either.
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!e) e = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);

  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return e;
}

// Collects standard error up to the cap and drops the rest, so the child never blocks on a
// full pipe.
struct ErrorCapture {
  std::size_t cap;
  std::string text;
  bool cut = false;
  bool open = true;  // the pipe has not reached its end

  void read_some(int fd) {
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      open = false;
      return;
    }
    std::size_t room = cap - std::min(cap, text.size());
    std::size_t take = std::min(room, static_cast<std::size_t>(n));
    text.append(chunk, take);
    if (take < static_cast<std::size_t>(n)) cut = true;
  }
};

// Waits up to `wait` for output on the pipe and reads what came; just sleeps once the pipe
// has ended.
void wait_for_output(int fd, ErrorCapture& capture, std::chrono::milliseconds wait) {
  int timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
  if (!capture.open) {
    ::poll(nullptr, 0, timeout);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, timeout);
  if (r > 0) capture.read_some(fd);
}

std::chrono::milliseconds until(Clock::time_point deadline, std::chrono::milliseconds most) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), most);
}

// Whether the child has ended, without reaping it: while it is unreaped its id cannot be
// reused, so signalling its process group still reaches only what it started.
std::optional<int> ended_status(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid != pid) return std::nullopt;
      if (info.si_code == CLD_EXITED) return info.si_status;
      return 128 + info.si_status;
    }
    if (errno != EINTR) return 128 + SIGKILL;  // cannot happen for our own child
  }
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ProcessNotStarted{system_message(errno)};
  OwnedFd read_end(fds[0]);
  OwnedFd write_end(fds[1]);

  pid_t pid = -1;
  if (int e = spawn_child(request, write_end.get(), pid)) return ProcessNotStarted{system_message(e)};
  write_end.reset();

  const Clock::time_point deadline = Clock::now() + request.time_limit;
  ErrorCapture capture{request.error_output_cap};
  constexpr std::chrono::milliseconds poll_step(50);

  for (;;) {
    if (std::optional<int> code = ended_status(pid)) {
      ::kill(-pid, SIGKILL);  // what it left running in its group
      reap(pid);
      // Every writer is gone now, unless one left the group; the deadline still bounds the wait.
      while (capture.open && Clock::now() < deadline) wait_for_output(read_end.get(), capture, until(deadline, poll_step));
      return ProcessFinished{*code, std::move(capture.text), capture.cut};
    }
    if (Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      reap(pid);
      return ProcessTimedOut{};
    }
    wait_for_output(read_end.get(), capture, until(deadline, poll_step));
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string_view::npos) end = search_path.size();
    std::string_view folder = search_path.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat st{};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qv
