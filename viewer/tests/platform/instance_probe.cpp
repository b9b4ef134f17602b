// Test program standing in for the two sides of a single-instance hand-off.
//   instance_probe serve <request timeout ms>   runs the listener, as a window would; prints
//                                               "READY" (or "ALONE" when it runs without one),
//                                               then one line per message it receives:
//                                               "FILE <path>", "ERROR <first line>" or "RAISE";
//                                               stops the listener and ends when its standard
//                                               input closes, as a window that is closed
//   instance_probe forward <path>...            exit status 0 when a running copy took the paths,
//                                               1 otherwise

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.hpp"

namespace {

std::expected<qv::LoadedFile, std::string> probe_reader(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::unexpected(path.native() + "\nNo such file");
  return qv::LoadedFile{path.filename().native(), {}, path};
}

int serve(std::chrono::milliseconds timeout) {
  std::unique_ptr<qv::InstanceServer> server = qv::InstanceServer::start(probe_reader, {.request_timeout = timeout});
  std::printf(server ? "READY\n" : "ALONE\n");
  std::fflush(stdout);
  static std::atomic<bool> closed{false};
  std::thread([] {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    closed = true;
  }).detach();
  while (!closed) {
    for (qv::UiMessage& message : qv::drain_ui_messages()) {
      if (auto* loaded = std::get_if<qv::FilesLoaded>(&message)) {
        for (const qv::LoadedFile& file : loaded->files)
          std::printf("FILE %s\n", file.path ? file.path->c_str() : "");
      } else if (auto* error = std::get_if<qv::ShowError>(&message)) {
        std::printf("ERROR %s\n", error->text.substr(0, error->text.find('\n')).c_str());
      } else if (std::holds_alternative<qv::RaiseWindow>(message)) {
        std::printf("RAISE\n");
      }
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "serve") return serve(std::chrono::milliseconds(std::stoi(args[1])));
  if (!args.empty() && args[0] == "forward") {
    std::vector<std::filesystem::path> paths(args.begin() + 1, args.end());
    return qv::forward_to_running_instance(paths) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: instance_probe serve <ms> | forward <path>...\n");
  return 64;
}
