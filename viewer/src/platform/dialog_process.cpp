#include "platform/dialog_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "pdf/ui_language.hpp"

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t ERROR_OUTPUT_KEPT = 64 * 1024;

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

int spawn(const std::filesystem::path& program, const std::vector<std::string>& args, int out_fd, int err_fd,
          pid_t& pid) {
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions)) return e;
  posix_spawnattr_t attr;
  if (int e = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);

  std::string name = program.filename().string();
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  argv.push_back(name.data());
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (!e) e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (!e) e = posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!e) e = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return e;
}

// Reads what is there; false at the end of the stream or on an error.
bool read_into(int fd, std::string& into, std::size_t keep) {
  char chunk[65536];
  ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  std::size_t room = keep - std::min(keep, into.size());
  into.append(chunk, std::min(room, static_cast<std::size_t>(n)));
  return true;
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::expected<CapturedRun, std::string> run_and_capture(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const CaptureLimits& limits) {
  Pipe out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
  out.read = fds[0], out.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
  err.read = fds[0], err.write = fds[1];

  pid_t pid = -1;
  if (int e = spawn(program, args, out.write, err.write, pid)) return std::unexpected(system_message(e));
  out.close_write();
  err.close_write();

  std::optional<Clock::time_point> deadline;
  if (limits.time_limit) deadline = Clock::now() + *limits.time_limit;
  CapturedRun run;
  std::optional<std::string> failure;
  // One byte past the limit tells that the output was too long.
  const std::size_t out_keep = limits.max_output + 1;

  while (out.read >= 0 || err.read >= 0) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) {
        failure = tr("The helper program did not answer in time.", "Das Hilfsprogramm hat nicht rechtzeitig geantwortet.");
        break;
      }
      timeout = static_cast<int>(std::min<decltype(left)>(left, 1000));
    }
    pollfd p[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int r = ::poll(p, 2, timeout);
    if (r < 0 && errno != EINTR) {
      failure = system_message(errno);
      break;
    }
    if (r <= 0) continue;
    if (p[0].revents && !read_into(out.read, run.out, out_keep)) out.close_read();
    if (p[1].revents && !read_into(err.read, run.err, ERROR_OUTPUT_KEPT)) err.close_read();
    if (run.out.size() > limits.max_output) {
      failure = tr("The helper program printed too much.", "Das Hilfsprogramm hat zu viel ausgegeben.");
      break;
    }
  }

  if (failure) {
    ::kill(pid, SIGKILL);
    wait_status(pid);
    return std::unexpected(*failure);
  }
  int status = wait_status(pid);
  run.exited = WIFEXITED(status);
  run.exit_code = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace qv
