#pragma once
// The program's start: the command line, the hand-off to a running copy, the interface
// language, PDFium, the single-instance listener and the file arguments, then the window.

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv {

class InstanceServer;

struct CommandLine {
  bool set_default = false;         // "--set-default" was given
  std::vector<std::string> paths;   // every argument not beginning with "--", in order
  bool operator==(const CommandLine&) const = default;
};

// `args` without the program's own path. Arguments beginning with "--" other than exactly
// "--set-default" are ignored; an empty argument and "-" count as paths.
CommandLine parse_command_line(std::span<const std::string> args);

// The message shown when PDFium cannot be loaded, in the current language, with the loader's
// error below an empty line.
std::string pdfium_failure_text(const std::string& error);

// What start-up drives; system_startup_services() gives the real ones, tests their own.
struct StartupServices {
  std::function<void()> open_default_apps_settings;
  std::function<bool(const std::vector<std::string>&)> forward_to_running_instance;
  std::function<std::expected<void, std::string>()> load_pdfium;
  std::function<void(const std::string&)> show_error_box;
  std::function<std::unique_ptr<InstanceServer>()> start_instance_server;  // null: no listener
  std::function<void(const std::string&)> open_path;  // reads the file and posts it, or an error
  // Runs the window, which stops the listener (when there is one) as it closes; returns the
  // program's exit status.
  std::function<int(InstanceServer* listener)> run_window;
};

// The real services, except run_window, which the program supplies.
StartupServices system_startup_services();

// Runs the start in order: the switch (settings, then exit 0); the hand-off (exit 0 when a
// running copy took the paths); the interface language from the environment; PDFium (on
// failure the error box, then exit 0); the listener; each path read and posted; the window.
int run_startup(std::span<const std::string> args, const StartupServices& services);

}  // namespace qv
