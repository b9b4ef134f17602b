#pragma once
// What the toolbar, the menus and the tool palette do on a click, apart from their drawing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/dialog_state.hpp"
#include "app/tools.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

class App;

// The export dialog's starting values for a document of `page_count` pages: pages 1 to the
// page count, 150 dpi, PNG, the current page (every page when there is only one).
ExportOptions default_export_options(std::uint64_t page_count);

// Opens the export dialog with its starting values, also over one already open.
void open_export_dialog(App& app);

// Opens the password protection dialog with empty fields, dropping a form already open.
void open_password_form(App& app);

// Makes `tool` the active tool. Typing ends first; every tool but Select drops the selected mark.
void choose_tool(App& app, Tool tool);

// A page number as typed: blanks around it, an optional "+", then decimal digits that fit in 64
// bits. None for anything else (a sign alone, a minus, other characters, an overflow, nothing).
std::optional<std::uint64_t> parse_page_number(std::string_view text);

// Goes to the typed page (0 and below the first page mean the first, beyond the last the last);
// text that is not a page number does nothing.
void go_to_typed_page(App& app, std::string_view text);

// Pages 0 … page_count − 1, turned one way.
RotatePages rotate_every_page(std::uint64_t page_count, bool clockwise);

// Pins the interface language, or lets it follow the desktop again (none). The language
// changes at once, the window title is sent again next frame and the settings are stored at
// the end of this frame. A status message goes with the language it was written in.
void choose_language(App& app, std::optional<Lang> lang);

}  // namespace qv
