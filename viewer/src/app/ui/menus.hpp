#pragma once
// The main menu behind the menu button, with its submenus: recent files, the document menu and
// its current-page submenu, and the language menu. Every entry acts in the frame it is clicked
// and closes the whole menu.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

class App;

// The menu button (the logo, else the menu glyph) in the current row; while its menu is open,
// the menu below it.
void menu_button(App& app);

// The main menu's entries, drawn inside its popup.
void main_menu(App& app);

// "Save" and "Save as …", both disabled without a document.
void save_menu_items(bool document_open, App& app);

// The "Recent files" submenu: one entry per path (its file name, the path as hover text), or a
// grey note when there are none. A click opens the path.
void recent_files_menu(const std::vector<std::filesystem::path>& recent);

// The entries acting on the open document: export, print, password, sort pages, current page.
void document_menu(App& app);

// The "Current page" submenu: commands on `page` (and rotating every page), run at once.
void current_page_menu(App& app, std::uint64_t page);

// The "Language" submenu: follow the desktop, German or English.
void language_menu(App& app);

// A menu entry: the glyph and the label over a row as wide as the menu. True when clicked; the
// click closes the menu with its parents.
bool menu_entry(const char* id, const char* glyph, const char* label, const char* hover = nullptr);

}  // namespace qv
