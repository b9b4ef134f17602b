#pragma once
// What the pointer does on the page view, tool by tool: selecting, moving and resizing marks,
// selecting page text, text and area highlights, pen strokes, new text boxes, cover
// rectangles and the start of an edit of existing text. The GUI reports the pointer's events
// of one frame as a PagePointerInput; everything else lives in the App, so whole gestures run
// in tests without a window.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/frame.hpp"
#include "app/page_layout.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;

// The pointer's events over the page view's region in one frame. Positions are on screen,
// in logical pixels.
struct PagePointerInput {
  // The latest pointer position while the region is hovered, else the position of the pointer
  // that interacts with it (a drag that left the region); none when neither.
  std::optional<Point> pointer;
  std::optional<Point> press_origin;  // where the primary button went down
  bool clicked = false;               // a primary click: pressed and released without a drag
  int click_count = 1;                // 2 for the second click of a double click
  bool secondary_clicked = false;
  bool long_touched = false;
  bool drag_started = false;  // the primary button, held since a press on the region, began to drag
  bool dragged = false;       // the drag goes on (also in the frame it started)
  bool drag_stopped = false;  // the drag ended in this frame
  bool multi_touch = false;   // a gesture of two or more touch points is in progress
  // A text box was being typed into when the button went down. The editor gives up the focus
  // on the press already, so the click that follows still counts as the one that ended typing.
  bool typing_at_press = false;
};

// What the GUI does after the pointer handling.
struct PagePointerOutcome {
  std::optional<PointerShape> shape;  // the pointer shape over a page while nothing is dragged
  bool open_context_menu = false;     // a secondary click or long touch opens the page menu
  float scroll = 0;                   // scroll the view by this much (negative: towards the start)
};

// Distances in logical pixels; the view-space tests divide them by the zoom.
inline constexpr float AUTO_SCROLL_EDGE = 20.0f;
inline constexpr float AUTO_SCROLL_STEP = 12.0f;
inline constexpr float STROKE_POINT_SPACING = 0.6f;
inline constexpr float AREA_MIN_SIDE = 2.0f;  // view space: a smaller rectangle makes nothing
inline constexpr float STROKE_TOLERANCE = 0.25f;

// Runs one frame of the current tool on the page view: `layout` is the page layout (content
// coordinates) and `origin` the screen position of content point (0, 0).
PagePointerOutcome handle_page_pointer(App& app, const PagePointerInput& input, const PageLayout& layout,
                                       Point origin);

// Turns the page-text selection into a highlight mark in the highlight colour; the selection
// is cleared either way, and nothing is recorded when it covers no character box.
void highlight_selection(App& app);

// Douglas–Peucker with a tolerance of 0.25 (view space); two points or fewer are kept as they
// are.
std::vector<Point> simplify_stroke(std::span<const Point> points);

// The view-space position lies on the resize handle of the mark with that id on that page: 7
// logical pixels around a point 3 logical pixels beyond its lower-right corner. Only cover
// rectangles, text boxes and images have one.
bool hit_resize_handle(const App& app, std::uint64_t id, std::uint64_t page, Point position);

}  // namespace qv
