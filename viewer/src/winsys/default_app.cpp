/*
 * Reads the desktop's own configuration files to see which application opens PDFs, and launches a
 * settings tool when the user wants to change that. A DesktopEnvironment snapshot, built from the
 * XDG variables, is passed through every lookup, so the overloads without an argument take a fresh
 * snapshot per call. The check walks the candidate list files in priority order, parses each one
 * and tests the ids it names against the applications folders. The settings side builds a list of
 * commands and spawns them in turn until one starts.
 */
#include "winsys/default_app.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/environment.hpp"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view ASCII_SPACE = " \t\r\n\v\f";
// A list file above 1 MiB (1 << 20 bytes) is treated like one that cannot be read.
constexpr std::uintmax_t MAX_LIST_BYTES = 1 << 20;

// The result is a view into the argument's characters, so it must not outlive them.
std::string_view trim_ascii(std::string_view s) {
  std::size_t start = s.find_first_not_of(ASCII_SPACE);
  if (start == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(ASCII_SPACE);
  return s.substr(start, end - start + 1);
}

// Parts are trimmed and empty ones dropped, so "a.desktop; ;b.desktop;" gives two entries.
// folder_list relies on this when it calls front() on each entry.
std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  while (true) {
    std::size_t end = s.find(separator);
    std::string_view part = trim_ascii(s.substr(0, end));
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
  return parts;
}

// Absolute entries of a colon-separated folder list, else the defaults.
std::vector<fs::path> folder_list(const char* variable, std::vector<fs::path> defaults) {
  const char* value = std::getenv(variable);
  // An unset variable and one without a single absolute entry both end in the defaults.
  if (!value) return defaults;
  std::vector<fs::path> folders;
  for (const std::string& entry : split(value, ':'))
    if (entry.front() == '/') folders.emplace_back(entry);
  return folders.empty() ? defaults : folders;
}

// The desktop ids of the application/pdf line in [Default Applications]; none when the file
// cannot be read or has no such line.
std::optional<std::vector<std::string>> pdf_defaults_in(const fs::path& file) {
  std::error_code ec;
  // The error_code overloads keep file system errors from throwing. On an error file_size returns
  // the largest uintmax_t, so the size test rejects that too.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > MAX_LIST_BYTES || ec) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  bool in_defaults = false;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = trim_ascii(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches this off again, so an application/pdf line under another
      // group is ignored.
      in_defaults = line == "[Default Applications]";
      continue;
    }
    if (!in_defaults) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim_ascii(line.substr(0, equals)) != "application/pdf") continue;
    // The first matching line ends the read, even when it lists no ids; the caller then moves on
    // to the next file, as it does for none.
    return split(line.substr(equals + 1), ';');
  }
  return std::nullopt;
}

// The user's folder comes before the system ones here; registered_applications_folder searches in
// the opposite order.
std::vector<fs::path> applications_folders(const DesktopEnvironment& env) {
  std::vector<fs::path> folders;
  if (!env.data_home.empty()) folders.push_back(env.data_home / "applications");
  for (const fs::path& dir : env.data_dirs) folders.push_back(dir / "applications");
  return folders;
}

// An id containing a slash is refused, because joining it to the folder could lead to a file
// elsewhere; an absolute id would replace the folder altogether.
bool holds_desktop_file(const fs::path& folder, const std::string& id) {
  std::error_code ec;
  return id.find('/') == std::string::npos && fs::is_regular_file(folder / id, ec);
}

bool is_installed(const DesktopEnvironment& env, const std::string& id) {
  std::vector<fs::path> folders = applications_folders(env);
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return holds_desktop_file(f, id); });
}

// The comparison is exact, so the name must be given in lower case to match what from_environment
// stores.
bool has_desktop(const DesktopEnvironment& env, std::string_view name) {
  return std::find(env.desktops.begin(), env.desktops.end(), name) != env.desktops.end();
}

// Starts the program with stdin and the output streams on /dev/null, in its own session, and
// reaps it in the background. False when it could not be started.
bool spawn_detached(const std::vector<std::string>& command) {
  // The pointers borrow the strings of `command`, which must stay unchanged until the spawn call
  // returns. The closing null marks the end of the array.
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // A child inherits the caller's signal mask, so an empty one is set; it takes effect only
  // through the SETSIGMASK flag below.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // The program is looked up in PATH, and a failure comes back as the return value, not through
  // errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  try {
    // The pid is captured by value since the detached thread outlives this call. The child already
    // runs by now, so a failure to create the thread still counts as a successful start.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the finished child waits as a zombie until the program ends.
  }
  return true;
}

}  // namespace

DesktopEnvironment DesktopEnvironment::from_environment() {
  DesktopEnvironment env;
  env.config_home = xdg_config_home();
  env.config_dirs = folder_list("XDG_CONFIG_DIRS", {"/etc/xdg"});
  env.data_home = xdg_data_home();
  env.data_dirs = folder_list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP")) {
    for (std::string name : split(current, ':')) {
      // Only A to Z are shifted, independent of the locale: "ubuntu:GNOME" becomes "ubuntu" and
      // "gnome".
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
      env.desktops.push_back(std::move(name));
    }
  }
  return env;
}

// Paths are listed without checking that they exist; pdf_defaults_in passes over the absent ones.
// One desktop name and five folders give ten paths.
std::vector<fs::path> mimeapps_list_files(const DesktopEnvironment& env) {
  std::vector<fs::path> folders;
  if (!env.config_home.empty()) folders.push_back(env.config_home);
  folders.insert(folders.end(), env.config_dirs.begin(), env.config_dirs.end());
  std::vector<fs::path> applications = applications_folders(env);
  folders.insert(folders.end(), applications.begin(), applications.end());

  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    for (const std::string& desktop : env.desktops) files.push_back(folder / (desktop + "-mimeapps.list"));
    files.push_back(folder / "mimeapps.list");
  }
  return files;
}

// Ids that are not installed are passed over: with "gone.desktop;quillvane.desktop" and only the
// second installed, the answer is true. A file naming no installed application leaves the decision
// to the next one.
bool is_default_pdf_app(const DesktopEnvironment& env) {
  for (const fs::path& file : mimeapps_list_files(env)) {
    std::optional<std::vector<std::string>> ids = pdf_defaults_in(file);
    if (!ids) continue;
    for (const std::string& id : *ids)
      if (is_installed(env, id)) return id == QUILLVANE_DESKTOP_ID;
  }
  return false;
}

bool is_default_pdf_app() { return is_default_pdf_app(DesktopEnvironment::from_environment()); }

std::optional<fs::path> registered_applications_folder(const DesktopEnvironment& env) {
  for (const fs::path& dir : env.data_dirs)
    if (holds_desktop_file(dir / "applications", QUILLVANE_DESKTOP_ID)) return dir / "applications";
  if (!env.data_home.empty() && holds_desktop_file(env.data_home / "applications", QUILLVANE_DESKTOP_ID))
    return env.data_home / "applications";
  return std::nullopt;
}

std::vector<std::vector<std::string>> default_apps_settings_commands(const DesktopEnvironment& env) {
  std::vector<std::vector<std::string>> commands;
  if (has_desktop(env, "gnome")) commands.push_back({"gnome-control-center", "default-apps"});
  if (has_desktop(env, "kde")) commands.push_back({"kcmshell5", "kcm_componentchooser"});
  std::optional<fs::path> folder = registered_applications_folder(env);
  // This fallback folder may not exist yet.
  if (!folder && !env.data_home.empty()) folder = env.data_home / "applications";
  if (folder) commands.push_back({"xdg-open", folder->string()});
  return commands;
}

// A command counts as successful once its process starts; its exit status is not looked at, so a
// tool that fails later does not lead to the next command.
void open_default_apps_settings(const DesktopEnvironment& env) {
  for (const std::vector<std::string>& command : default_apps_settings_commands(env))
    if (spawn_detached(command)) return;
}

void open_default_apps_settings() { open_default_apps_settings(DesktopEnvironment::from_environment()); }

}  // namespace qv
