#pragma once
// The recent-files list of the settings, and what the "Recent files" menu and the welcome
// screen's list show of it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"
#include "platform/file_io.hpp"

namespace qv {

inline constexpr std::size_t RECENT_FILES_KEPT = 10;
inline constexpr std::size_t RECENT_LIST_ROWS = 6;  // rows of the welcome screen's list

// Records a path at the front of `recent`: made absolute and canonical (links resolved where
// they exist), every entry naming the same file removed, at most RECENT_FILES_KEPT kept. A
// path whose text begins with "content:" is not recorded. Linux file names are case-sensitive,
// so paths are compared exactly, after both were made canonical.
void add_recent_file(Settings& settings, const std::filesystem::path& path);

// One entry as the menu and the welcome list show it.
struct RecentEntry {
  std::filesystem::path path;  // what a click opens
  std::string text;            // the whole entry as display text: the tooltip
  std::string label;           // its file name, or the whole entry when it has none
  std::string folder;          // the folder part, empty when it has none
};

// Every entry, in list order (the menu).
std::vector<RecentEntry> recent_menu_entries(const std::vector<std::filesystem::path>& recent);

// The first RECENT_LIST_ROWS entries (the welcome screen).
std::vector<RecentEntry> recent_list_rows(const std::vector<std::filesystem::path>& recent);

// The status after a save: "Saved: " and the name, or the path text when the name is empty.
std::string saved_status_text(std::string_view path_text, std::string_view name);

// The characters (code points) of a UTF-8 text, invalid sequences as U+FFFD.
std::u32string text_characters(std::string_view utf8);

// The first m − k characters, "…" and the last k, with k = min(n, ⌊2m ÷ 5⌋): m + 1 characters.
// The caller keeps m − k ≤ n (true whenever m ≤ n); beyond that the first part is all n.
std::string shorten_middle(std::u32string_view characters, std::size_t limit);

}  // namespace qv
