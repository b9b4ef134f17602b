/*
 * Stacks the pages top to bottom, carrying y along as the next page's top edge and widening the
 * content where a page needs it.
 */
#include "app/page_layout.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"

namespace qv {

PageLayout layout_page_sizes(std::span<const PageInfo> pages, float zoom, float view_width) {
  PageLayout layout;
  layout.rects.reserve(pages.size());
  float y = PAGE_MARGIN;
  float right = view_width;
  for (const PageInfo& page : pages) {
    const float w = page.width * zoom;
    const float h = page.height * zoom;
    // A page 595 wide in a view of 800 starts at 102.5, rounded to 103; one 900 wide starts at 16
    // and widens the content to 932.
    const float x = std::round(std::max((view_width - w) * 0.5f, PAGE_MARGIN));
    layout.rects.push_back({{x, y}, {x + w, y + h}});
    right = std::max(right, x + w + PAGE_MARGIN);
    y = y + h + PAGE_MARGIN;
  }
  layout.width = right;
  layout.height = y;
  return layout;
}

PageLayout layout_pages(const App& app, float view_width) {
  if (!app.document) return {};
  return layout_page_sizes(app.document->pages, app.zoom, view_width);
}

}  // namespace qv
