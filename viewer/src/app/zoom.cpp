/*
 * Changes the zoom while holding a chosen page point in place, and works out scroll offsets to
 * match. Points pass from the screen to scrolled content, then to unscaled page units, and back
 * through the layout at the new zoom. The layout depends on app.zoom, so the old one must be taken
 * before the zoom is written. Nothing scrolls here: the target is left in app.scroll_request.
 */
#include "app/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/app.hpp"
#include "app/page_layout.hpp"

namespace qv {

namespace {

constexpr float ZOOM_EPSILON = 0.0001f;

bool is_finite(const Rect& r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

float clamp_zoom(float z) { return std::min(std::max(z, MIN_ZOOM), MAX_ZOOM); }

// The page an anchor in content coordinates belongs to: the first whose rectangle holds it,
// else (with several pages) the one whose vertical extent is nearest, the earlier on a tie.
std::size_t anchor_page(const PageLayout& layout, Point c) {
  for (std::size_t i = 0; i < layout.rects.size(); ++i)
    if (layout.rects[i].contains(c)) return i;
  if (layout.rects.size() == 1) return 0;
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < layout.rects.size(); ++i) {
    const Rect& r = layout.rects[i];
    // Distance beyond the page's upper or lower edge, negative between them: for a page from 100
    // to 300, y = 320 gives 120 - 100 = 20.
    const float distance = std::abs(r.center().y - c.y) - r.height() * 0.5f;
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

// Brings the page point under `from` to `to`, both on screen. With the view at 0, scroll 100, both
// points at 50 and a page top of 10 in both layouts, zooming from 1 to 2 gives content 150, page
// point 140, new content 290 and scroll 240.
void set_zoom(App& app, float zoom, Point from, Point to) {
  const float z = clamp_zoom(zoom);
  const float old = app.zoom;
  const bool zoom_changes = std::abs(z - old) >= ZOOM_EPSILON;
  if (!zoom_changes && from == to) return;
  const Rect view = app.view_rect;
  if (!is_finite(view) || view.width() <= 0) {
    app.zoom = z;
    return;
  }
  const PageLayout before = layout_pages(app, view.width());
  if (before.rects.empty()) {
    app.zoom = z;
    return;
  }
  // A request not yet carried out counts as the current position, so several zooms in a row build
  // on each other.
  const Point c0 = app.scroll_request.value_or(app.scroll);
  const Point c{from.x - view.min.x + c0.x, from.y - view.min.y + c0.y};
  const std::size_t page = anchor_page(before, c);
  // A mere move leaves fit-to-width on; a real zoom change ends it.
  if (zoom_changes) {
    app.zoom = z;
    app.zoom_changed_at = app.services.clock.now();
    app.fit_width = false;
  }
  const PageLayout after = layout_pages(app, view.width());
  const Rect& old_rect = before.rects[page];
  const Rect& new_rect = after.rects[page];
  const Point p{(c.x - old_rect.min.x) / old, (c.y - old_rect.min.y) / old};
  const Point moved{new_rect.min.x + p.x * app.zoom, new_rect.min.y + p.y * app.zoom};
  // Page units are scaled by app.zoom, not `z`, since a change below the epsilon was not stored.
  // Only negative offsets are cut off here.
  app.scroll_request = Point{std::max(moved.x - (to.x - view.min.x), 0.0f), std::max(moved.y - (to.y - view.min.y), 0.0f)};
}

void zoom_about_centre(App& app, float zoom) {
  const Point centre = app.view_rect.center();
  set_zoom(app, zoom, centre, centre);
}

// Only records the request; the zoom is not computed here.
void fit_to_width(App& app) {
  app.fit_width = true;
  app.refit_pending = true;
}

// 46 of the width stays free and the widest page decides: a width of 641 gives 1.0 for a page 595
// wide and 0.5 for 1190, before clamping. The floor of 1 avoids dividing by zero.
float fit_width_zoom(const App& app, float width) {
  if (!app.document) return 1.0f;
  float widest = 0;
  for (const PageInfo& page : app.document->pages) widest = std::max(widest, page.width);
  if (app.document->pages.empty()) return clamp_zoom((width - 46.0f) / 595.0f);
  return clamp_zoom((width - 46.0f) / std::max(widest, 1.0f));
}

// Expects app.zoom to hold the new zoom already. With a page top moving from 100 to 190 and the
// zoom from 1 to 2, y = 150 becomes 190 + 50 * 2 = 290, and y = 95, in the margin, becomes 185.
float offset_at_zoom(const App& app, float y, float old_zoom, float view_width) {
  if (!app.document || app.document->pages.empty() || !(old_zoom > 0)) return y * app.zoom / old_zoom;
  const PageLayout before = layout_page_sizes(app.document->pages, old_zoom, view_width);
  const PageLayout after = layout_pages(app, view_width);
  // The page whose top, margin above it included, is the last at or above the offset.
  std::size_t page = 0;
  for (std::size_t i = 0; i < before.rects.size(); ++i)
    if (before.rects[i].min.y - PAGE_MARGIN <= y) page = i;
  const float top = before.rects[page].min.y;
  const float moved = y >= top ? after.rects[page].min.y + (y - top) * app.zoom / old_zoom  // into the page: scaled
                               : after.rects[page].min.y - (top - y);                       // in the margin: kept
  return std::max(moved, 0.0f);
}

// `y` is in unscaled page units. At zoom 2 with the page top at 500, y = 30 scrolls to 560, while
// y = 0 gives 492, leaving 8 visible above the page. A page past the end changes nothing.
void scroll_to_page(App& app, std::uint64_t page, float y) {
  const PageLayout layout = layout_pages(app, app.view_rect.width());
  if (page >= layout.rects.size()) return;
  float target = std::max(y, 0.0f) * app.zoom + layout.rects[page].min.y;
  if (y <= 0) target -= 8.0f;
  app.scroll_request = Point{app.scroll.x, std::max(target, 0.0f)};
  app.current_page = page;
  app.page_field = std::to_string(page + 1);
}

}  // namespace qv
