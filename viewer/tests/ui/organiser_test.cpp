// The organiser grid, its tile menu and its toolbar in headless frames over real PDFs.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "app/page_drag.hpp"
#include "app/ui/organiser.hpp"
#include "app/ui/organiser_toolbar.hpp"
#include "page_tiles_probe.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::widths_of;
using Widths = std::vector<float>;
using Selection = std::set<std::uint64_t>;

// Each test drives the organiser one ImGui frame at a time: it sets selection or keys, sends
// pointer gestures through `probe`, which calls frame() at every step, and then checks the App
// state and the items just drawn. Pages are recognised by width: page i starts at 500 + 10 × i, so
// a list of widths shows the page order after an edit.
class Organiser : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body, so no test goes on to open documents without
    // the PDF library.
    ASSERT_TRUE(test::ensure_pdfium());
    set_ui_language(Lang::En);
    test::give_tabs(app, 2);
    app.document = test::pages_of_widths({500, 510, 520, 530, 540, 550, 560, 570}, "Report.pdf");
    app.tabs[1]->document = test::pages_of_widths({700}, "tab1.pdf");
    app.organiser_open = true;
    app.tab_rects = {{{0, 0}, {100, 30}}, {{102, 0}, {200, 30}}};  // above the grid
    // ImGui takes -FLT_MAX as "no mouse", so nothing is hovered until a test moves the pointer.
    ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
  }

  // One frame of the organiser in a window 900 × 700 below the tabs, with its toolbar on top.
  void frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 40});
    ImGui::SetNextWindowSize({900, 700});
    ImGui::Begin("##organiser_test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    show_organiser_toolbar(app);
    // Tested after the toolbar has run, so the grid is left out in the same frame if the toolbar
    // closes the organiser.
    if (app.organiser_open) show_organiser(app, &ui.input, &ui.shell);
    ImGui::End();
    ImGui::Render();
    // Thumbnails are made after the frame is drawn, so the grid can show them in the next frame at
    // the earliest.
    run_page_renders(app, ui.shell);  // as the update ends every frame
    // Keys a test puts into `ui.input` last for one frame; otherwise a Delete would act again in
    // every later frame.
    ui.input = FrameInput{};
  }
  // Reads the position from the last frame drawn, so at least one frame must have run, and the
  // tile must have been in it.
  Point tile(std::uint64_t i) const { return probe.rect("orgpage" + std::to_string(i)).center(); }
  std::size_t textures_named(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& [id, name] : ui.textures.names) n += name.starts_with(prefix);
    return n;
  }

  // The order matters: `app` refers into `ui`, and `probe` stops watching items in its destructor,
  // which runs before `ui` is destroyed.
  test::UiHarness ui;
  App& app = ui.app();
  test::ItemRecorder probe{[this] { frame(); }};
};

TEST_F(Organiser, RendersThumbnailsAtTheEndOfEachFrameAndAsksForMoreFrames) {
  frame();
  EXPECT_EQ(textures_named("grid"), 2u);  // in this process: two renders a frame
  for (const char* name : {"grid0", "grid1"})
    EXPECT_NE(std::ranges::find_if(ui.textures.names, [&](const auto& e) { return e.second == name; }),
              ui.textures.names.end())
        << name;
  EXPECT_FALSE(ui.shell.repaints.empty());
  // Two renders a frame: 2 are done and 6 remain, so three of these four frames finish the eight
  // pages.
  probe.frames(4);
  EXPECT_EQ(textures_named("grid"), 8u);
  // Requests pile up across frames; clearing them leaves just those of the next frame to check.
  ui.shell.repaints.clear();
  frame();
  EXPECT_TRUE(ui.shell.repaints.empty()) << "nothing is left to render";
}

TEST_F(Organiser, ClicksSelectWithCtrlAndShiftAndNeverMoveTheCurrentPage) {
  probe.frames(2);
  // Page 6 is none of the clicked tiles, so any click that moved the current page would show.
  app.current_page = 6;
  ImGuiIO& io = ImGui::GetIO();
  probe.click(tile(2));
  EXPECT_EQ(app.selected_pages, Selection{2});
  io.KeyCtrl = true;
  probe.click(tile(5));
  io.KeyCtrl = false;
  EXPECT_EQ(app.selected_pages, (Selection{2, 5}));
  io.KeyShift = true;
  probe.click(tile(0));
  io.KeyShift = false;
  // The range runs from 0 to 2, not to 5, the tile clicked last, and it replaces the selection, so
  // 5 drops out.
  EXPECT_EQ(app.selected_pages, (Selection{0, 1, 2}));
  EXPECT_EQ(app.current_page, 6u);
}

TEST_F(Organiser, ADoubleClickLeavesTheOrganiserForThatPage) {
  probe.frames(2);
  // Both clicks use one stored point: ImGui counts a double click only when the presses are close
  // together.
  const Point at = tile(4);
  probe.click(at);
  probe.click(at);
  EXPECT_FALSE(app.organiser_open);
  EXPECT_EQ(app.current_page, 4u);
  EXPECT_EQ(app.selected_pages, Selection{4});
  EXPECT_TRUE(app.scroll_request);
}

TEST_F(Organiser, DraggingTheSelectionShowsItsCountAndReordersOnRelease) {
  probe.frames(2);
  app.selected_pages = {0, 1};
  const Rect third = probe.rect("orgpage3");
  // The button stays down after drag_to, so the checks up to release() see the drag in progress.
  probe.drag_to(tile(1), {third.max.x - 5, third.center().y});  // right of tile 3's centre
  EXPECT_EQ(app.dragged_pages, (std::vector<std::uint64_t>{0, 1}));
  const ImGuiWindow* badge = ImGui::FindWindowByName("##dragcount");
  ASSERT_NE(badge, nullptr);
  // ImGui still finds a window by name after it is no longer drawn; Active tells that this frame
  // drew it.
  EXPECT_TRUE(badge->Active);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

  probe.release();
  EXPECT_FALSE(app.dragged_pages);
  // The drop falls behind page 3, at slot 4 of the old order. Taking out pages 0 and 1 shifts that
  // to 2, so they land at 2 and 3 and the selection follows them.
  EXPECT_EQ(widths_of(*app.document), (Widths{520, 530, 500, 510, 540, 550, 560, 570}));
  EXPECT_EQ(app.selected_pages, (Selection{2, 3}));
  EXPECT_EQ(app.current_page, 2u);
  EXPECT_EQ(app.status, "Pages reordered");
}

TEST_F(Organiser, OverAnotherTabTheDragShowsNothingAndTheDropMovesThePages) {
  probe.frames(2);
  // The point (150, 15) lies in the second tab's rectangle, x 102 to 200 and y 0 to 30, above the
  // organiser window, which starts at y 40.
  probe.drag_to(tile(6), {150, 15});
  EXPECT_EQ(app.dragged_pages, (std::vector<std::uint64_t>{6}));
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  probe.release();
  EXPECT_EQ(app.document->pages.size(), 7u);
  EXPECT_EQ(app.tabs[1]->document->pages.size(), 2u);
  EXPECT_EQ(app.status, "1 page moved to “tab1.pdf”");
}

TEST_F(Organiser, TheTileMenuActsOnTheSelectionThatHoldsTheClickedTile) {
  probe.frames(2);
  app.selected_pages = {2, 5};
  // Clicking by name runs one extra frame after the release, so the menu's entries have been drawn
  // before the next line looks one up.
  probe.click("orgpage5", ImGuiMouseButton_Right);
  EXPECT_EQ(app.selected_pages, (Selection{2, 5}));
  probe.click("##move_start");
  EXPECT_EQ(widths_of(*app.document), (Widths{520, 550, 500, 510, 530, 540, 560, 570}));
  EXPECT_EQ(app.selected_pages, (Selection{0, 1}));

  // An unselected tile becomes the only selection, and the entries act on it alone.
  probe.click("orgpage7", ImGuiMouseButton_Right);
  EXPECT_EQ(app.selected_pages, Selection{7});
  probe.click("##delete");
  EXPECT_EQ(app.document->pages.size(), 7u);
  EXPECT_TRUE(app.selected_pages.empty());
}

TEST_F(Organiser, TheTileMenuCopiesToANewTabAndDropsNothingElse) {
  probe.frames(2);
  app.selected_pages = {1, 3};
  probe.click("orgpage3", ImGuiMouseButton_Right);
  // Each submenu must be open before its entries have a position, so the path is hovered level by
  // level.
  probe.hover("##to_tab");
  probe.hover("##copy_to");
  probe.click("##new_tab");
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(widths_of(*app.tabs[2]->document), (Widths{510, 530}));
  EXPECT_EQ(app.status, "2 pages copied to “Report – extract.pdf”");
  EXPECT_EQ(app.document->pages.size(), 8u);
  EXPECT_FALSE(probe.item("##new_tab")) << "the whole menu closed";
}

TEST_F(Organiser, InAOnePageDocumentDeleteAndMoveAreDisabledButCopyWorks) {
  app.document = test::pages_of_widths({500});
  probe.frames(2);
  probe.click("orgpage0", ImGuiMouseButton_Right);
  probe.click("##delete");
  EXPECT_EQ(app.document->pages.size(), 1u);
  EXPECT_TRUE(probe.item("##delete")) << "a disabled entry keeps the menu open";
  probe.hover("##to_tab");
  probe.hover("##move_to");
  // The submenu still opens, but its target is disabled: the other tab keeps its one page and the
  // menu stays open for the copy below.
  probe.click("##target1");
  EXPECT_EQ(app.tabs[1]->document->pages.size(), 1u);
  probe.hover("##copy_to");
  probe.click("##target1");
  EXPECT_EQ(app.tabs[1]->document->pages.size(), 2u);
  EXPECT_EQ(app.document->pages.size(), 1u);
}

TEST_F(Organiser, TheToolbarCountsTheSelectionAndDisablesItsActionsWithoutOne) {
  probe.frames(2);
  EXPECT_FALSE(probe.item("org_selection"));
  probe.click("##org_rotate");
  probe.click("##org_delete");
  // An empty undo list shows that neither disabled button edited the document.
  EXPECT_TRUE(app.undo.empty());

  probe.click("##org_blank");  // nothing selected: at the end
  EXPECT_EQ(app.document->pages.size(), 9u);
  // The blank page takes the width of the page before it, here the former last page's 570.
  EXPECT_EQ(app.document->pages.back().width, 570);

  app.selected_pages = {2};
  frame();
  // Selections hold indices from 0, while the text counts pages from 1.
  EXPECT_EQ(probe.item("org_selection")->text, "Page 3");
  app.selected_pages = {2, 5, 6};
  frame();
  EXPECT_EQ(probe.item("org_selection")->text, "3 pages selected");
  // The language is global, so it is set back to English below before further texts are drawn.
  set_ui_language(Lang::De);
  frame();
  EXPECT_EQ(probe.item("org_selection")->text, "3 Seiten ausgewählt");
  set_ui_language(Lang::En);

  app.selected_pages = {2, 5};
  frame();
  probe.click("##org_blank");  // right after the highest selected page
  // The blank goes in at index 6 with page 5's width of 550; without it, index 6 would still be
  // the page 560 wide.
  EXPECT_EQ(app.document->pages[6].width, app.document->pages[5].width);
  EXPECT_EQ(app.document->pages.size(), 10u);
}

TEST_F(Organiser, TheToolbarReversesRotatesAndSendsPagesToATabAtOnce) {
  app.document = test::pages_of_widths({500, 510, 520, 530});
  probe.frames(2);
  app.selected_pages = {1};
  probe.click("##org_reverse");
  // All four pages are reversed although just one is selected, and the selection is cleared.
  EXPECT_EQ(widths_of(*app.document), (Widths{530, 520, 510, 500}));
  EXPECT_TRUE(app.selected_pages.empty());

  app.selected_pages = {0, 3};
  probe.click("##org_rotate");
  // A quarter turn swaps the sides, so the 530 × 800 page becomes 800 wide.
  EXPECT_EQ(app.document->pages[0].width, 800);
  EXPECT_EQ(app.selected_pages, (Selection{0, 3}));

  probe.click("##org_to_tab");
  probe.hover("##move_to");
  probe.click("##target1");
  EXPECT_EQ(app.document->pages.size(), 2u);
  EXPECT_EQ(app.tabs[1]->document->pages.size(), 3u);
  EXPECT_TRUE(app.selected_pages.empty());
}

TEST(OrganiserToolbar, AWrappingRowStartsANewLineForWhatDoesNotFit) {
  ASSERT_TRUE(test::ensure_pdfium());
  set_ui_language(Lang::En);
  test::UiHarness ui;
  ui.app().document = test::pages_of_widths({500, 510});
  ui.app().selected_pages = {0};
  for (bool wrap : {false, true}) {
    // Made anew in each pass, so the previous recorder has stopped watching before this one
    // starts.
    test::ItemRecorder probe{[&] {
      ImGui::NewFrame();
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({320, 300});
      ImGui::Begin("##narrow", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      show_organiser_toolbar(ui.app(), wrap);
      ImGui::End();
      ImGui::Render();
    }};
    probe.frames(2);
    const Rect first = probe.rect("##org_rotate"), last = probe.rect("org_selection");
    if (wrap) {
      EXPECT_GT(last.min.y, first.max.y);
      EXPECT_LE(last.max.x, 320);
    } else {
      // Middles are compared, so items of different heights still count as one row.
      EXPECT_NEAR(last.center().y, first.center().y, 2.0f);
    }
  }
}

TEST_F(Organiser, DeleteCtrlAAndEscapeComeFromTheFramesKeys) {
  probe.frames(2);
  // These keys reach the organiser through the frame's own input, not ImGui's key state, and
  // frame() clears them, so each step sets its own.
  ui.input.keys = {test::key(Key::A, true)};
  frame();
  EXPECT_EQ(app.selected_pages.size(), 8u);
  app.selected_pages = {0, 7};
  ui.input.keys = {test::key(Key::Delete)};
  frame();
  EXPECT_EQ(app.document->pages.size(), 6u);
  ui.input.keys = {test::key(Key::Escape)};
  frame();
  EXPECT_FALSE(app.organiser_open);
}

}  // namespace
}  // namespace qv
