// Quillvane's program entry.

#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/window/window_shell.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  qv::StartupServices services = qv::system_startup_services();
  services.run_window = [](qv::InstanceServer* listener) { return qv::run_window(listener); };
  return qv::run_startup(args, services);
}
