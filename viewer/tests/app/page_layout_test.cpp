/*
 * Checks the arithmetic that stacks pages in one column: each page is scaled by the zoom, centred
 * in the view and set 16 below the one before. A table feeds page sizes, zoom and view width
 * straight to layout_page_sizes. The last test goes through layout_pages instead, which takes the
 * pages and the zoom from the app.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/page_layout.hpp"
#include "app_fakes.hpp"

namespace qv {
namespace {

std::vector<PageInfo> pages(std::vector<std::pair<float, float>> sizes) {
  std::vector<PageInfo> infos;
  for (auto [w, h] : sizes) infos.push_back({w, h});
  return infos;
}

struct LayoutCase {
  const char* what;
  std::vector<std::pair<float, float>> sizes;
  float zoom;
  float view_width;
  std::vector<Rect> rects;
  // The view's width, or the widest page plus 16 on both sides if that is more: 1190 + 32 = 1222
  // in a view of 1000.
  float width;
  float height;
};

TEST(PageLayout, Table) {
  const std::vector<LayoutCase> cases = {
      {"A4 centred, 202.5 rounds up", {{595, 842}}, 1.0f, 1000, {{{203, 16}, {798, 858}}}, 1000, 874},
      {"wider than the view starts at the margin", {{595, 842}}, 2.0f, 1000, {{{16, 16}, {1206, 1700}}}, 1222, 1716},
      {"pages stack with the margin between", {{100, 100}, {100, 200}}, 1.0f, 400,
       {{{150, 16}, {250, 116}}, {{150, 132}, {250, 332}}}, 400, 348},
      {"mixed widths are each centred; the widest sets the width", {{300, 100}, {1200, 100}}, 1.0f, 1000,
       {{{350, 16}, {650, 116}}, {{16, 132}, {1216, 232}}}, 1232, 248},
      // A page shown turned by a quarter is laid out with its displayed (swapped) size.
      {"rotated A4 (842 wide as displayed)", {{842, 595}}, 1.0f, 1000, {{{79, 16}, {921, 611}}}, 1000, 627},
      {"fractions of heights are kept at other zooms", {{100, 101}}, 0.5f, 200, {{{75, 16}, {125, 66.5f}}}, 200, 82.5f},
      {"no pages: margin only", {}, 1.0f, 500, {}, 500, 16},
      {"view narrower than two margins", {{10, 10}}, 1.0f, 20, {{{16, 16}, {26, 26}}}, 42, 42},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PageInfo> infos = pages(c.sizes);
    const PageLayout layout = layout_page_sizes(infos, c.zoom, c.view_width);
    EXPECT_EQ(layout.rects, c.rects);
    EXPECT_FLOAT_EQ(layout.width, c.width);
    EXPECT_FLOAT_EQ(layout.height, c.height);
  }
}

// 595 tells the rounding rules apart: half to even would turn 202.5 into 202, while 201.5 becomes
// 202 either way.
TEST(PageLayout, HalfPixelsRoundAwayFromZero) {
  // (1000 − 595) / 2 = 202.5 -> 203; (1001 − 596) / 2 = 202.5 -> 203; (1000 − 597) / 2 = 201.5 -> 202
  for (auto [page_width, x] : std::vector<std::pair<float, float>>{{595, 203}, {597, 202}, {594, 203}}) {
    const std::vector<PageInfo> infos = pages({{page_width, 10}});
    EXPECT_EQ(layout_page_sizes(infos, 1.0f, 1000).rects[0].min.x, x) << page_width;
  }
}

// Without a document both sizes are 0, whereas an empty page list still yields the view's width
// and a height of 16.
TEST(PageLayout, AppWithoutDocumentHasNoSize) {
  test::AppHarness h;
  const PageLayout layout = layout_pages(h.app, 800);
  EXPECT_TRUE(layout.rects.empty());
  EXPECT_EQ(layout.width, 0);
  EXPECT_EQ(layout.height, 0);

  // At zoom 2 the page is 400 × 600, so its left edge is (800 − 400) / 2 = 200.
  h.app.document = test::fake_document({{200, 300}});
  h.app.zoom = 2.0f;
  EXPECT_EQ(layout_pages(h.app, 800).rects, (std::vector<Rect>{{{200, 16}, {600, 616}}}));
}

}  // namespace
}  // namespace qv
