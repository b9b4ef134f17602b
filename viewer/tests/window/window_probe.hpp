#pragma once
// Test helpers for the real window: waiting for something to appear, and finding a window by
// its title or by the process and class that made it (xdotool).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/test_files.hpp"

namespace qv::test {

// Retries `probe` until it gives a value or the time is up.
template <class Probe>
auto poll_for(std::chrono::milliseconds limit, Probe probe) -> decltype(probe()) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() >= until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The first window xdotool finds with these search options.
inline std::optional<std::string> first_window(std::vector<std::string> search) {
  search.insert(search.begin(), {"xdotool", "search"});
  CommandResult found = run_command(search);
  std::istringstream lines(found.out);
  std::string id;
  if (found.exit_code != 0 || !std::getline(lines, id) || id.empty()) return std::nullopt;
  return id;
}

// The first window whose whole title is `title`.
inline std::optional<std::string> window_titled(const std::string& title) {
  return first_window({"--name", "^" + title + "$"});
}

// The window of process `pid` whose WM_CLASS class is exactly `wm_class`.
inline std::optional<std::string> window_of(pid_t pid, const std::string& wm_class) {
  return first_window({"--all", "--pid", std::to_string(pid), "--class", "^" + wm_class + "$"});
}

}  // namespace qv::test
