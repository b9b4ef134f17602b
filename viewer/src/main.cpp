// Quillvane's program entry.

#include <string>
#include <utility>
#include <vector>

#include "app/startup.hpp"
#include "platform/window/frame_log.hpp"
#include "platform/window/window_shell.hpp"

int main(int argc, char** argv) {
  qv::frame_log::mark("main");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  qv::StartupServices services = qv::system_startup_services();
  services.run_window = [](qv::InstanceServer* listener) { return qv::run_window(listener); };
  if (qv::frame_log::enabled()) {
    services.load_pdfium = [load = std::move(services.load_pdfium)] {
      qv::frame_log::mark("pdfium_begin");
      auto loaded = load();
      qv::frame_log::mark("pdfium_end");
      return loaded;
    };
  }
  return qv::run_startup(args, services);
}
