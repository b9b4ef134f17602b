#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) ask the window to end like
// a close that needs no answers: the loop leaves and the settings are saved. A handler may only
// set a flag and write to a pipe, so a small thread reads the pipe and wakes the event loop.

#include <functional>
#include <thread>

namespace qv {

// Whether a stop signal came in since a StopSignals was set up; the window's loop and the
// modal loops end on it.
bool stop_requested();

class StopSignals {
 public:
  // `wake` is called from the watcher thread when a signal came in.
  explicit StopSignals(std::function<void()> wake);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();  // puts the earlier handlers back

 private:
  std::function<void()> wake_;
  std::thread watcher_;
  bool installed_ = false;
};

}  // namespace qv
