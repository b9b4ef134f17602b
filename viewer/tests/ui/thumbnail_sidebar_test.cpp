// The thumbnail sidebar in whole headless frames over real PDFs: rendering a few thumbnails
// per frame, clicks, the tile menu and page drags.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "page_tiles_probe.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::widths_of;
using Widths = std::vector<float>;

// Runs the thumbnail sidebar over real PDF pages and follows what clicks, the tile menu and drags
// do to the document. Every page in a test document has its own width, so the list of widths tells
// the page order after a move, and each tab holds different ones. Thumbnails are counted by the
// names of the textures the harness creates. The probe finds tiles and menu entries by their IDs
// in the frames it draws, so frames must run before a tile can be clicked.
class Sidebar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ensure_pdfium());
    set_ui_language(Lang::En);
    test::give_tabs(app, 2);
    app.document = test::pages_of_widths({595, 600, 605, 610, 615, 620, 625, 630, 635, 640}, "Report.pdf");
    app.tabs[1]->document = test::pages_of_widths({700}, "Other.pdf");
    // ImGui takes this position as "no mouse", so nothing is hovered until a test moves the
    // pointer.
    ImGui::GetIO().MousePos = {-FLT_MAX, -FLT_MAX};
  }
  std::vector<std::string> thumbnails() const {
    std::vector<std::string> names;
    for (const auto& [id, name] : ui.textures.names)
      if (name.starts_with("thumb")) names.push_back(name);
    return names;
  }
  // Tiles are numbered by page index from 0, so "thumb2" is the third page.
  Point tile(std::uint64_t i) const { return probe.rect("thumb" + std::to_string(i)).center(); }
  // The image part of tile i: its top, the width of the tile high times the page's proportions.
  Rect image(std::uint64_t i) const {
    const Rect r = probe.rect("thumb" + std::to_string(i));
    // The lowest 22 of a tile do not belong to the image. Drop tests aim relative to the image's
    // centre, so this part has to come off first.
    return {r.min, {r.max.x, r.max.y - 22}};
  }

  // The order of these members matters: app refers into ui, so ui must be built first.
  test::UiHarness ui;
  App& app = ui.app();
  test::ItemRecorder probe{[this] { ui.frame(); }};
};

TEST_F(Sidebar, RendersTwoThumbnailsAFrameUntilTheVisibleTilesHaveTheirs) {
  probe.frames(2);  // the panels settle their sizes
  // The settling frames already rendered thumbnails, so the caches, the recorded names and the
  // repaint requests are emptied to count from zero.
  app.clear_document_caches();
  ui.textures.names.clear();
  ui.shell.repaints.clear();
  ui.frame();
  // The page view renders the current page first; the thumbnails follow from the next frame.
  EXPECT_TRUE(thumbnails().empty());
  EXPECT_TRUE(app.page_textures.contains(app.current_page));
  // A repaint with no delay keeps the frames coming, so the thumbnails fill in without any input.
  EXPECT_NE(std::ranges::find(ui.shell.repaints, std::chrono::milliseconds(0)), ui.shell.repaints.end());
  ui.frame();
  EXPECT_EQ(thumbnails(), (std::vector<std::string>{"thumb0", "thumb1"}));
  // At two a frame these six frames could render twelve more, enough for all ten pages, so a count
  // below ten comes from the tiles out of view and not from a lack of time.
  probe.frames(6);
  const std::size_t rendered = thumbnails().size();
  EXPECT_GT(rendered, 2u);
  EXPECT_LT(rendered, 10u) << "tiles out of view are not rendered";
  // One texture per cached thumbnail means none was rendered twice.
  EXPECT_EQ(app.thumb_textures.size(), rendered);
  // Tiles are 20 narrower than the panel's content, at least 60, and keep the page's shape.
  const Rect first = image(0);
  // The panel's content is 152 wide, which leaves 132, above the minimum of 60. A page of 595 by
  // 800 then gets an image about 177.5 high.
  EXPECT_FLOAT_EQ(first.width(), 152 - 20);
  EXPECT_NEAR(first.height(), 132 * 800 / 595.0f, 0.01);
}

TEST_F(Sidebar, ALongDocumentsFrameTakesOnlyTheTilesInViewAsItems) {
  // Ten thousand tiles are laid out, but only those in view are items of the frame.
  app.document = test::fake_document(std::vector<std::pair<float, float>>(10000, {595, 842}), "Long.pdf");
  probe.frames(2);
  std::size_t items = 0;
  for (std::uint64_t p = 0; p < 10000; ++p)
    if (probe.item("thumb" + std::to_string(p))) ++items;
  EXPECT_GE(items, 3u);
  EXPECT_LT(items, 20u);
  // Leaving out the tiles out of view must not shift the others, so a click on tile 1 still has to
  // reach page 1.
  probe.click(tile(1));
  probe.frames(3);
  EXPECT_EQ(app.current_page, 1u);
}

TEST_F(Sidebar, AClickShowsThePageAndLeavesThePageSelectionAlone) {
  probe.frames(2);
  // Page 5 is selected and page 2 clicked, so any change to the selection by the click would show.
  app.selected_pages = {5};
  probe.click(tile(2));
  probe.frames(3);  // the page view takes the scroll request
  EXPECT_EQ(app.current_page, 2u);
  EXPECT_EQ(app.page_field, "3");
  EXPECT_EQ(app.selected_pages, std::set<std::uint64_t>{5});
}

TEST_F(Sidebar, TheTileMenuMovesAPageDownAsOneUndoStep) {
  probe.frames(2);
  probe.click("thumb0", ImGuiMouseButton_Right);
  probe.click("##move_down");
  EXPECT_EQ(widths_of(*app.document), (Widths{600, 595, 605, 610, 615, 620, 625, 630, 635, 640}));
  EXPECT_EQ(app.undo.size(), 1u);
  EXPECT_FALSE(probe.item("##move_down"));
}

TEST_F(Sidebar, TheTileMenuSendsOnlyItsPageToATab) {
  probe.frames(2);
  // Three pages are selected and the menu is opened on one of them; the menu must act on that
  // page, 600 wide, and not on the selection.
  app.selected_pages = {0, 1, 2};
  probe.click("thumb1", ImGuiMouseButton_Right);
  // Each submenu opens on hovering its entry, and the next entry exists only once it is open, so
  // the path must be walked in this order.
  probe.hover("##to_tab");
  probe.hover("##move_to");
  probe.click("##target1");
  EXPECT_EQ(widths_of(*app.tabs[1]->document), (Widths{700, 600}));
  EXPECT_EQ(app.document->pages.size(), 9u);
  EXPECT_EQ(app.status, "1 page moved to “Other.pdf”");
}

TEST_F(Sidebar, TheFirstPagesMenuHasNoMoveUpAndAOnePageDocumentNoDelete) {
  probe.frames(2);
  probe.click("thumb0", ImGuiMouseButton_Right);
  probe.click("##move_up");
  EXPECT_TRUE(app.undo.empty());
  EXPECT_TRUE(probe.item("##move_up")) << "a disabled entry keeps the menu open";
  // The disabled entry left the menu open. The button is let go, the pending input dropped and the
  // menu closed, so that the second half starts from a plain sidebar.
  ImGui::GetIO().MouseDown[0] = false;
  ui.input = FrameInput{};
  ImGui::ClosePopupsExceptModals();

  app.document = test::pages_of_widths({595});
  app.clear_document_caches();
  probe.frames(2);
  probe.click("thumb0", ImGuiMouseButton_Right);
  // With one page both entries are disabled, and the clicks leave the menu open, so the rotation
  // below can be chosen without opening it again.
  probe.click("##delete_page");
  probe.click("##move_down");
  EXPECT_EQ(app.document->pages.size(), 1u);
  EXPECT_TRUE(app.undo.empty());
  probe.click("##rotate_left");
  // The page was 595 by 800, so a quarter turn makes its width 800.
  EXPECT_EQ(app.document->pages[0].width, 800);
  EXPECT_EQ(app.undo.size(), 1u);
}

TEST_F(Sidebar, DraggingATileBelowTheNextOneReordersAndSelectsIt) {
  probe.frames(2);
  const Rect second = image(1);
  // Past the centre of a tile the drop goes behind it, so page 0 lands after page 1 and gets index
  // 1, which is also the new selection.
  probe.drag_to(tile(0), {second.center().x, second.center().y + 10});  // below tile 1's centre
  EXPECT_EQ(app.dragged_pages, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  probe.release();
  EXPECT_FALSE(app.dragged_pages);
  EXPECT_EQ(widths_of(*app.document), (Widths{600, 595, 605, 610, 615, 620, 625, 630, 635, 640}));
  EXPECT_EQ(app.selected_pages, std::set<std::uint64_t>{1});
  EXPECT_EQ(app.status, "Pages reordered");
}

TEST_F(Sidebar, ADropOnItsOwnPlaceChangesNothingAndADropOnAnotherTabMovesThePage) {
  probe.frames(2);
  // Twenty above the centre of tile 3 means the place before page 3, where it already stands, so
  // there must be no undo step and no status text.
  probe.drag_to(tile(3), {tile(3).x, image(3).center().y - 20});
  probe.release();
  EXPECT_TRUE(app.undo.empty());
  EXPECT_EQ(app.status, "");

  const Rect other = app.tab_rects.at(1);
  probe.drag_to(tile(3), other.center());
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand) << "over another tab the cursor stays";
  probe.release();
  // Index 3 is the page 610 wide. It goes to the end of the other document, and the view stays on
  // the first tab.
  EXPECT_EQ(widths_of(*app.tabs[1]->document), (Widths{700, 610}));
  EXPECT_EQ(app.document->pages.size(), 9u);
  EXPECT_EQ(app.active_tab, 0u);
}

}  // namespace
}  // namespace qv
