#pragma once
// Moving the page view on behalf of everyone else. Nothing here scrolls directly: each
// operation leaves a scroll request that the page view applies at its next drawing, when the
// new zoom's layout is in effect.

#include <cstdint>

#include "pdf/geometry.hpp"

namespace qv {

class App;

// The zoom factor of one step of the zoom buttons and keys, and of one wheel notch.
inline constexpr float ZOOM_STEP = 1.2f;

// Changes the zoom (clamped to 0.1..6.0) so that the content under screen point `from` at the
// old zoom comes to lie under `to`; the same point twice zooms about it. Before the view was
// laid out, or without pages, only the zoom changes.
void set_zoom(App& app, float zoom, Point from, Point to);

// set_zoom about the middle of the page view, which stays where it is.
void zoom_about_centre(App& app, float zoom);

// Turns fit-to-width on; the zoom is refitted at the next drawing.
void fit_to_width(App& app);

// The zoom at which the widest page fills `width` (46 logical pixels of it kept free).
float fit_width_zoom(const App& app, float width);

// The vertical offset at the App's zoom that shows at the view's top what `y` showed at
// `old_zoom`, in a view `view_width` wide: a point of a page stays that page's point, a point
// in the margin above a page keeps its distance from the page.
float offset_at_zoom(const App& app, float y, float old_zoom, float view_width);

// Scrolls so that the point `y` points below the top of page `page` is at the top of the view;
// y ≤ 0 shows the page's top with 8 logical pixels above it. A page beyond the last does
// nothing.
void scroll_to_page(App& app, std::uint64_t page, float y);

}  // namespace qv
