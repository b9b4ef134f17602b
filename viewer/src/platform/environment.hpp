#pragma once
// The user's environment: XDG folders, the desktop's interface language and the free memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pdf/ui_language.hpp"

namespace qv {

// $HOME, else the password database's home folder; empty when neither is known.
std::filesystem::path home_folder();

// ${XDG_CONFIG_HOME:-~/.config}
std::filesystem::path xdg_config_home();

// ${XDG_STATE_HOME:-~/.local/state}
std::filesystem::path xdg_state_home();

// ${XDG_DATA_HOME:-~/.local/share}
std::filesystem::path xdg_data_home();

// $XDG_RUNTIME_DIR when set to an absolute path, else none.
std::optional<std::filesystem::path> xdg_runtime_dir();

// The desktop's interface language: the first of LANGUAGE (its first item), LC_ALL,
// LC_MESSAGES, LANG that is set and not empty; German when its language part is "de".
Lang system_ui_language();

// What a child program that shows text (a dialog) needs in its environment to read and show
// UTF-8: none when the locale the environment names is installed and UTF-8; else
// "LC_ALL=" and a UTF-8 locale: the named one's language and territory in UTF-8 when that is
// installed, else C.UTF-8. (A locale that is not installed makes the C library fall back to
// "C", plain ASCII, for every category.) None when no UTF-8 locale is installed at all.
std::optional<std::string> utf8_locale_entry();

// The memory the system can give without swapping (MemAvailable of /proc/meminfo), in bytes;
// none when it cannot be read.
std::optional<std::uint64_t> available_memory();

}  // namespace qv
