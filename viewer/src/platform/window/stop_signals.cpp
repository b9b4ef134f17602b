#include "platform/window/stop_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace qv {

namespace {

constexpr std::array<int, 3> STOP_SIGNALS{SIGTERM, SIGINT, SIGHUP};
constexpr char SIGNAL_BYTE = 's';
constexpr char QUIT_BYTE = 'q';

// What the handler may touch: a flag and the pipe's write end. There is one window per process.
std::atomic<bool> STOP_REQUESTED{false};
std::atomic<int> SIGNAL_PIPE_WRITE{-1};
std::array<struct sigaction, STOP_SIGNALS.size()> PREVIOUS_ACTIONS{};

void on_stop_signal(int) {
  const int saved_errno = errno;
  STOP_REQUESTED.store(true, std::memory_order_relaxed);
  const int fd = SIGNAL_PIPE_WRITE.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char byte = SIGNAL_BYTE;
    (void)!::write(fd, &byte, 1);  // a full pipe already holds a wake-up
  }
  errno = saved_errno;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> wake) : wake_(std::move(wake)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  SIGNAL_PIPE_WRITE.store(fds[1]);
  const int read_end = fds[0];
  watcher_ = std::thread([this, read_end] {
    for (;;) {
      char byte = 0;
      const ssize_t got = ::read(read_end, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == QUIT_BYTE) break;
      if (wake_) wake_();
    }
    ::close(read_end);
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) sigaction(STOP_SIGNALS[i], &action, &PREVIOUS_ACTIONS[i]);
  installed_ = true;
}

StopSignals::~StopSignals() {
  if (!installed_) return;
  for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) sigaction(STOP_SIGNALS[i], &PREVIOUS_ACTIONS[i], nullptr);
  const int fd = SIGNAL_PIPE_WRITE.exchange(-1);
  const char byte = QUIT_BYTE;
  // The write end is non-blocking; a pipe full of signal bytes still ends the watcher below,
  // since closing the write end makes its read return 0 once the bytes are read.
  (void)!::write(fd, &byte, 1);
  ::close(fd);
  watcher_.join();
}

bool stop_requested() { return STOP_REQUESTED.load(std::memory_order_relaxed); }


}  // namespace qv
