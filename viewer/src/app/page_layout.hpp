#pragma once
// Where each page of the active document lies in the page view's scrollable column.

#include <span>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;

// The margin left and right of a page wider than the view, above, between and below pages;
// it does not scale with the zoom.
inline constexpr float PAGE_MARGIN = 16.0f;

// The page rectangles in content coordinates (logical pixels, origin at the content's
// top-left, y downwards) at one zoom, for one view width.
struct PageLayout {
  std::vector<Rect> rects;  // one per page, in page order
  float width = 0;          // the widest right edge plus the margin, at least the view width
  float height = 0;         // the bottom of the last page plus the margin
};

// Lays pages of the given sizes (points, as displayed) out at `zoom` for a view `view_width`
// wide: each page centred on its own (x rounded half away from zero), or at the margin when
// it does not fit.
PageLayout layout_page_sizes(std::span<const PageInfo> pages, float zoom, float view_width);

// The layout of the App's document at its zoom; no rectangles and no size without a document.
PageLayout layout_pages(const App& app, float view_width);

}  // namespace qv
