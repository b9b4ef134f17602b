/*
 * Takes the program from its arguments to the window, or to an early exit. run_startup reaches the
 * running copy, PDFium, the error box and the window only through the StartupServices passed in,
 * while system_startup_services fills that struct with the real calls. The order of the steps
 * matters, because each one relies on the earlier ones not having ended the start.
 */
#include "app/startup.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "pdf/pdfium.hpp"
#include "pdf/ui_language.hpp"
#include "platform/environment.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/file_io.hpp"
#include "platform/single_instance.hpp"
#include "winsys/default_app.hpp"

namespace qv {

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine line;
  for (const std::string& arg : args) {
    if (arg == "--set-default") line.set_default = true;
    else if (!arg.starts_with("--")) line.paths.push_back(arg);
  }
  return line;
}

std::string pdfium_failure_text(const std::string& error) {
  return std::string(tr("The PDF library (libpdfium.so) could not be loaded. Please reinstall Quillvane.",
                        "Die PDF-Bibliothek (libpdfium.so) konnte nicht geladen werden. Bitte Quillvane neu "
                        "installieren.")) +
         "\n\n" + error;
}

// run_window stays empty and must be set before run_startup is called, since calling an empty
// std::function throws.
StartupServices system_startup_services() {
  StartupServices services;
  services.open_default_apps_settings = [] { open_default_apps_settings(); };
  services.forward_to_running_instance = [](const std::vector<std::string>& paths) {
    return forward_to_running_instance(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
  };
  services.load_pdfium = [] { return find_and_load_pdfium(); };
  services.show_error_box = [](const std::string& text) {
    std::unique_ptr<FileDialogs> dialogs = make_system_dialogs();
    // Without any dialog program the terminal, if there is one, is the only place left.
    if (!show_message_box(*dialogs, text)) std::fprintf(stderr, "%s\n", text.c_str());
  };
  services.start_instance_server = [] {
    return InstanceServer::start([](const std::filesystem::path& path) { return read_document_file(path); });
  };
  services.open_path = [](const std::string& path) { open_path(std::filesystem::path(path), LoadPurpose::open()); };
  return services;
}

int run_startup(std::span<const std::string> args, const StartupServices& services) {
  CommandLine line = parse_command_line(args);
  if (line.set_default) {
    services.open_default_apps_settings();
    return 0;
  }
  // Asked even without paths, and before PDFium is loaded, so a second launch that is taken over
  // ends early.
  if (services.forward_to_running_instance(line.paths)) return 0;

  // Must come before the PDFium step, because pdfium_failure_text picks its wording by the current
  // language.
  set_ui_language(system_ui_language());
  if (std::expected<void, std::string> loaded = services.load_pdfium(); !loaded) {
    services.show_error_box(pdfium_failure_text(loaded.error()));
    return 0;
  }
  // Only now: files handed to a copy that cannot load PDFium would be lost with it.
  std::unique_ptr<InstanceServer> listener = services.start_instance_server();
  for (const std::string& path : line.paths) services.open_path(path);
  // The listener stays owned here and is only lent to the window, so it is destroyed after
  // run_window returns; the pointer is null when there is none.
  return services.run_window(listener.get());
}

}  // namespace qv
