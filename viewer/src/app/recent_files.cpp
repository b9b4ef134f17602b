/*
 * Keeps the recent-files list in the settings newest first and turns its paths into display
 * strings. Only add_recent_file changes the list; the menu and welcome-screen builders read it and
 * pass each path through entry_for, so both label a file the same way. The remaining functions are
 * text helpers without state.
 */
#include "app/recent_files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

RecentEntry entry_for(const std::filesystem::path& path) {
  std::string text = path_display_text(path);
  std::string name = file_name_string(path.native());
  std::string label = name.empty() ? text : std::move(name);
  return {path, std::move(text), std::move(label), parent_folder_string(path.native())};
}


}  // namespace

void add_recent_file(Settings& settings, const std::filesystem::path& path) {
  if (path.empty() || path.native().starts_with("content:")) return;
  std::filesystem::path canonical = canonical_form(path);
  std::erase_if(settings.recent, [&](const std::filesystem::path& entry) {
    // The direct comparison spares an exact match the canonical_form call; the second test catches
    // entries stored in another form, such as through a link.
    return entry == canonical || canonical_form(entry) == canonical;
  });
  settings.recent.insert(settings.recent.begin(), std::move(canonical));
  if (settings.recent.size() > RECENT_FILES_KEPT) settings.recent.resize(RECENT_FILES_KEPT);
}

std::vector<RecentEntry> recent_menu_entries(const std::vector<std::filesystem::path>& recent) {
  std::vector<RecentEntry> entries;
  for (const std::filesystem::path& path : recent) entries.push_back(entry_for(path));
  return entries;
}

std::vector<RecentEntry> recent_list_rows(const std::vector<std::filesystem::path>& recent) {
  std::vector<RecentEntry> rows;
  for (std::size_t i = 0; i < recent.size() && i < RECENT_LIST_ROWS; ++i) rows.push_back(entry_for(recent[i]));
  return rows;
}

std::string saved_status_text(std::string_view path_text, std::string_view name) {
  return fmt::format("{} {}", tr("Saved:", "Gespeichert:"), name.empty() ? path_text : name);
}

std::u32string text_characters(std::string_view utf8) { return utf32_from_utf8(utf8); }

std::string shorten_middle(std::u32string_view characters, std::size_t limit) {
  std::size_t n = characters.size();
  // With 20 characters and limit 10, k is 4 and head is 6, giving 6 + 1 + 4 = 11 characters. The
  // ellipsis goes in whatever the length, and in text shorter than limit the two parts overlap and
  // repeat characters.
  std::size_t k = std::min(n, 2 * limit / 5);
  std::size_t head = std::min(n, limit - k);
  std::string out;
  for (char32_t c : characters.substr(0, head)) append_utf8(out, c);
  out += "\u2026";
  for (char32_t c : characters.substr(n - k)) append_utf8(out, c);
  return out;
}

}  // namespace qv
