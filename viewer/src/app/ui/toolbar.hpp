#pragma once
// The top toolbar of the wide layout, the compact header of the narrow one and the narrow
// layout's bottom tool palette. Each click is carried out at once on the App.
//
// The toolbar is one row 30 logical pixels high: a right-hand group (organiser toggle,
// rotation, undo and redo, page number, find) anchored at the right edge, and a left-hand part
// (menu, file buttons, merge, the tools and their options) in the width that remains, drawn at
// one of three levels of detail chosen from the widths it needed when last drawn.

#include <array>
#include <cstdint>
#include <optional>

#include "app/tools.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"

namespace qv {

class App;
class RightToLeftRow;
class ShellPort;

inline constexpr float TOOLBAR_ROW_HEIGHT = 30.0f;
// Below this row width the right-hand group drops its labels.
inline constexpr float TOOLBAR_COMPACT_BELOW = 1180.0f;

// One tool button: its glyph (none: the painted cover icon), its label and its key.
struct ToolButton {
  const char* glyph;
  const char* english;
  const char* german;
  Tool tool;
  const char* key;
};

inline constexpr std::array<ToolButton, 6> TOOL_BUTTONS{{
    {icon::SELECT, "Select", "Auswählen", Tool::Select, "V"},
    {icon::HIGHLIGHT, "Highlight", "Markieren", Tool::Highlight, "H"},
    {icon::TEXT, "Text", "Text", Tool::Text, "T"},
    {icon::EDIT_TEXT, "Edit text", "Text ändern", Tool::EditText, "E"},
    {icon::PEN, "Pen", "Stift", Tool::Pen, "P"},
    {nullptr, "Cover", "Abdecken", Tool::Cover, "W"},
}};

// The wide layout's toolbar, drawn into the current panel. Asks the shell for another frame
// while its left-hand part has not settled on the form that fits.
void show_toolbar(bool document_open, App& app, ShellPort& shell);

// The detail level of the left-hand part for the width it has: 0 (everything) when it fits
// the width level 0 last needed, else 1 (tool buttons without labels) when it fits level 1's,
// else 2 (also without "Merge PDFs", Print and Export).
int toolbar_detail_level(float available, float full_width, float reduced_width);

// The left-hand part at a detail level; returns the width it took.
float toolbar_left_part(App& app, int level);

// Save, and below level 2 Print and Export, on the row whose top is at screen height `top`;
// disabled without a document.
void toolbar_file_buttons(float top, bool document_open, App& app, bool print_and_export);

// The tool buttons (with their labels when `labels`) and the image button.
void tool_row(App& app, bool labels);

// The split button "90°" with its drop-down of more rotations; a choice goes to `pending`.
void rotate_group(std::optional<DocumentCommand>& pending, std::uint64_t current_page, std::uint64_t page_count,
                  bool compact);
void rotate_menu(std::optional<DocumentCommand>& pending, std::uint64_t current_page, std::uint64_t page_count);

// The find toggle, and the organiser toggle (labelled when `labels`, with `hover` as its hover
// text when not null), each at least `min_size`, placed next in `row`.
void find_toggle(App& app, RightToLeftRow& row, ImVec2 min_size);
void organiser_toggle(App& app, RightToLeftRow& row, bool labels, ImVec2 min_size, const char* hover);

// The toolbar's undo and redo buttons, and the larger pair of the compact header.
void undo_button(bool enabled, App& app);
void redo_button(bool enabled, App& app);
void compact_undo_button(bool enabled, App& app);
void compact_redo_button(bool enabled, App& app);

// The narrow layout's header: the menu button, then (with a document) the title, undo, redo,
// the organiser toggle and find.
void show_compact_header(App& app, bool document_open);

// The narrow layout's bottom palette: the organiser's tools, or the tool options, a busy line
// while a job runs and seven large buttons for the tools and inserting an image.
void show_tool_palette(App& app);

}  // namespace qv
