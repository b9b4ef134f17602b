// The tab strip in whole headless frames: clicks by position on the tabs drawn.

#include <gtest/gtest.h>

#include "app/tabs.hpp"
#include "app/ui/tab_strip.hpp"
#include "app/ui/widgets.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

using test::UiHarness;

// Clicks, middle-clicks and drags over the tab strip at the positions where it drew its tabs, then
// checks the open tabs, the active one and the drop marking. Positions come from the App's
// tab_rects, which a frame fills in, so frames must run before any tab can be aimed at. The strip
// also reads these rectangles back in the next frame to find the tab under a page drag, and one
// test plants false ones to show that. The marking leaves no state to query, so it is looked for
// among the vertices drawn. The choice of drop target is also checked alone, without a GUI.
class TabStripTest : public ::testing::Test {
 protected:
  // Stops here unless all three tabs have rectangles, because tab() throws for an index without
  // one.
  void SetUp() override {
    test::give_tabs(ui.app(), 3);
    ui.frames(3);  // the strip settles its size
    ASSERT_EQ(ui.app().tab_rects.size(), 3u);
  }

  // Returns a copy, so a position taken before a click still holds after later frames rewrite the
  // list.
  Rect tab(std::size_t i) const { return ui.app().tab_rects.at(i); }

  // The close button sits at the tab's right end, 4 logical pixels in, centred on the row.
  Rect close_button(std::size_t i) const {
    const ImGuiStyle& style = ImGui::GetStyle();
    const IconText glyph = icon_text(icon::CLOSE, "", ui_color::SECONDARY);
    // The button is as wide as its glyph plus the padding on both sides, but at least 22. With a
    // padding of 4, a glyph 16 wide gives 24, and one 10 wide stays at 22.
    const float w = std::max(22.0f, glyph.size().x + style.FramePadding.x * 2);
    const float h = std::max(22.0f, glyph.size().y + style.FramePadding.y * 2);
    const Rect t = tab(i);
    const float cy = t.center().y;
    return {{t.max.x - 4 - w, cy - h / 2}, {t.max.x - 4, cy + h / 2}};
  }

  std::vector<std::string> titles() const { return test::titles(ui.app()); }

  // Mutable so that the const helpers can reach the App through it.
  mutable UiHarness ui;
};

TEST_F(TabStripTest, APrimaryClickOnATabActivatesIt) {
  ui.click(tab(2).center());
  EXPECT_EQ(ui.app().active_tab, 2u);
  EXPECT_EQ(titles().size(), 3u);
}

// The offset counts leftwards from the button's left edge: -2 is two pixels inside, 3 is outside
// but within the margin of four, and 5 is beyond it and belongs to the tab.
TEST_F(TabStripTest, TheCloseButtonTakesClicksUpToFourPixelsOutsideIt) {
  struct Case {
    float left_of_button;
    bool closes;
  };
  for (Case c : {Case{-2, true}, Case{3, true}, Case{5, false}}) {
    SCOPED_TRACE(c.left_of_button);
    // Each round starts again with three tabs, since the round before may have closed one, and
    // frames are needed for the new rectangles.
    test::give_tabs(ui.app(), 3);
    ui.frames(2);
    const Rect button = close_button(1);
    ui.click({button.min.x - c.left_of_button, button.center().y});
    if (c.closes) {
      EXPECT_EQ(titles(), (std::vector<std::string>{"tab0.pdf", "tab2.pdf"}));
    } else {
      EXPECT_EQ(titles().size(), 3u);
      EXPECT_EQ(ui.app().active_tab, 1u) << "a click beside the button activates the tab";
    }
  }
}

TEST_F(TabStripTest, AMiddleClickAnywhereOnATabClosesIt) {
  // 14 pixels from the left end is far from the close button, so the middle button itself must do
  // the closing.
  ui.click({tab(2).min.x + 14, tab(2).center().y}, ImGuiMouseButton_Middle);
  EXPECT_EQ(titles(), (std::vector<std::string>{"tab0.pdf", "tab1.pdf"}));
}

// Both actions aim at tab 1 in one frame. After the close, index 1 means tab2.pdf, so an
// activation carried out as well would hit a different tab.
TEST_F(TabStripTest, AClosingClickWinsOverAnActivationInTheSameFrame) {
  ImGuiIO& io = ImGui::GetIO();
  ui.move_to(tab(1).center());
  io.MouseDown[ImGuiMouseButton_Left] = true;
  ui.frame();
  // The primary click ends (activate) while the middle button goes down (close).
  io.MouseDown[ImGuiMouseButton_Left] = false;
  io.MouseDown[ImGuiMouseButton_Middle] = true;
  ui.frame();
  io.MouseDown[ImGuiMouseButton_Middle] = false;
  ui.frame();
  EXPECT_EQ(titles(), (std::vector<std::string>{"tab0.pdf", "tab2.pdf"}));
}

TEST_F(TabStripTest, TheNewTabButtonOpensFilesIntoTheActiveDocumentsFolder) {
  ui.app().document->path = "/some/folder/tab0.pdf";
  const Rect last = tab(2);
  // Past the last tab, 2 pixels cross the gap and 14 more land inside the new-tab button.
  ui.click({last.max.x + 2 + 14, last.center().y});
  ASSERT_EQ(ui.dialogs.open_requests.size(), 1u);
  EXPECT_TRUE(ui.dialogs.open_requests[0].multiple);
  // The dialog starts in the folder part of the active document's path, without the file name.
  EXPECT_EQ(ui.dialogs.open_requests[0].start_folder, std::filesystem::path("/some/folder"));
}

// The accent glow of the drop marking: its vertices' bounding box, or empty without any.
Rect drop_glow() {
  Rect box = Rect::empty();
  // Must equal the colour the strip paints with, down to the alpha of 40. Vertices of other
  // colours are passed over, so a changed accent would read as no marking at all.
  const ImU32 glow = IM_COL32(0xC6, 0x28, 0x28, 40);
  ImGuiWindow* strip = ImGui::FindWindowByName("##tab_strip");
  // A strip that was not drawn also gives the empty box. Tests that expect no marking therefore
  // gain from first seeing one in the same set-up.
  if (!strip) return box;
  for (const ImDrawVert& v : strip->DrawList->VtxBuffer)
    if (v.col == glow) box = box.united(Point{v.pos.x, v.pos.y});
  return box;
}

TEST_F(TabStripTest, WhilePagesAreDraggedTheTabUnderThePointerIsMarked) {
  ui.app().dragged_pages = std::vector<std::uint64_t>{0};
  ui.move_to(tab(2).center());
  const Rect glow = drop_glow();
  ASSERT_FALSE(glow.is_empty());
  EXPECT_NEAR(glow.min.x, tab(2).min.x, 1.0f);
  EXPECT_NEAR(glow.max.x, tab(2).max.x, 1.0f);

  // Tab 0 is the active one, so the pages being dragged already belong to it.
  ui.move_to(tab(0).center());
  EXPECT_TRUE(drop_glow().is_empty()) << "the active tab is never a drop target";

  ui.app().dragged_pages.reset();
  ui.move_to(tab(2).center());
  EXPECT_TRUE(drop_glow().is_empty()) << "no drag, no marking";
}

TEST_F(TabStripTest, TheMarkingUsesTheRectanglesOfThePreviousFrame) {
  ui.app().dragged_pages = std::vector<std::uint64_t>{0};
  // Last frame's rectangles say tab 1 lies where tab 2 is drawn now.
  const Rect where_two_is = tab(2);
  // Tab 2's own rectangle moves off the screen, so only tab 1 can match the pointer. The frame
  // looks up the target in this list first and then writes the true positions back, which is why
  // tab 1's drawn place can be read from it below.
  ui.app().tab_rects = {tab(0), where_two_is, Rect{{-50, -50}, {-40, -40}}};
  ui.move_to(where_two_is.center());
  const Rect glow = drop_glow();
  ASSERT_FALSE(glow.is_empty());
  const Rect drawn_one = ui.app().tab_rects.at(1);
  EXPECT_NEAR(glow.min.x, drawn_one.min.x, 1.0f) << "tab 1 is marked, where it is drawn";
  EXPECT_NEAR(glow.max.x, drawn_one.max.x, 1.0f);
}

TEST(TabDropTarget, FirstRectangleHoldingThePointerUnlessActive) {
  // The second and third rectangles overlap from x 150 to 200, and a gap of 2 lies between the
  // first and the second.
  const std::vector<Rect> rects{{{0, 0}, {100, 30}}, {{102, 0}, {200, 30}}, {{150, 0}, {260, 30}}};
  struct Case {
    std::optional<Point> pointer;
    std::uint64_t active;
    std::optional<std::uint64_t> target;
  };
  // In the fourth row the pointer is over rectangles 1 and 2 while 1 is active. The search ends at
  // the first match, so the result is no target and not tab 2.
  const Case cases[] = {
      {Point{50, 10}, 1, 0},
      {Point{102, 30}, 0, 1},   // edges belong to the rectangle
      {Point{170, 10}, 0, 1},   // overlapping: the first one counts
      {Point{170, 10}, 1, std::nullopt},
      {Point{101, 10}, 0, std::nullopt},
      {std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_drop_target(rects, c.pointer, c.active), c.target);
}

}  // namespace
}  // namespace qv
