#pragma once
// Whether Quillvane is the desktop's default PDF application, and the way to the settings where
// the user can make it so. The desktop's configuration is only read, never written: installing
// quillvane.desktop is done outside the program.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* QUILLVANE_DESKTOP_ID = "quillvane.desktop";

// The folders and desktop names the check reads. from_environment() takes them from the XDG
// variables with their standard defaults; tests build their own.
struct DesktopEnvironment {
  std::filesystem::path config_home;               // ${XDG_CONFIG_HOME:-~/.config}
  std::vector<std::filesystem::path> config_dirs;  // ${XDG_CONFIG_DIRS:-/etc/xdg}
  std::filesystem::path data_home;                 // ${XDG_DATA_HOME:-~/.local/share}
  std::vector<std::filesystem::path> data_dirs;    // ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
  std::vector<std::string> desktops;               // $XDG_CURRENT_DESKTOP, in order, lower-case

  static DesktopEnvironment from_environment();
};

// The mimeapps.list files in the order they are consulted: per folder (user configuration,
// system configuration, then the older places below the data folders) the desktop-specific
// lists first, then the general one.
std::vector<std::filesystem::path> mimeapps_list_files(const DesktopEnvironment& env);

// True when the application/pdf default is quillvane.desktop: the first mimeapps.list that
// names an installed application for application/pdf in [Default Applications] decides, by
// the first installed application it names.
bool is_default_pdf_app(const DesktopEnvironment& env);
bool is_default_pdf_app();

// The applications folder that holds quillvane.desktop: a system folder first, else the user's
// own; none when the program is not installed as a desktop application.
std::optional<std::filesystem::path> registered_applications_folder(const DesktopEnvironment& env);

// The programs to try for showing the default-application settings, in order; the first one
// that starts is used. GNOME and KDE have their own pages; otherwise, and when those tools are
// missing, the file manager opens the applications folder that holds (or would hold)
// quillvane.desktop.
std::vector<std::vector<std::string>> default_apps_settings_commands(const DesktopEnvironment& env);

// Starts the first of those commands that starts, detached and without a shell; nothing is
// reported either way.
void open_default_apps_settings(const DesktopEnvironment& env);
void open_default_apps_settings();

}  // namespace qv
