/*
 * Checks the arithmetic that turns zoom steps and page jumps into scroll positions. set_zoom takes
 * a screen point before and after the step and posts a scroll_request that keeps the same page
 * point under it; scroll_to_page posts one for a page's top. Expected values come from
 * layout_pages, which places pages in content coordinates at the current zoom. The margin and gap
 * around pages stay 16 at any zoom, so positions do not simply scale.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/page_layout.hpp"
#include "app/zoom.hpp"
#include "app_fakes.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::fake_document;

// The screen position of a page point, as the page view draws it.
Point on_screen(const App& app, std::uint64_t page, Point p, Point scroll) {
  // The layout depends on app.zoom, so call this after the zoom has changed. The scroll is passed
  // in because a request is not yet in app.scroll.
  const Rect r = layout_pages(app, app.view_rect.width()).rects[page];
  return {app.view_rect.min.x + r.min.x + p.x * app.zoom - scroll.x, app.view_rect.min.y + r.min.y + p.y * app.zoom - scroll.y};
}

struct ZoomView : ::testing::Test {
  ZoomView() {
    h.app.document = fake_document({{595, 842}, {595, 842}, {595, 842}});
    h.app.view_rect = {{100, 50}, {1100, 850}};  // 1000 × 800
    h.app.scroll = {0, 500};
    // On at the start, so that a test can see whether a step turned it off.
    h.app.fit_width = true;
  }
  AppHarness h;
};

TEST_F(ZoomView, ZoomKeepsThePagePointUnderTheAnchor) {
  App& app = h.app;
  app.scroll = {50, 500};
  const Point anchor{600, 400};
  // The page point under the anchor now: page 0 (y 16..858), content (550, 850).
  const Rect r0 = layout_pages(app, 1000).rects[0];
  const Point page_point{(550 - r0.min.x) / 1.0f, (850 - r0.min.y) / 1.0f};
  // Moves the time on, so the new stamp cannot be equal to the old one by chance.
  h.clock.current += std::chrono::seconds(5);

  set_zoom(app, 1.5f, anchor, anchor);
  EXPECT_EQ(app.zoom, 1.5f);
  EXPECT_FALSE(app.fit_width);
  EXPECT_EQ(app.zoom_changed_at, h.clock.current);
  ASSERT_TRUE(app.scroll_request);
  const Point now = on_screen(app, 0, page_point, *app.scroll_request);
  EXPECT_NEAR(now.x, anchor.x, 1e-3);
  EXPECT_NEAR(now.y, anchor.y, 1e-3);

  // A second step in the same frame builds on the pending request.
  set_zoom(app, 2.0f, anchor, anchor);
  // app.scroll still has the value from zoom 1.0; starting from it would move the point away. The
  // wider tolerance allows for rounding over two steps.
  const Point again = on_screen(app, 0, page_point, *app.scroll_request);
  EXPECT_NEAR(again.x, anchor.x, 1e-2);
  EXPECT_NEAR(again.y, anchor.y, 1e-2);
}

TEST_F(ZoomView, NearTheTopLeftTheRequestIsClampedAtZero) {
  h.app.scroll = {0, 0};
  // The anchor lies at content y 10, above the page's top at 16. Zooming would ask for 16 + (10 -
  // 16) * 2 - 10 = -6, which becomes 0.
  set_zoom(h.app, 2.0f, {150, 60}, {150, 60});
  ASSERT_TRUE(h.app.scroll_request);
  EXPECT_EQ(*h.app.scroll_request, (Point{0, 0}));
}

TEST_F(ZoomView, SameZoomAndPointChangesNothingAndAPanMovesByTheDifference) {
  App& app = h.app;
  const auto before = app.zoom_changed_at;
  // A difference this small counts as no change, so fit-to-width mode survives it.
  set_zoom(app, 1.00001f, {500, 500}, {500, 500});
  EXPECT_FALSE(app.scroll_request);
  EXPECT_TRUE(app.fit_width);

  // The point moves by (-20, -30), so the scroll grows from (0, 500) to (20, 530). This is a pan:
  // neither the zoom time nor fit-to-width mode changes.
  set_zoom(app, 1.0f, {500, 500}, {480, 470});
  ASSERT_TRUE(app.scroll_request);
  EXPECT_EQ(*app.scroll_request, (Point{20, 530}));
  EXPECT_EQ(app.zoom_changed_at, before);
  EXPECT_TRUE(app.fit_width);
}

TEST_F(ZoomView, ZoomIsClamped) {
  // The limits are 0.1 and 6.
  set_zoom(h.app, 10, {500, 500}, {500, 500});
  EXPECT_EQ(h.app.zoom, 6.0f);
  set_zoom(h.app, 0.01f, {500, 500}, {500, 500});
  EXPECT_EQ(h.app.zoom, 0.1f);
}

TEST_F(ZoomView, AnAnchorInTheGapBelongsToTheNearerPageAndMidwayToTheUpperOne) {
  App& app = h.app;
  // Page 0: y 16..858, page 1: y 874..1716; the gap 858..874, midway 866.
  struct Case {
    float content_y;
    std::uint64_t page;
  };
  for (const Case& c : std::vector<Case>{{860, 0}, {866, 0}, {872, 1}}) {
    app.zoom = 1.0f;
    app.scroll = {0, 0};
    // A request left by the previous case would otherwise be the starting point of this one.
    app.scroll_request.reset();
    const Point anchor{600, 50 + c.content_y};
    set_zoom(app, 2.0f, anchor, anchor);
    // The anchor's distance from the top of its page doubles, so the page it belongs to shows.
    const PageLayout after = layout_pages(app, 1000);
    const float top_before = c.page == 0 ? 16.0f : 874.0f;
    // For 872 on page 1 this is 1716 + (872 - 874) * 2 - 872 = 840; counted from page 0 it would
    // be 856, so the result tells the pages apart.
    const float expected = after.rects[c.page].min.y + (c.content_y - top_before) * 2.0f - c.content_y;
    EXPECT_NEAR(app.scroll_request->y, std::max(expected, 0.0f), 1e-3) << c.content_y;
  }
}

TEST(Zoom, BeforeTheViewWasLaidOutOrWithoutPagesOnlyTheZoomChanges) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  set_zoom(app, 2.0f, {1, 1}, {1, 1});  // view_rect is still "nothing"
  EXPECT_EQ(app.zoom, 2.0f);
  // The mode stays on, so the width can still be fitted once there is a view and a page.
  EXPECT_TRUE(app.fit_width);
  EXPECT_FALSE(app.scroll_request);

  app.document.reset();
  app.view_rect = {{0, 0}, {800, 600}};
  set_zoom(app, 3.0f, {1, 1}, {1, 1});
  EXPECT_EQ(app.zoom, 3.0f);
  EXPECT_TRUE(app.fit_width);
  EXPECT_FALSE(app.scroll_request);
}

TEST(Zoom, FitWidth) {
  AppHarness h;
  App& app = h.app;
  EXPECT_EQ(fit_width_zoom(app, 1000), 1.0f);
  app.document = fake_document({{595, 842}, {300, 300}});
  // The widest page, 595, decides, and 46 of the view's width is kept free.
  EXPECT_NEAR(fit_width_zoom(app, 1000), (1000 - 46) / 595.0f, 1e-5);
  // 54 / 595 is about 0.09 and is raised to the lower limit.
  EXPECT_EQ(fit_width_zoom(app, 100), 0.1f);
  EXPECT_EQ(fit_width_zoom(app, 100000), 6.0f);
  // A document without pages is treated as if its widest page were 595.
  app.document = fake_document({});
  EXPECT_NEAR(fit_width_zoom(app, 1000), (1000 - 46) / 595.0f, 1e-5);
}

TEST(Zoom, ScrollToPage) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document({{595, 842}, {595, 842}});
  app.view_rect = {{0, 0}, {1000, 800}};
  app.scroll = {33, 400};
  app.zoom = 2.0f;
  scroll_to_page(app, 1, 0);  // page 1 top: 16 + 1684 + 16 = 1716
  // The top of page 1 at 1716 less 8, so a little of the gap stays visible. The horizontal
  // position is kept.
  EXPECT_EQ(app.scroll_request, (Point{33, 1708}));
  EXPECT_EQ(app.current_page, 1u);
  EXPECT_EQ(app.page_field, "2");
  scroll_to_page(app, 1, 10);
  // 10 page units at zoom 2 are 20, added to 1716; the 8 is not taken off here.
  EXPECT_EQ(app.scroll_request, (Point{33, 1736}));
  scroll_to_page(app, 0, 0);
  EXPECT_EQ(app.scroll_request, (Point{33, 8}));
  scroll_to_page(app, 0, -50);
  // An offset above the page's top gives the same result as 0.
  EXPECT_EQ(app.scroll_request, (Point{33, 8}));

  app.scroll_request.reset();
  // Page index 2 is beyond the two pages, so neither the scroll request nor the page field
  // changes.
  scroll_to_page(app, 2, 0);
  EXPECT_FALSE(app.scroll_request);
  EXPECT_EQ(app.page_field, "1");
}

}  // namespace
}  // namespace qv
