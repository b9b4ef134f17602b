// Page orders of a drag, where a drop lands among the tiles, and the organiser's selection,
// keys, tile sizes and the way the organiser and the sidebar carry out their requests.

#include <gtest/gtest.h>

#include <vector>

#include "app/organiser_actions.hpp"
#include "app/page_drag.hpp"
#include "app_fakes.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using Pages = std::vector<std::uint64_t>;

TEST(MovePagesOrder, PutsTheSortedBlockBeforeTheTargetPosition) {
  struct Case {
    std::uint64_t count;
    Pages pages;
    std::uint64_t target;
    Pages order;
  };
  const Case cases[] = {
      {5, {3}, 1, {0, 3, 1, 2, 4}},
      {5, {0, 1}, 4, {2, 3, 0, 1, 4}},
      {5, {1, 3}, 3, {0, 2, 1, 3, 4}},
      {5, {1}, 0, {1, 0, 2, 3, 4}},          // one place up
      {5, {3}, 5, {0, 1, 2, 4, 3}},          // one place down, to the end
      {7, {5, 2}, 0, {2, 5, 0, 1, 3, 4, 6}}, // to the start, given unsorted
      {7, {2, 5}, 7, {0, 1, 3, 4, 6, 2, 5}}, // to the end
      {5, {4, 1, 4, 99}, 0, {1, 4, 0, 2, 3}},// repeats and missing pages dropped
      {5, {2}, 2, {0, 1, 2, 3, 4}},          // before itself
      {5, {2}, 3, {0, 1, 2, 3, 4}},          // after itself
      {3, {0}, 99, {1, 2, 0}},               // a target beyond the end
      {3, {}, 1, {0, 1, 2}},
      {0, {0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pages) + " to " + std::to_string(c.target));
    EXPECT_EQ(move_pages_order(c.count, c.pages, c.target), c.order);
  }
}

// Tiles 100 × 140 in a row of three, 40 apart, then a second row 60 lower.
std::vector<Rect> grid_tiles() {
  std::vector<Rect> tiles;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      const float x = 10 + col * 140.0f, y = 10 + row * 200.0f;
      tiles.push_back({{x, y}, {x + 100, y + 140}});
    }
  return tiles;
}

TEST(DropInsertPosition, GridWeighsVerticalDistanceThreeTimes) {
  const std::vector<Rect> tiles = grid_tiles();  // centres x 60, 200, 340; y 80, 280
  struct Case {
    Point at;
    std::uint64_t position;
  };
  const Case cases[] = {
      {{50, 80}, 0},    // left of tile 0's centre
      {{70, 80}, 1},    // right of it
      {{345, 90}, 3},   // right of the last tile of the first row
      {{200, 280}, 4},  // exactly on tile 4's centre: before it
      {{400, 500}, 6},  // past the last tile
      // Between the rows, nearer row one: row one scores 70 + 3·115 = 415, row two
      // 70 + 3·85 = 325; tiles 3 and 4 tie, 3 wins and the drop lies right of its centre.
      {{130, 195}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at.x) + "," + ::testing::PrintToString(c.at.y));
    EXPECT_EQ(drop_insert_position(tiles, c.at, true), c.position);
  }
}

TEST(DropInsertPosition, ListUsesOnlyTheHeightAndTheFirstTileWinsATie) {
  const std::vector<Rect> tiles = {{{0, 0}, {50, 100}}, {{0, 100}, {50, 200}}, {{0, 300}, {50, 400}}};
  EXPECT_EQ(drop_insert_position(tiles, {999, 40}, false), 0u);
  EXPECT_EQ(drop_insert_position(tiles, {-50, 60}, false), 1u);
  EXPECT_EQ(drop_insert_position(tiles, {0, 100}, false), 1u);   // tie of 0 and 1: tile 0, below its centre
  EXPECT_EQ(drop_insert_position(tiles, {0, 250}, false), 2u);   // tie of 1 and 2: tile 1, below it
  EXPECT_EQ(drop_insert_position(tiles, {0, 350}, false), 2u);   // on the last centre: before it
  EXPECT_EQ(drop_insert_position(tiles, {0, 351}, false), 3u);
  EXPECT_EQ(drop_insert_position({}, {0, 0}, false), 0u);
}

class PageDragLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    app.document = test::fake_document({{595, 842}, {595, 842}, {595, 842}});
    app.tabs.resize(2);
    TabState other = TabState::new_tab();
    other.document = test::fake_document({{595, 842}}, "other.pdf");
    app.tabs[1] = std::move(other);
    app.tab_rects = {{{0, 0}, {100, 30}}, {{102, 0}, {200, 30}}};
    tiles = {{{0, 100}, {60, 180}}, {{0, 210}, {60, 290}}, {{0, 320}, {60, 400}}};
  }
  test::AppHarness h;
  App& app = h.app;
  std::vector<Rect> tiles;
};

TEST_F(PageDragLogic, DropsThatChangeNothingEndTheDragQuietly) {
  struct Case {
    const char* what;
    std::optional<Point> drop;
    std::optional<Point> hover;
  };
  const Case cases[] = {
      {"no pointer position", std::nullopt, std::nullopt},
      {"onto its own place, above its centre", Point{30, 220}, std::nullopt},
      {"onto its own place, below its centre", Point{30, 280}, std::nullopt},
      {"over the active tab, though a tile lies below", Point{50, 15}, std::nullopt},
      {"hovering the active tab's edge", Point{30, 300}, Point{100, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.dragged_pages = Pages{1};
    app.selected_pages = {2};
    app.status = "before";
    finish_page_drag(app, tiles, c.drop, false, c.hover);
    EXPECT_FALSE(app.dragged_pages);
    EXPECT_TRUE(app.undo.empty());
    EXPECT_FALSE(app.error);
    EXPECT_EQ(app.status, "before");
    EXPECT_EQ(app.selected_pages, std::set<std::uint64_t>{2});
  }
  finish_page_drag(app, tiles, Point{30, 120}, false);  // no drag at all
  EXPECT_EQ(app.status, "before");
}

TEST_F(PageDragLogic, TheTabTestComesFirstAndTakesTheHoverPositionToo) {
  EXPECT_EQ(tab_under_pointer(app.tab_rects, Point{150, 15}, std::nullopt), 1u);
  EXPECT_EQ(tab_under_pointer(app.tab_rects, Point{30, 120}, Point{102, 30}), 1u);  // edges count
  EXPECT_EQ(tab_under_pointer(app.tab_rects, Point{30, 120}, std::nullopt), std::nullopt);
  EXPECT_EQ(tab_under_pointer(app.tab_rects, Point{101, 15}, Point{101, 15}), std::nullopt);
}

TEST(OrganiserSelection, ClicksFollowCtrlShiftAndPlainRules) {
  struct Case {
    std::set<std::uint64_t> before;
    std::uint64_t page;
    bool ctrl, shift;
    std::set<std::uint64_t> after;
  };
  const Case cases[] = {
      {{1, 4}, 2, false, false, {2}},
      {{1, 4}, 2, true, false, {1, 2, 4}},
      {{2}, 2, true, false, {}},           // Ctrl on the only selected page
      {{1, 4}, 4, true, true, {1}},        // Ctrl wins over Shift
      {{}, 3, false, true, {3}},           // Shift with nothing selected
      {{2, 6}, 4, false, true, {2, 3, 4}}, // from the lowest selected page
      {{3}, 0, false, true, {0, 1, 2, 3}}, // above it
  };
  for (const Case& c : cases) {
    test::AppHarness h;
    h.app.selected_pages = c.before;
    h.app.current_page = 5;
    organiser_click(h.app, c.page, c.ctrl, c.shift);
    EXPECT_EQ(h.app.selected_pages, c.after) << c.page << " ctrl " << c.ctrl << " shift " << c.shift;
    EXPECT_EQ(h.app.current_page, 5u);
  }
}

TEST(OrganiserSelection, ADragTakesTheSelectionOrReplacesItWithAnUnselectedTile) {
  test::AppHarness h;
  h.app.selected_pages = {4, 1};
  start_organiser_drag(h.app, 4);
  EXPECT_EQ(h.app.dragged_pages, (Pages{1, 4}));
  start_organiser_drag(h.app, 2);
  EXPECT_EQ(h.app.dragged_pages, (Pages{2}));
  EXPECT_EQ(h.app.selected_pages, std::set<std::uint64_t>{2});
}

TEST(ToggleOrganiser, OpeningSelectsTheCurrentPageAndClosingShowsTheLowestSelected) {
  test::AppHarness h;
  App& app = h.app;
  app.document = test::fake_document(std::vector<std::pair<float, float>>(6, {595, 842}));
  app.current_page = 3;
  app.selected_pages = {0, 5};
  app.dragged_pages = Pages{5};
  toggle_organiser(app);
  EXPECT_TRUE(app.organiser_open);
  EXPECT_EQ(app.selected_pages, std::set<std::uint64_t>{3});
  EXPECT_FALSE(app.dragged_pages);

  app.selected_pages = {4, 2};
  app.dragged_pages = Pages{2};
  toggle_organiser(app);
  EXPECT_FALSE(app.organiser_open);
  EXPECT_FALSE(app.dragged_pages);
  EXPECT_EQ(app.current_page, 2u);
  EXPECT_EQ(app.page_field, "3");
  EXPECT_TRUE(app.scroll_request);

  // Leaving with nothing selected keeps the view where it was.
  toggle_organiser(app);
  app.selected_pages.clear();
  app.scroll_request.reset();
  app.current_page = 1;
  toggle_organiser(app);
  EXPECT_EQ(app.current_page, 1u);
  EXPECT_FALSE(app.scroll_request);
}

TEST(OrganiserKeys, CtrlASelectsAllAndEscapeOrEnterLeave) {
  test::AppHarness h;
  App& app = h.app;
  app.document = test::fake_document(std::vector<std::pair<float, float>>(4, {595, 842}));
  app.organiser_open = true;
  FrameInput input;
  input.keys = {test::key(Key::A, true)};
  EXPECT_FALSE(organiser_keys(app, input));
  EXPECT_EQ(app.selected_pages, (std::set<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(input.keys[0].consumed);

  for (Key k : {Key::Escape, Key::Enter}) {
    app.organiser_open = true;
    FrameInput leave;
    leave.keys = {test::key(k)};
    EXPECT_TRUE(organiser_keys(app, leave));
    EXPECT_FALSE(app.organiser_open);
  }
}

TEST(OrganiserKeys, AreIgnoredWhileTypingOrWhileTheErrorOrMergeDialogShows) {
  for (int gate = 0; gate < 3; ++gate) {
    test::AppHarness h;
    App& app = h.app;
    app.document = test::fake_document(std::vector<std::pair<float, float>>(2, {595, 842}));
    app.organiser_open = true;
    app.selected_pages = {1};
    FrameInput input;
    input.keys = {test::key(Key::Delete), test::key(Key::A, true), test::key(Key::Escape)};
    if (gate == 0) input.widget_has_focus = true;
    if (gate == 1) app.error = "shown";
    if (gate == 2) app.merge_list = MergeList{};
    EXPECT_FALSE(organiser_keys(app, input)) << gate;
    EXPECT_TRUE(app.organiser_open);
    EXPECT_EQ(app.selected_pages, std::set<std::uint64_t>{1});
    EXPECT_FALSE(input.keys[1].consumed);
  }
}

TEST(OrganiserMetrics, TileSizesFollowTheAvailableWidthAndTheTallestPage) {
  test::AppHarness h;
  App& app = h.app;
  app.document = test::fake_document({{595, 842}});
  struct Case {
    float available;
    float width;
  };
  for (Case c : {Case{400, 144}, Case{300, 94}, Case{200, 90}, Case{1000, 150}}) {
    const OrganiserMetrics m = organiser_metrics(app, c.available, 2.0f);
    EXPECT_FLOAT_EQ(m.thumb_width, c.width) << c.available;
    EXPECT_NEAR(m.max_aspect, 842.0f / 595.0f, 1e-5);
    EXPECT_FLOAT_EQ(m.cell.x, c.width + 36);
    EXPECT_FLOAT_EQ(m.cell.y, m.max_aspect * c.width + 40);
    EXPECT_EQ(m.pixel_width, static_cast<std::int32_t>(c.width * 2));
  }
  app.document = test::fake_document({{842, 595}, {900, 450}});  // landscape
  EXPECT_NEAR(organiser_metrics(app, 400, 1).max_aspect, 595.0f / 842.0f, 1e-5);
  app.document = test::fake_document({{1000, 400}, {900, 450}});  // every page twice as wide
  EXPECT_FLOAT_EQ(organiser_metrics(app, 400, 1).max_aspect, 0.5f);
  app.document = test::fake_document({{100, 500}});
  EXPECT_FLOAT_EQ(organiser_metrics(app, 400, 1).max_aspect, 1.6f);
  app.document.reset();
  EXPECT_FLOAT_EQ(organiser_metrics(app, 400, 1).max_aspect, 1.414f);
  EXPECT_EQ(organiser_metrics(app, 400, 1.25f).pixel_width, 180);
}

// A command that shows whether it ran without needing the PDF engine: choosing a file to
// insert only opens the file dialog.
DocumentCommand detectable_command() { return ChooseInsertFile{1}; }

TEST(PendingRequests, ATransferDropsTheCommandOfTheSameFrame) {
  test::AppHarness h;
  App& app = h.app;
  app.document = test::fake_document({{595, 842}, {595, 842}});
  OrganiserResults organiser;
  organiser.pending_command = detectable_command();
  organiser.pending_transfer = PageTransfer{app.active_tab, {0}, false};  // the active tab: does nothing
  organiser.opened_page = 1;
  app.organiser_open = true;
  run_organiser_results(app, organiser);
  EXPECT_TRUE(h.dialogs.open_requests.empty());
  EXPECT_TRUE(app.organiser_open);  // the page to open is ignored as well

  SidebarResults sidebar;
  sidebar.page_to_show = 1;
  sidebar.pending_command = detectable_command();
  sidebar.pending_transfer = PageTransfer{app.active_tab, {0}, false};
  run_sidebar_results(app, sidebar);
  EXPECT_TRUE(h.dialogs.open_requests.empty());
  EXPECT_EQ(app.current_page, 1u);  // the click is still carried out
}

TEST(PendingRequests, WithoutATransferTheCommandRunsAndTheOpenedPageIsShown) {
  test::AppHarness h;
  App& app = h.app;
  app.document = test::fake_document({{595, 842}, {595, 842}});
  app.organiser_open = true;
  OrganiserResults organiser;
  organiser.pending_command = detectable_command();
  organiser.opened_page = 1;
  run_organiser_results(app, organiser);
  EXPECT_EQ(h.dialogs.open_requests.size(), 1u);
  EXPECT_FALSE(app.organiser_open);
  EXPECT_EQ(app.current_page, 1u);

  SidebarResults sidebar;
  sidebar.page_to_show = 0;
  sidebar.pending_command = detectable_command();
  run_sidebar_results(app, sidebar);
  EXPECT_EQ(h.dialogs.open_requests.size(), 2u);
  EXPECT_EQ(app.current_page, 0u);
}

}  // namespace
}  // namespace qv
