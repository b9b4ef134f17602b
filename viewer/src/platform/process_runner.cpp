#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/child_spawn.hpp"
#include "platform/file_descriptor.hpp"

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

// Opens a close-on-exec pipe into `read_end` and `write_end`; 0 or an errno value.
int open_pipe(FileDescriptor& read_end, FileDescriptor& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return 0;
}

// The inherited environment with each "NAME=value" of `changes` in place of the entry of that
// name (or added).
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (std::none_of(changes.begin(), changes.end(), [&](const std::string& c) { return name_of(c) == name_of(entry); }))
      out.emplace_back(entry);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

// Starts the child in a new process group with 0 on /dev/null, 1 on `output_fd` (/dev/null
// when it is -1), 2 on `error_fd` and no other descriptor, default signal handling and
// nothing blocked. Returns 0 or an errno value.
int spawn_child(const ProcessRequest& request, int output_fd, int error_fd, pid_t& pid) {
  ChildSpawn spawn;
  if (output_fd >= 0) output_fd = spawn.clear_of_standard(output_fd);
  error_fd = spawn.clear_of_standard(error_fd);
  if (int e = spawn.error()) return e;

  std::vector<std::string> environment = environment_with(request.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = request.program.string();
  std::vector<char*> argv;
  argv.reserve(request.args.size() + 2);
  argv.push_back(program.data());
  std::vector<std::string> args = request.args;  // posix_spawn wants mutable strings
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t* actions = spawn.actions();
  int e = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  if (!e && output_fd < 0) e = posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  if (!e && output_fd >= 0) e = posix_spawn_file_actions_adddup2(actions, output_fd, 1);
  if (!e) e = posix_spawn_file_actions_adddup2(actions, error_fd, 2);
  // Descriptors other threads opened without close-on-exec must not reach the child either.
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(actions, 3);
  if (!e) e = posix_spawn(&pid, program.c_str(), actions, spawn.attributes(), argv.data(), envp.data());
  return e;
}

// The read end of one of the child's output pipes: collects up to the cap and drops the rest,
// so the child never blocks on a full pipe.
struct Capture {
  FileDescriptor fd;  // closed once the pipe has reached its end
  std::size_t cap = 0;
  std::string text;
  bool cut = false;  // more came than was kept

  bool open() const { return fd.get() >= 0; }

  void read_some() {
    char chunk[65536];
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      fd.reset();
      return;
    }
    std::size_t room = cap - std::min(cap, text.size());
    std::size_t take = std::min(room, static_cast<std::size_t>(n));
    text.append(chunk, take);
    if (take < static_cast<std::size_t>(n)) cut = true;
  }
};

bool passed(const Deadline& deadline) { return deadline && Clock::now() >= *deadline; }

// Waits a short step, at most until the deadline, for output on the open pipes and reads what
// came; just sleeps once both have ended.
void wait_for_output(Capture& error, Capture& output, const Deadline& deadline) {
  constexpr std::chrono::milliseconds step(50);
  std::chrono::milliseconds wait = step;
  if (deadline)
    wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()),
                      std::chrono::milliseconds(0), step);
  pollfd p[2] = {{error.fd.get(), POLLIN, 0}, {output.fd.get(), POLLIN, 0}};  // poll skips closed (-1) ones
  if (::poll(p, 2, static_cast<int>(wait.count())) <= 0) return;
  if (p[0].revents) error.read_some();
  if (p[1].revents) output.read_some();
}

struct Ending {
  int exit_code;
  bool by_signal;
};

// Whether the child has ended, without reaping it: while it is unreaped its id cannot be
// reused, so signalling its process group still reaches only what it started.
std::optional<Ending> ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid != pid) return std::nullopt;
      if (info.si_code == CLD_EXITED) return Ending{info.si_status, false};
      return Ending{128 + info.si_status, true};
    }
    if (errno != EINTR) return Ending{128 + SIGKILL, true};  // cannot happen for our own child
  }
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Kills the child's process group when this program ends in any way, a SIGKILL included: a
// watcher process, forked from this one, waits for the end of a pipe whose writing end only
// this program holds, and kills the group when it comes. The child's own programs may start
// programs of their own (soffice starts soffice.bin) that a parent-death signal of the child
// would not reach. Without a watcher (no process could be forked) the group is killed only
// when the run ends, as before.
class GroupWatch {
 public:
  explicit GroupWatch(pid_t group) {
    FileDescriptor read_end;
    if (open_pipe(read_end, lifeline_) != 0) return;
    watcher_ = ::fork();
    if (watcher_ == 0) watch(group, read_end.get());  // never returns
    if (watcher_ < 0) lifeline_.reset();
  }
  ~GroupWatch() { end(); }
  GroupWatch(const GroupWatch&) = delete;
  GroupWatch& operator=(const GroupWatch&) = delete;

  // Lets the watcher kill the group now and waits for it. The caller has not reaped the
  // group's leader yet, so the group's number still names that group.
  void end() {
    lifeline_.reset();
    if (watcher_ > 0) reap(std::exchange(watcher_, -1));
  }

 private:
  // The watcher: in a copy of a process with many threads, so only async-signal-safe calls.
  [[noreturn]] static void watch(pid_t group, int lifeline) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);  // only SIGKILL ends it early
    ::prctl(PR_SET_NAME, "quillvane-watch", 0, 0, 0);
    ::setpgid(0, group);  // away from the terminal's signals, and killed with the group
    // Every other descriptor is closed, the pipe's writing end among them, so that the pipe
    // ends when this program's copies of it are gone.
    if (lifeline > 0) ::close_range(0, static_cast<unsigned>(lifeline) - 1, 0);
    ::close_range(static_cast<unsigned>(lifeline) + 1, ~0u, 0);
    char byte;
    while (::read(lifeline, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
  }

  FileDescriptor lifeline_;  // the writing end
  pid_t watcher_ = -1;
};

// Kills the child's group, the child included, and reaps the child.
void end_group(pid_t pid, GroupWatch& watch) {
  watch.end();
  ::kill(-pid, SIGKILL);
  reap(pid);
}

}  // namespace

ProcessResult run_process(const ProcessRequest& request) {
  Capture error{FileDescriptor(), request.error_output_cap};
  Capture output{FileDescriptor(), request.output_cap.value_or(0)};
  FileDescriptor error_write, output_write;
  if (int e = open_pipe(error.fd, error_write)) return ProcessNotStarted{system_message(e)};
  if (request.output_cap)
    if (int e = open_pipe(output.fd, output_write)) return ProcessNotStarted{system_message(e)};

  pid_t pid = -1;
  if (int e = spawn_child(request, output_write.get(), error_write.get(), pid)) return ProcessNotStarted{system_message(e)};
  error_write.reset();
  output_write.reset();
  GroupWatch watch(pid);

  Deadline deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;

  for (;;) {
    if (output.cut) {
      end_group(pid, watch);
      return ProcessOutputTooLong{};
    }
    if (std::optional<Ending> ending = ended(pid)) {
      end_group(pid, watch);  // what it left running in its group
      // Every writer is gone now, unless one left the group; the deadline and a stop request
      // still bound the wait.
      while ((error.open() || output.open()) && !passed(deadline) && !request.stop.stop_requested()) {
        wait_for_output(error, output, deadline);
        if (output.cut) return ProcessOutputTooLong{};
      }
      return ProcessFinished{ending->exit_code, std::move(error.text), error.cut, std::move(output.text),
                             ending->by_signal};
    }
    if (passed(deadline)) {
      end_group(pid, watch);
      return ProcessTimedOut{};
    }
    if (request.stop.stop_requested()) {
      end_group(pid, watch);
      return ProcessStopped{};
    }
    wait_for_output(error, output, deadline);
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
