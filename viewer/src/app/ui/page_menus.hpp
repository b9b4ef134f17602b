#pragma once
// The context menus of the page tiles, of the sidebar and of the organiser, and the "Move to" /
// "Copy to" submenus every "To tab" menu shows. The menus change nothing while drawn: they
// write what was chosen into their caller's pending slots.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/page_transfer.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"

namespace qv {

class App;

// One other tab that can receive pages.
struct TabTarget {
  std::uint64_t tab = 0;
  std::string title;
};

// The tabs other than the active one that hold a document, in tab order.
std::vector<TabTarget> transfer_targets(const App& app);

// Inside an open menu: the "Move to" and "Copy to" submenus for `count` pages. The move
// targets are disabled unless fewer than all pages would move. The choice made in this frame.
std::optional<TransferChoice> move_copy_menu(App& app, std::uint64_t count);

// Inside a submenu: one entry per target, then "New tab"; a click fills `choice` and closes
// the whole menu.
void tab_target_list(bool enabled, std::span<const TabTarget> targets, bool move_pages,
                     std::optional<TransferChoice>& choice);

// Inside the context menu of sidebar tile `page` (of `count` pages): its entries act on that
// page alone.
void thumbnail_context_menu(App& app, std::uint64_t page, std::uint64_t count,
                            std::optional<DocumentCommand>& pending_command,
                            std::optional<PageTransfer>& pending_transfer);

// Inside the context menu of organiser tile `page` (of `count` pages): its entries act on the
// selection, which becomes the page alone when it did not hold it.
void organiser_context_menu(App& app, std::uint64_t page, std::uint64_t count,
                            std::optional<DocumentCommand>& pending_command,
                            std::optional<PageTransfer>& pending_transfer);

// A menu entry showing `face` across the menu's width; true on a click, which closes the menu
// and its parents.
bool menu_button(const char* id, const IconText& face, bool enabled = true);

// A submenu entry showing `face`; true while its submenu is open (end it with EndMenu).
bool icon_submenu(const char* id, const IconText& face, bool enabled = true);

}  // namespace qv
