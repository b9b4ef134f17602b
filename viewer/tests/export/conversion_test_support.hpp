#pragma once
// Helpers shared by the conversion tests: scratch folders, collecting ConversionDone
// messages, and looking for processes left behind.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/message_queue.hpp"

namespace qv::test {

namespace fs = std::filesystem;

// A fresh folder below /tmp whose name starts with `prefix`; removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_text(const fs::path& path, const std::string& text, bool executable = false) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

// Every ConversionDone posted until `count` have come or the time is up.
inline std::vector<ConversionDone> collect_conversions(std::size_t count, std::chrono::seconds patience) {
  std::vector<ConversionDone> done;
  auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {  // drains at least once
    for (UiMessage& m : drain_ui_messages())
      if (auto* d = std::get_if<ConversionDone>(&m)) done.push_back(std::move(*d));
    if (done.size() >= count || std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done;
}

// The command lines of running processes (zombies have none) that contain `text`.
inline std::vector<std::string> processes_mentioning(const std::string& text) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator e("/proc", error), end; !error && e != end; e.increment(error)) {
    std::string cmdline;
    try {
      cmdline = read_text(e->path() / "cmdline");
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended while its command line was read (ESRCH)
    }
    if (cmdline.find(text) != std::string::npos) found.push_back(cmdline);
  }
  return found;
}

// Waits a little for killed processes to go: a signal is delivered, not obeyed, by kill().
inline bool no_process_mentions(const std::string& text) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!processes_mentioning(text).empty()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline std::string outcome_text(const ConversionDone& done) {
  if (auto* text = std::get_if<std::string>(&done.result)) return *text;
  return "<PDF bytes>";
}

}  // namespace qv::test
