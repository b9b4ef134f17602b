#pragma once
// The thumbnail sidebar left of the page view. For now a list of the pages by number; a click
// asks for the page to be shown.

#include <cstdint>
#include <optional>

#include "pdf/document_commands.hpp"

namespace qv {

class App;

// What the sidebar asks for in one frame; its caller carries it out after drawing it.
struct SidebarResults {
  std::optional<std::uint64_t> page_to_show;
  std::optional<DocumentCommand> pending_command;
};

void show_thumbnail_sidebar(App& app, SidebarResults& results);

}  // namespace qv
