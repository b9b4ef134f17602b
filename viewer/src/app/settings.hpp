#pragma once
// The settings remembered between runs, and their stored text:
// (recent:[],hide_sidebar:false,hl_color:0,ink_color:1,ink_width:2.0,text_color:0,text_size:14.0,text_bold:false,lang:None)

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/ui_language.hpp"

namespace qv {

class SettingsStore;

struct Settings {
  std::vector<std::filesystem::path> recent;  // newest first, at most 10 (add_recent_file)
  bool hide_sidebar = false;
  std::uint64_t hl_color = 0;    // HIGHLIGHT_PALETTE row; above 4 means the last
  std::uint64_t ink_color = 1;   // INK_PALETTE row for pen strokes
  float ink_width = 2.0f;        // points
  std::uint64_t text_color = 0;  // INK_PALETTE row for text boxes
  float text_size = 14.0f;       // points
  bool text_bold = false;
  std::optional<Lang> lang;  // none: follow the desktop's language

  bool operator==(const Settings&) const = default;
};

// The key of the settings text in the store.
inline constexpr std::string_view SETTINGS_KEY = "settings";

// The stored text, one line, fields in declaration order.
std::string settings_text(const Settings& settings);

// Reads a stored text. Accepted beyond what settings_text writes: the record name "Settings"
// before "(", white space between the parts, fields in any order, missing fields (defaults),
// unknown fields (skipped with their value) and a comma after the last field. Any error gives
// none.
std::optional<Settings> parse_settings_text(std::string_view text);

// The settings in the store: defaults when there is no text or it does not read; such a store
// is not written again until a setting differs from the defaults. A text that reads is written
// again (in the writer's form) at the next save.
Settings load_settings(SettingsStore& store);

// Puts the settings text into the store (a change only when it differs); the caller flushes.
void save_settings(SettingsStore& store, const Settings& settings);

// The interface language the settings ask for: `lang`, else the desktop's.
Lang settings_language(const Settings& settings);

}  // namespace qv
