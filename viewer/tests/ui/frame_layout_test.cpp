// Which panels a frame draws, and where, as the window's width crosses the narrow layout's edge.

#include <gtest/gtest.h>

#include "ui_harness.hpp"

namespace qv {
namespace {

// Keeps only the kinds, in drawing order, so one comparison catches a missing, an extra or a
// misplaced panel.
std::vector<PanelKind> kinds(const std::vector<DrawnPanel>& panels) {
  std::vector<PanelKind> out;
  for (const DrawnPanel& p : panels) out.push_back(p.kind);
  return out;
}

using K = PanelKind;

struct LayoutCase {
  const char* name;
  float width;
  bool document;
  std::size_t tabs;
  std::vector<PanelKind> panels;
};

TEST(FrameLayout, PanelsFollowTheWidthAndTheDocument) {
  // The edge lies at 760: a width of 759.9 still gets the compact header, and 760.0 gets the
  // toolbar and status bar.
  const LayoutCase cases[] = {
      {"narrow, empty", 759.9f, false, 1, {K::CompactHeader, K::Central}},
      {"wide, empty", 760.0f, false, 1, {K::Toolbar, K::StatusBar, K::Central}},
      {"narrow, two tabs", 759.9f, false, 2, {K::CompactHeader, K::TabStrip, K::Central}},
      {"narrow, document", 759.9f, true, 1, {K::CompactHeader, K::ToolPalette, K::Central}},
      {"wide, document", 760.0f, true, 1, {K::Toolbar, K::TabStrip, K::StatusBar, K::Sidebar, K::Central}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::UiHarness ui(test::HidingFontSource{}, {c.width, 700});
    if (c.document || c.tabs > 1) test::give_tabs(ui.app(), c.tabs);
    // Only the active tab loses its document here; the number of tabs stays, which is how two tabs
    // without an open document come about.
    if (!c.document) ui.app().document.reset();
    ui.frames(3);
    EXPECT_EQ(kinds(ui.drawer().drawn_panels()), c.panels);
  }
}

TEST(FrameLayout, PanelsTakeTheOuterEdgesInOrderAndTheCentreTakesTheRest) {
  test::UiHarness ui;
  test::give_tabs(ui.app(), 2);
  ui.app().search_open = true;
  ui.frames(3);
  const std::vector<DrawnPanel>& panels = ui.drawer().drawn_panels();
  // Asserted because the rectangles below are picked by position. The list follows the order of
  // layout, not of height: the status bar comes fourth but lies at the bottom, so the sidebar can
  // end at its upper edge.
  ASSERT_EQ(kinds(panels), (std::vector<PanelKind>{K::Toolbar, K::TabStrip, K::SearchBar, K::StatusBar, K::Sidebar, K::Central}));
  const Rect toolbar = panels[0].rect, strip = panels[1].rect, search = panels[2].rect, status = panels[3].rect,
             sidebar = panels[4].rect, central = panels[5].rect;
  EXPECT_EQ(toolbar.min.y, 0);
  EXPECT_EQ(strip.min.y, toolbar.max.y);
  EXPECT_EQ(search.min.y, strip.max.y);
  EXPECT_EQ(status.max.y, 880);
  EXPECT_EQ(sidebar.min.y, search.max.y);
  EXPECT_EQ(sidebar.max.y, status.min.y);
  EXPECT_EQ(sidebar.width(), SIDEBAR_DEFAULT_WIDTH);
  EXPECT_EQ(central.min.x, sidebar.max.x);
  EXPECT_EQ(central.min.y, search.max.y);
  EXPECT_EQ(central.max, (Point{1320, status.min.y}));
  EXPECT_GT(toolbar.height(), 30);
}

TEST(FrameLayout, TheSidebarIsDraggedWiderWithinItsLimits) {
  test::UiHarness ui;
  test::give_tabs(ui.app(), 1);
  ui.frames(3);
  // Without a search bar the sidebar is the fourth panel, hence index 3; the next line makes sure
  // of it.
  const Rect sidebar = ui.drawer().drawn_panels().at(3).rect;
  ASSERT_EQ(ui.drawer().drawn_panels().at(3).kind, K::Sidebar);
  ImGuiIO& io = ImGui::GetIO();
  // The pointer is placed on the sidebar's right edge before the button goes down, so the press
  // takes hold of the edge.
  ui.move_to({sidebar.max.x, sidebar.center().y});
  io.MouseDown[0] = true;
  ui.frame();
  // The button stays down throughout. The second step goes 400 past the old edge, and the width
  // must stop at its maximum.
  for (float x : {sidebar.max.x + 40, sidebar.max.x + 400}) {
    io.MousePos.x = x;
    ui.frame();
  }
  EXPECT_EQ(ui.drawer().sidebar_width(), SIDEBAR_MAX_WIDTH);
  // At x = 0 the pointer asks for no width at all, and the sidebar stops at its minimum.
  io.MousePos.x = 0;
  ui.frame();
  EXPECT_EQ(ui.drawer().sidebar_width(), SIDEBAR_MIN_WIDTH);
  io.MouseDown[0] = false;
  ui.frame();
}

}  // namespace
}  // namespace qv
