// Quillvane's program entry.

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/startup.hpp"
#include "platform/message_queue.hpp"

namespace {

// Stands in for the window shell until it exists: tells how many files were read for it.
int run_without_window() {
  std::size_t read = 0;
  for (const qv::UiMessage& message : qv::drain_ui_messages())
    if (const auto* loaded = std::get_if<qv::FilesLoaded>(&message)) read += loaded->files.size();
  std::printf("Quillvane: the window is not built yet; %zu file(s) were read.\n", read);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  qv::StartupServices services = qv::system_startup_services();
  services.run_window = run_without_window;
  return qv::run_startup(args, services);
}
