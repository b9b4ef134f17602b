#pragma once
// The page organiser's logic apart from its drawing: opening and closing it, its keys, the
// tile sizes, the selection rules of a click and of a drag, and carrying out what the
// organiser grid and the thumbnail sidebar hand back after they were drawn.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/page_transfer.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;
struct FrameInput;

// Opens the organiser (selecting just the current page) or closes it (showing the lowest
// selected page, if any). Ends typing and any page drag first.
void toggle_organiser(App& app);

// The organiser's keys, unless a widget has the keyboard focus or any dialog is open (the
// dialog takes its keys): Delete deletes the selected pages, Ctrl+A (taken) selects every page, Escape or Enter
// closes the organiser. True when the organiser was closed; the grid is not drawn then.
bool organiser_keys(App& app, FrameInput& input);

// The sizes of the organiser's tiles for an available width, in logical pixels.
struct OrganiserMetrics {
  float thumb_width = 0;        // w: the image box's width, 90..150
  float max_aspect = 0;         // a: the largest page height / width, 0.5..1.6
  Point cell;                   // (w + 36, a·w + 40)
  std::int32_t pixel_width = 0; // w in physical pixels
};
OrganiserMetrics organiser_metrics(const App& app, float available_width, float pixels_per_point);

// A primary click on tile `page`: Ctrl toggles it, else Shift selects the range from the
// lowest selected page to it, else it alone is selected.
void organiser_click(App& app, std::uint64_t page, bool ctrl, bool shift);

// A drag starting on tile `page`: an unselected page becomes the selection; the selection is
// dragged.
void start_organiser_drag(App& app, std::uint64_t page);

// What the organiser grid hands back in one frame.
struct OrganiserResults {
  std::vector<Rect> tiles;                  // one thumbnail rectangle per page, page order
  std::optional<std::uint64_t> opened_page; // a double click
  std::optional<DocumentCommand> pending_command;
  std::optional<PageTransfer> pending_transfer;
};

// Carries out the grid's requests: a transfer (a command of the same frame is then dropped),
// else the command (a reorder keeps the selected pages selected at their new places, a
// deletion empties the selection), then a page to open in the page view.
void run_organiser_results(App& app, OrganiserResults& results);

// What the thumbnail sidebar hands back in one frame.
struct SidebarResults {
  std::optional<std::uint64_t> page_to_show;
  std::optional<DocumentCommand> pending_command;
  std::optional<PageTransfer> pending_transfer;
};

// Shows the clicked page, then runs the transfer (dropping a command of the same frame) or
// else the command.
void run_sidebar_results(App& app, SidebarResults& results);

}  // namespace qv
