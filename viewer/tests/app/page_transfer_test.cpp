// Moving and copying pages between tabs, the end of a page drag that reorders, the
// organiser's reorder keeping its selection, and the thumbnail caches, on real PDFs.

#include <gtest/gtest.h>

#include <vector>

#include "app/editing.hpp"
#include "app/organiser_actions.hpp"
#include "app/tabs.hpp"
#include "app/page_drag.hpp"
#include "app/page_transfer.hpp"
#include "app/page_view.hpp"
#include "app/thumbnails.hpp"
#include "app_fakes.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using Pages = std::vector<std::uint64_t>;
using Widths = std::vector<float>;

// Pages told apart by their widths.
Document pages_of_widths(const Widths& widths, std::optional<std::string> name) {
  std::vector<std::pair<double, double>> sizes;
  // Height is 800 throughout, so width alone identifies a page and a list of widths gives the page
  // order after an operation.
  for (float w : widths) sizes.emplace_back(w, 800);
  Document document = test::open_fixture(test::sized_pages_pdf(sizes, false));
  document.name = std::move(name);
  return document;
}

Widths widths_of(const Document& document) {
  Widths widths;
  for (const PageInfo& page : document.pages) widths.push_back(page.width);
  return widths;
}

// The cover's coordinates are fixed, so comparing two marks in these tests turns on their id and
// page.
Element cover(std::uint64_t id, std::uint64_t page) { return Element{id, page, Element::Cover{{{1, 2}, {3, 4}}}}; }

// The active tab is tab 0, and its state sits directly in app (app.document, app.elements,
// app.undo). Tab 1 is a background tab whose state is held in app.tabs[1]. Transfers in these
// tests therefore run from app into target(), until switch_tab exchanges the roles.
class PageTransfer : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
    app.document = pages_of_widths({100, 200, 300, 400, 500}, "Report.pdf");
    // Mark 903 on page 3 stands before 902 on page 1 on purpose: the expected lists show that
    // marks keep their list order and are not sorted by page.
    app.elements = {cover(901, 0), cover(903, 3), cover(902, 1), cover(904, 4)};
    // Slot 0 gets no state here because the active tab's state is in app; slot 1 is filled below.
    app.tabs.resize(2);
    TabState target = TabState::new_tab();
    // Widths from 610 up do not occur in the source, so a page's origin can be read from its
    // width.
    target.document = pages_of_widths({610, 620, 630, 640, 650}, "Target.pdf");
    target.elements = {cover(801, 2)};
    // An entry to redo must be there beforehand, or the checks that a transfer empties the redo
    // list would prove nothing.
    target.redo.push_back(UndoEntry{});
    target.current_page = 3;
    target.selected_pages = {1};
    app.tabs[1] = std::move(target);
  }
  // Looks the tab up at each call. A reference held across a transfer that opens a new tab could
  // dangle, since app.tabs grows.
  TabState& target() { return *app.tabs[1]; }

  test::AppHarness h;
  // Bound to h.app, so h has to be declared before it.
  App& app = h.app;
};

TEST_F(PageTransfer, CopyingIntoATabAppendsThePagesAndTheirMarks) {
  // The request is unsorted, names page 4 twice and asks for page 99 of a five-page document.
  // Pages 1 and 4 remain, each once and in document order, so widths 200 and 500 are appended.
  transfer_pages(app, 1, {4, 1, 4, 99}, false);
  ASSERT_FALSE(app.error) << *app.error;
  EXPECT_EQ(widths_of(*target().document), (Widths{610, 620, 630, 640, 650, 200, 500}));
  // Marks on pages 1 and 4 land on 5 + 0 and 5 + 1, ids unchanged, after the tab's own.
  ASSERT_EQ(target().elements.size(), 3u);
  EXPECT_EQ(target().elements[1], cover(902, 5));
  EXPECT_EQ(target().elements[2], cover(904, 6));
  EXPECT_EQ(target().undo.size(), 1u);
  // The undo entry holds the marks as they were before the transfer, which is the single cover on
  // page 2.
  EXPECT_EQ(target().undo[0].elements, (std::vector<Element>{cover(801, 2)}));
  EXPECT_TRUE(target().redo.empty());
  EXPECT_TRUE(target().modified);
  // Pages are added at the end, so the receiver's existing page numbers stay valid and its current
  // page and selection need no change.
  EXPECT_EQ(target().current_page, 3u);
  EXPECT_EQ(target().selected_pages, std::set<std::uint64_t>{1});
  EXPECT_EQ(app.status, "2 pages copied to “Target.pdf”");
  // The source is untouched.
  EXPECT_EQ(widths_of(*app.document), (Widths{100, 200, 300, 400, 500}));
  EXPECT_EQ(app.elements.size(), 4u);
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(app.modified);
  EXPECT_EQ(app.active_tab, 0u);
}

TEST_F(PageTransfer, AMarkThatMeetsItsOwnIdGetsANewOneSoEachCopyIsDeletedAlone) {
  const auto ids = [](const std::vector<Element>& elements) {
    std::vector<std::uint64_t> out;
    for (const Element& e : elements) out.push_back(e.id);
    return out;
  };
  // The same page copied into one tab twice.
  transfer_pages(app, 1, {1}, false);
  // Id 902 is already in the receiver from the first copy, so this mark needs another id. Its page
  // becomes 6, because the receiver now has six pages.
  transfer_pages(app, 1, {1}, false);
  ASSERT_EQ(target().elements.size(), 3u);
  EXPECT_EQ(target().elements[1], cover(902, 5)) << "the first copy keeps its id";
  const Element second = target().elements[2];
  EXPECT_EQ(second.page, 6u);
  EXPECT_NE(second.id, 902u);
  EXPECT_NE(second.id, 801u);
  // After the switch, tab 1's marks are read from app.elements and no longer through target().
  switch_tab(app, 1);
  delete_element(app, second.id);
  // delete_element finds a mark by its id. With 902 on both copies, deleting one could not be told
  // from deleting the other.
  EXPECT_EQ(ids(app.elements), (std::vector<std::uint64_t>{801, 902}));

  // A → B, then back B → A: the mark comes home beside the one it was copied from.
  transfer_pages(app, 0, {5}, false);
  // Brings tab 0's state back into app, so app.elements is again the original list, with the
  // returned mark at its end.
  switch_tab(app, 0);
  ASSERT_EQ(app.elements.size(), 5u);
  const Element back = app.elements.back();
  EXPECT_EQ(back.page, 5u);
  EXPECT_NE(back.id, 902u);
  delete_element(app, back.id);
  // The four original marks are left in their original order, 902 among them.
  EXPECT_EQ(app.elements, (std::vector<Element>{cover(901, 0), cover(903, 3), cover(902, 1), cover(904, 4)}));
}

TEST_F(PageTransfer, MovingDeletesThePagesFromTheSourceAsOneUndoStep) {
  app.selected_pages = {1, 3};
  // German is set just for the transfer, because the status text is composed during the call. It
  // also covers the singular form and the German quotation marks.
  set_ui_language(Lang::De);
  transfer_pages(app, 1, {3}, true);
  set_ui_language(Lang::En);
  ASSERT_FALSE(app.error) << *app.error;
  EXPECT_EQ(widths_of(*target().document), (Widths{610, 620, 630, 640, 650, 400}));
  EXPECT_EQ(target().elements.back(), cover(903, 5));
  EXPECT_EQ(widths_of(*app.document), (Widths{100, 200, 300, 500}));
  // The mark on the moved page is gone, the one after it renumbered.
  EXPECT_EQ(app.elements, (std::vector<Element>{cover(901, 0), cover(902, 1), cover(904, 3)}));
  EXPECT_EQ(app.undo.size(), 1u);
  EXPECT_TRUE(app.modified);
  // Page 1 was selected and is still in the document, yet it is deselected too: deleting pages
  // shifts the numbers, so the whole selection is dropped.
  EXPECT_TRUE(app.selected_pages.empty());
  EXPECT_EQ(app.status, "1 Seite verschoben nach „Target.pdf“");
}

TEST_F(PageTransfer, MovingEveryPageIsRefusedButCopyingThemIsNot) {
  // Six entries name five different pages. Comparing the plain length of the list with the page
  // count for equality would miss that nothing would be left.
  transfer_pages(app, 1, {0, 1, 2, 3, 4, 2}, true);
  EXPECT_EQ(app.error, "Not all pages can be moved – at least one has to stay. Copy them instead.");
  // The refusal comes before any change: the receiver gets no pages, no tab is opened and no
  // status is set.
  EXPECT_EQ(target().document->pages.size(), 5u);
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.status, "");

  // Cleared by hand so that the next assertion reports an error from the copy and not the refusal
  // above.
  app.error.reset();
  // Without a target tab the pages go into a new one. Copying leaves the source whole, so taking
  // all its pages is allowed.
  transfer_pages(app, std::nullopt, {0, 1, 2, 3, 4}, false);
  ASSERT_FALSE(app.error) << *app.error;
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.tabs[2]->document->pages.size(), 5u);
  EXPECT_EQ(app.status, "5 pages copied to “Report – extract.pdf”");
}

TEST_F(PageTransfer, ANewTabOpensInTheBackgroundWithTheCarriedMarks) {
  transfer_pages(app, std::nullopt, {3, 1}, true);
  ASSERT_FALSE(app.error) << *app.error;
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.active_tab, 0u);
  // Taken after the transfer, since adding the tab may move the elements of app.tabs.
  const TabState& tab = *app.tabs[2];
  // Requested as 3, 1 but placed in document order: page 1 (200 wide) becomes page 0 and page 3
  // (400 wide) becomes page 1.
  EXPECT_EQ(widths_of(*tab.document), (Widths{200, 400}));
  EXPECT_EQ(tab.document->name, "Report – extract.pdf");
  // The extract belongs to no file yet, which goes with its being marked as modified below.
  EXPECT_FALSE(tab.document->path);
  EXPECT_FALSE(tab.document->password);
  // The marks follow that numbering, 903 to page 1 and 902 to page 0, while the list keeps the
  // source's order.
  EXPECT_EQ(tab.elements, (std::vector<Element>{cover(903, 1), cover(902, 0)}));
  EXPECT_TRUE(tab.modified);
  EXPECT_TRUE(tab.fit_width);
  EXPECT_FLOAT_EQ(tab.zoom, 1.0f);
  EXPECT_FALSE(tab.organiser_open);
  EXPECT_TRUE(tab.undo.empty());
  EXPECT_EQ(tab.current_page, 0u);
  EXPECT_EQ(widths_of(*app.document), (Widths{100, 300, 500}));
  EXPECT_EQ(app.status, "2 pages moved to “Report – extract.pdf”");
  EXPECT_EQ(test::titles(app), (std::vector<std::string>{"Report.pdf", "Target.pdf", "Report – extract.pdf"}));
}

TEST(ExtractTabName, RemovesOnlyALowerOrUpperCasePdfEnding) {
  set_ui_language(Lang::En);
  EXPECT_EQ(extract_tab_name("Report.pdf"), "Report – extract.pdf");
  // The ending is matched as all lower or all upper case, so the mixed "Pdf" stays and a second
  // ending is added.
  EXPECT_EQ(extract_tab_name("Scan.Pdf"), "Scan.Pdf – extract.pdf");
  EXPECT_EQ(extract_tab_name("SCAN.PDF"), "SCAN – extract.pdf");
  EXPECT_EQ(extract_tab_name(untitled_title()), "Untitled – extract.pdf");
  set_ui_language(Lang::De);
  EXPECT_EQ(extract_tab_name("Report.pdf"), "Report – Auszug.pdf");
  // untitled_title() is called again after the language change, because its text depends on the
  // language set at that moment.
  EXPECT_EQ(extract_tab_name(untitled_title()), "Unbenannt – Auszug.pdf");
  EXPECT_EQ(transfer_status(2, false, "a.pdf"), "2 Seiten kopiert nach „a.pdf“");
  // Also leaves English set for whatever test runs next, as the language is not part of an App.
  set_ui_language(Lang::En);
  EXPECT_EQ(transfer_status(1, false, "a.pdf"), "1 page copied to “a.pdf”");
}

TEST_F(PageTransfer, AFullUndoListOfTheReceivingTabStaysAtForty) {
  // Fills the list with entries whose marks have ids 0 to 39. The transfer adds a 41st, so the
  // entry with id 0 drops out and id 1 comes to the front.
  for (int i = 0; i < 40; ++i) target().undo.push_back(UndoEntry{{cover(static_cast<std::uint64_t>(i), 0)}, {}, {}});
  transfer_pages(app, 1, {0}, false);
  ASSERT_EQ(target().undo.size(), 40u);
  EXPECT_EQ(target().undo.front().elements.front().id, 1u);  // the oldest is gone
  EXPECT_EQ(target().undo.back().elements, (std::vector<Element>{cover(801, 2)}));
  EXPECT_TRUE(target().redo.empty());
}

TEST_F(PageTransfer, RequestsWithoutAReceiverOrPagesDoNothing) {
  app.tabs.push_back(TabState::new_tab());  // a tab without a document
  struct Case {
    const char* what;
    std::optional<std::uint64_t> target;
    Pages pages;
  };
  // Page 5 is one past the last index of a five-page document, so the last request has nothing
  // left once the unknown pages are removed.
  const Case cases[] = {{"the active tab", 0, {0}},
                        {"a tab without a document", 2, {0}},
                        {"a tab that does not exist", 7, {0}},
                        {"no page of the document", 1, {5, 99}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Requested as a move, so a request taken up by mistake would also show in the source's page
    // count.
    transfer_pages(app, c.target, c.pages, true);
    EXPECT_FALSE(app.error);
    EXPECT_EQ(app.status, "");
    EXPECT_EQ(app.document->pages.size(), 5u);
    EXPECT_EQ(app.tabs.size(), 3u);
    EXPECT_TRUE(target().undo.empty());
  }
}

TEST_F(PageTransfer, AProtectedSourceIsReadWithItsPassword) {
  app.document = test::open_fixture(test::protected_pdf(), test::PROTECTED_PASSWORD);
  ASSERT_TRUE(app.document->encrypted);
  app.document->name = "Secret.pdf";
  // The marks belong to the five-page document that was just replaced.
  app.elements.clear();
  transfer_pages(app, 1, {0}, false);
  ASSERT_FALSE(app.error) << *app.error;
  EXPECT_EQ(target().document->pages.size(), 6u);
  EXPECT_FALSE(target().document->encrypted);

  transfer_pages(app, std::nullopt, {0}, false);
  ASSERT_FALSE(app.error) << *app.error;
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_FALSE(app.tabs[2]->document->encrypted);
  EXPECT_EQ(app.tabs[2]->document->name, "Secret – extract.pdf");

  // With a wrong password the copy fails and the receiver keeps everything it had.
  app.document->password = "wrong";
  // The password is read from the document at the time of the copy, so changing that field alone
  // makes this transfer fail.
  transfer_pages(app, 1, {0}, false);
  EXPECT_EQ(app.error, "Copy failed");
  EXPECT_EQ(target().document->pages.size(), 6u);
  // This entry is from the successful copy above; the failed one adds none.
  EXPECT_EQ(target().undo.size(), 1u);
  EXPECT_EQ(app.tabs.size(), 3u);
  transfer_pages(app, std::nullopt, {0}, false);
  EXPECT_EQ(app.tabs.size(), 3u);
}

TEST_F(PageTransfer, DroppingOnAnotherTabMovesTheDraggedPages) {
  // The drop at x 150 lies in the second rectangle, 102 to 200, which belongs to tab 1.
  app.tab_rects = {{{0, 0}, {100, 30}}, {{102, 0}, {200, 30}}};
  app.dragged_pages = Pages{2};
  finish_page_drag(app, {}, Point{150, 10}, true);
  EXPECT_FALSE(app.dragged_pages);
  EXPECT_EQ(widths_of(*target().document).back(), 300);
  EXPECT_EQ(widths_of(*app.document), (Widths{100, 200, 400, 500}));
}

TEST_F(PageTransfer, ADropAmongTheTilesReordersAndSelectsTheMovedPages) {
  // Five tiles in a row, 100 apart.
  std::vector<Rect> tiles;
  // Each tile is 80 wide with a gap of 20, so tile 3 runs from 300 to 380 and has its centre at
  // 340.
  for (int i = 0; i < 5; ++i) tiles.push_back({{i * 100.0f, 0}, {i * 100.0f + 80, 100}});
  app.dragged_pages = Pages{1, 3};
  app.selected_pages = {1, 3};
  finish_page_drag(app, tiles, Point{330, 60}, true);  // left of tile 3's centre: before it
  ASSERT_FALSE(app.error) << *app.error;
  // Pages 1 and 3 are lifted out, leaving 0, 2, 4, and go in where page 3 stood, between 2 and 4.
  // The order is 0, 2, 1, 3, 4, with the moved pages now at 2 and 3.
  EXPECT_EQ(widths_of(*app.document), (Widths{100, 300, 200, 400, 500}));
  EXPECT_EQ(app.selected_pages, (std::set<std::uint64_t>{2, 3}));
  EXPECT_EQ(app.current_page, 2u);
  EXPECT_EQ(app.status, "Pages reordered");
  EXPECT_EQ(app.undo.size(), 1u);
  // The marks followed their pages.
  EXPECT_EQ(app.elements, (std::vector<Element>{cover(901, 0), cover(903, 3), cover(902, 2), cover(904, 4)}));
}

TEST_F(PageTransfer, TheOrganiserMenusReorderKeepsTheSelectedPagesSelected) {
  app.selected_pages = {2, 4};
  OrganiserResults results;
  // Moving pages 2 and 4 to position 0 gives the order 2, 4, 0, 1, 3, so the selection has to
  // become 0 and 1 to mean the same pages.
  results.pending_command = ReorderPages{move_pages_order(5, Pages{2, 4}, 0)};
  run_organiser_results(app, results);
  EXPECT_EQ(widths_of(*app.document), (Widths{300, 500, 100, 200, 400}));
  EXPECT_EQ(app.selected_pages, (std::set<std::uint64_t>{0, 1}));

  results.pending_command = DeletePages{{0}};
  run_organiser_results(app, results);
  EXPECT_EQ(app.document->pages.size(), 4u);
  // Page 1 was selected and survives the deletion, but its number has changed, so the selection is
  // emptied rather than renumbered.
  EXPECT_TRUE(app.selected_pages.empty());
}

TEST_F(PageTransfer, DeleteInTheOrganiserWithEveryPageSelectedFailsAndEmptiesTheSelection) {
  app.selected_pages = {0, 1, 2, 3, 4};
  FrameInput input;
  input.keys = {test::key(Key::Delete)};
  // The result is false here and also for the deletion that succeeds below, so the outcome has to
  // be read from the error and the page list.
  EXPECT_FALSE(organiser_keys(app, input));
  EXPECT_EQ(app.error, "The last page cannot be deleted.");
  EXPECT_TRUE(app.selected_pages.empty());
  EXPECT_EQ(app.document->pages.size(), 5u);

  app.error.reset();
  app.selected_pages = {0, 4};
  EXPECT_FALSE(organiser_keys(app, input));
  EXPECT_EQ(widths_of(*app.document), (Widths{200, 300, 400}));
  EXPECT_TRUE(app.selected_pages.empty());
}

// The thumbnail as a frame gets it once the render it asked for is done: asked for, rendered
// at the end of the frame (in this process), then taken from the cache.
std::optional<TextureId> made_thumbnail(App& app, ShellPort& shell, std::uint64_t page, std::int32_t width, bool grid) {
  // On a miss this call records the wish that run_page_renders then carries out, so the order of
  // the steps matters. The final lookup gives nullopt if the render failed.
  if (std::optional<TextureId> texture = thumbnail_texture(app, page, width, grid)) return texture;
  run_page_renders(app, shell);
  return cached_thumbnail(app, page, grid);
}

TEST_F(PageTransfer, ThumbnailsAreNamedPerCacheAndKeptUntilTheCachesAreCleared) {
  // The sidebar and the organiser grid have separate caches, so the same page gets two textures
  // under different names.
  const std::optional<TextureId> thumb = made_thumbnail(app, h.shell, 2, 60, false);
  const std::optional<TextureId> grid = made_thumbnail(app, h.shell, 2, 90, true);
  ASSERT_TRUE(thumb && grid);
  EXPECT_NE(*thumb, *grid);
  EXPECT_EQ(h.textures.names.at(*thumb), "thumb2");
  EXPECT_EQ(h.textures.names.at(*grid), "grid2");
  // A wider request takes the cached texture: nothing is rendered again.
  EXPECT_EQ(made_thumbnail(app, h.shell, 2, 200, false), thumb);
  EXPECT_EQ(h.textures.live.size(), 2u);

  app.clear_document_caches();
  // Clearing has to free the textures in the texture service as well as forget the entries.
  EXPECT_TRUE(h.textures.live.empty());
  EXPECT_NE(made_thumbnail(app, h.shell, 2, 60, false), std::nullopt);
  EXPECT_EQ(h.textures.live.size(), 1u);
}

TEST_F(PageTransfer, ThumbnailsAreKeptForAsManyPagesAsTheLimitTheFarthestGoingFirst) {
  // Scrolling the sidebar through a long document: the cache holds the limit and no more, the
  // pages near the last one made stay, and what goes is freed.
  const std::size_t pages = THUMBNAIL_CACHE_PAGES + 40;
  // Tiny pages and thumbnails 4 pixels wide keep the many renders cheap.
  app.document = *load_document(share_bytes(test::sized_pages_pdf(std::vector<std::pair<double, double>>(pages, {20, 20}), false)),
                                std::nullopt, std::nullopt);
  for (std::uint64_t page = 0; page < pages; ++page) ASSERT_TRUE(made_thumbnail(app, h.shell, page, 4, false));
  EXPECT_EQ(app.thumb_textures.size(), THUMBNAIL_CACHE_PAGES);
  EXPECT_EQ(h.textures.live.size(), THUMBNAIL_CACHE_PAGES);
  // Pages are made in ascending order, so the farthest from the newest is the lowest number. With
  // 40 pages over the limit, 0 to 39 are evicted and 40 is the first left.
  EXPECT_EQ(app.thumb_textures.begin()->first, 40u);
  EXPECT_EQ(app.thumb_textures.rbegin()->first, pages - 1);
  // Going back up makes the first page again, and the farthest from it (the last) goes.
  ASSERT_TRUE(made_thumbnail(app, h.shell, 0, 4, false));
  EXPECT_TRUE(app.thumb_textures.contains(0));
  EXPECT_FALSE(app.thumb_textures.contains(pages - 1));
  EXPECT_EQ(h.textures.live.size(), THUMBNAIL_CACHE_PAGES);
}

TEST_F(PageTransfer, AThumbnailOfAVeryTallPageKeepsToThePageViewsLimits) {
  // At 160 pixels wide this page would be 230,400 pixels high: 147 MB for one thumbnail.
  app.document = *load_document(share_bytes(test::sized_pages_pdf({{10, 14400}}, false)), std::nullopt, std::nullopt);
  h.textures.side_limit = 16384;
  const std::optional<TextureId> thumb = made_thumbnail(app, h.shell, 0, 160, false);
  ASSERT_TRUE(thumb);
  // The stored size is checked, because the width asked for (160) is not the width rendered here.
  const auto [width, height] = h.textures.sizes.at(*thumb);
  EXPECT_LE(height, 16384u);
  EXPECT_LE(double(width) * height, PAGE_TEXTURE_MAX_PIXELS);
  EXPECT_GE(width, 1u);

  struct Case {
    PageInfo page;
    std::int32_t pixel_width;
    // Zero stands for no side limit, which leaves the pixel limit alone to decide.
    std::uint32_t max_side;
    std::int32_t expected;
  };
  // The tall page is 1440 times as high as wide. The pixel limit allows a width of about 129.1 and
  // the side limit 16384 / 1440, about 11.4; both are rounded down so the result stays within the
  // limit.
  const Case cases[] = {
      {{595, 842}, 160, 16384, 160},  // an ordinary page as asked
      {{14400, 10}, 160, 16384, 160},  // a wide page is low anyway
      {{10, 14400}, 160, 0, 129},       // the pixel limit alone: sqrt(24e6 / 1440)
      {{10, 14400}, 160, 16384, 11},    // the side limit: 11 × 15,840
      {{1, 1}, 0, 16384, 0},            // nothing asked, nothing changed
  };
  for (const Case& c : cases)
    EXPECT_EQ(thumbnail_render_width(c.page, c.pixel_width, c.max_side), c.expected)
        << c.page.width << " x " << c.page.height << " at " << c.pixel_width;
}

TEST_F(PageTransfer, APageThatDoesNotRenderIsNotTriedAgainForTheSameBytes) {
  // The page list claims a page the file does not have.
  app.document->pages.push_back(PageInfo{100, 800});
  // Index 5 exists in the page list but not in the file, whose pages are 0 to 4, so the render
  // fails and no texture is made.
  EXPECT_EQ(made_thumbnail(app, h.shell, 5, 60, false), std::nullopt);
  EXPECT_TRUE(thumbnail_failed(app, 5, false));
  // Failures are remembered per cache: the grid has not tried this page, so it is not marked as
  // failed there.
  EXPECT_FALSE(thumbnail_failed(app, 5, true));
  EXPECT_TRUE(h.textures.names.empty());

  // New bytes (any page command) try again.
  run_document_command(app, RotatePages{{0}, true});
  // The rotation must succeed, since it is the new bytes that make the remembered failure lapse.
  ASSERT_FALSE(app.error) << *app.error;
  EXPECT_FALSE(thumbnail_failed(app, 5, false));
}

}  // namespace
}  // namespace qv
