// The document commands on a document state: marks following their pages, the undo history,
// and failures that leave everything as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_commands.hpp"

namespace qv {
namespace {

// A document state that records what the hooks were asked to do.
struct RecordingState : DocumentState {
  int cache_clears = 0;
  std::vector<std::uint64_t> insert_requests;
  // Counts the call and still runs the base version, so the state under test behaves as it would
  // without the counter.
  void clear_document_caches() override {
    ++cache_clears;
    DocumentState::clear_document_caches();
  }
  // Only notes the position; the base version is not called.
  void choose_insert_file(std::uint64_t at) override { insert_requests.push_back(at); }
};

class DocumentCommands : public test::PdfiumTest {
 protected:
  // A state holding `pages` labelled A4 pages, one cover mark per page whose id is 100 + page.
  void open(int pages) {
    // Page labels such as "Page 2" are what the deletion test searches for in the extracted text.
    state.document = test::open_fixture(test::sized_pages_pdf(std::vector<std::pair<double, double>>(pages, {595, 842})));
    for (int p = 0; p < pages; ++p) {
      Element cover;
      cover.id = 100u + p;
      cover.page = static_cast<std::uint64_t>(p);
      // Each cover sits 10 further right than the one before, so no two marks have the same
      // rectangle.
      cover.kind = Element::Cover{{{10.0f * p, 20}, {10.0f * p + 5, 30}}};
      state.elements.push_back(std::move(cover));
    }
  }
  // mark id -> page
  std::map<std::uint64_t, std::uint64_t> mark_pages() const {
    std::map<std::uint64_t, std::uint64_t> out;
    for (const Element& e : state.elements) out[e.id] = e.page;
    return out;
  }
  RecordingState state;
};

TEST_F(DocumentCommands, MarksFollowTheirPages) {
  struct Case {
    const char* name;
    int pages;
    DocumentCommand command;
    std::map<std::uint64_t, std::uint64_t> marks;  // id -> page afterwards
    std::size_t page_count;
  };
  // Deleting [3, 1, 3] counts page 3 once and drops marks 101 and 103 with their pages; old page 2
  // becomes 1 and old page 4 becomes 2. An insertion goes in front of the page with that index, so
  // a blank page at 2 moves mark 102 from 2 to 3. A reorder lists the old page for each new place:
  // [2, 0, 1] puts old page 2 first, so mark 102 lands on 0.
  const std::vector<Case> cases = {
      {"delete [3, 1, 3]", 5, DeletePages{{3, 1, 3}}, {{100, 0}, {102, 1}, {104, 2}}, 3},
      {"blank page at 0", 3, InsertBlankPage{0}, {{100, 1}, {101, 2}, {102, 3}}, 4},
      {"blank page at 2", 3, InsertBlankPage{2}, {{100, 0}, {101, 1}, {102, 3}}, 4},
      {"three-page pdf at 2", 4, InsertPdf{test::sized_pages_pdf({{100, 100}, {100, 100}, {100, 100}}), 2},
       {{100, 0}, {101, 1}, {102, 5}, {103, 6}}, 7},
      {"reorder [2, 0, 1]", 3, ReorderPages{{2, 0, 1}}, {{100, 1}, {101, 2}, {102, 0}}, 3},
  };
  for (const Case& c : cases) {
    // A fresh state per case, so that one undo entry and one cache clear can be put down to this
    // command alone.
    state = RecordingState{};
    open(c.pages);
    // Fills in what a page command has to reset: page numbers and mark selections may no longer
    // fit afterwards, and the redo entry belongs to a course of edits the command abandons.
    state.selected_pages = {0};
    state.selected_element = 101;
    state.editing_element = 101;
    state.redo.push_back({});
    run_document_command(state, c.command);
    ASSERT_FALSE(state.error) << c.name << ": " << *state.error;
    EXPECT_EQ(mark_pages(), c.marks) << c.name;
    EXPECT_EQ(state.document->pages.size(), c.page_count) << c.name;
    EXPECT_EQ(state.undo.size(), 1u) << c.name;
    EXPECT_TRUE(state.redo.empty()) << c.name;
    EXPECT_TRUE(state.modified) << c.name;
    EXPECT_TRUE(state.selected_pages.empty()) << c.name;
    EXPECT_EQ(state.cache_clears, 1) << c.name;
    // The selection goes even in the cases where mark 101 survives.
    EXPECT_FALSE(state.selected_element) << c.name;
    EXPECT_FALSE(state.editing_element) << c.name;
  }
  // The pages themselves, read back: the deletion removed pages 4 and 2 (1-based).
  state = RecordingState{};
  open(5);
  run_document_command(state, DeletePages{{3, 1, 3}});
  EXPECT_EQ(test::pdftotext(*state.document->bytes).find("Page 2"), std::string::npos);
  EXPECT_EQ(test::pdftotext(*state.document->bytes).find("Page 4"), std::string::npos);
  // Guards the two searches above, which would also succeed if no text could be extracted at all.
  EXPECT_NE(test::pdftotext(*state.document->bytes).find("Page 5"), std::string::npos);
}

// One mark of every kind on page 0 of a page that is not square, one on page 1.
std::vector<Element> every_kind(const SharedElementImage& picture) {
  // Tests pick marks out of this list by position: 1 is the cover, 3 the text, 4 the picture and 5
  // the mark on the other page. Keep the order when adding kinds.
  return {
      {1, 0, Element::Highlight{{{{50, 60}, {200, 75}}, {{50, 80}, {120, 95}}}, {255, 255, 0, 100}}},
      {2, 0, Element::Cover{{{10, 20}, {30, 50}}}},
      {3, 0, Element::Ink{{{5, 5}, {100, 300}, {400, 20}}, {0, 0, 255, 255}, 2}},
      {4, 0, Element::Text{"Note", {300, 700}, 14, {}, true}},
      {5, 0, Element::Image{picture, {{100, 100}, {300, 150}}}},
      {6, 1, Element::Cover{{{1, 2}, {3, 4}}}},
  };
}

// Turning marks is floating-point work, so the corners are compared within a hundredth of a point.
void expect_near(const Rect& a, const Rect& b, const std::string& what) {
  EXPECT_NEAR(a.min.x, b.min.x, 0.01) << what;
  EXPECT_NEAR(a.min.y, b.min.y, 0.01) << what;
  EXPECT_NEAR(a.max.x, b.max.x, 0.01) << what;
  EXPECT_NEAR(a.max.y, b.max.y, 0.01) << what;
}

void expect_same_marks(const std::vector<Element>& actual, const std::vector<Element>& expected, const std::string& what) {
  // Stops before the loop when the counts differ, because the loop indexes both lists with the
  // same number.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const std::string where = what + ", mark " + std::to_string(actual[i].id);
    EXPECT_EQ(actual[i].id, expected[i].id) << where;
    EXPECT_EQ(actual[i].page, expected[i].page) << where;
    // Bounds cover every kind of mark but hide what happens inside them, so a highlight's
    // rectangles and a stroke's points are also compared one by one, in order.
    expect_near(element_bounds(actual[i]), element_bounds(expected[i]), where);
    if (const auto* h = std::get_if<Element::Highlight>(&actual[i].kind))
      for (std::size_t r = 0; r < h->rects.size(); ++r)
        expect_near(h->rects[r], std::get<Element::Highlight>(expected[i].kind).rects[r], where);
    if (const auto* ink = std::get_if<Element::Ink>(&actual[i].kind))
      for (std::size_t p = 0; p < ink->points.size(); ++p) {
        EXPECT_NEAR(ink->points[p].x, std::get<Element::Ink>(expected[i].kind).points[p].x, 0.01) << where;
        EXPECT_NEAR(ink->points[p].y, std::get<Element::Ink>(expected[i].kind).points[p].y, 0.01) << where;
      }
  }
}

TEST_F(DocumentCommands, FourQuarterTurnsGiveTheMarksBack) {
  const auto picture = make_element_image(RgbaImage{1, 1, {0, 0, 0, 255}});
  for (const bool clockwise : {true, false}) {
    // Besides a plain page, this takes one that already has a rotation and one whose crop box does
    // not start at the origin. In both, the visible page is not simply the stored page, and a turn
    // that ignored this would shift the marks.
    for (const test::PageSpec& page : {test::PageSpec{}, test::PageSpec{.rotate = 90},
                                       test::PageSpec{.crop_box = std::array<double, 4>{100, 200, 400, 600}}}) {
      state = RecordingState{};
      state.document = test::open_fixture(test::build_pdf({page, test::PageSpec{}}));
      state.elements = every_kind(picture);
      // A copy taken before the first turn, since the commands change the state's own marks.
      const std::vector<Element> original = state.elements;
      for (int turn = 0; turn < 4; ++turn) {
        run_document_command(state, RotatePages{{0}, clockwise});
        ASSERT_FALSE(state.error) << *state.error;
        // Page 1 is not turned, so its mark must stay exactly equal, without a tolerance, after
        // every turn.
        EXPECT_EQ(std::get<Element::Cover>(state.elements[5].kind).rect, (Rect{{1, 2}, {3, 4}}));
      }
      expect_same_marks(state.elements, original, clockwise ? "clockwise" : "counter-clockwise");
    }
  }
}

// A turn changes which corners are the smallest and largest: the cover's (10, 20) and (30, 50) go
// to (822, 10) and (792, 30). The rectangle must be put in order again, giving (792, 10) to (822,
// 30).
TEST_F(DocumentCommands, OneClockwiseTurnMapsMarksOntoTheTurnedPage) {
  const auto picture = make_element_image(RgbaImage{1, 1, {0, 0, 0, 255}});
  state.document = test::open_fixture(test::build_pdf({{}, {}}));
  state.elements = every_kind(picture);
  state.selected_pages = {0, 1};
  // Page 0 is named twice but turned once; a second turn would leave it upside down and fail the
  // positions below.
  run_document_command(state, RotatePages{{0, 0}, true});
  ASSERT_FALSE(state.error);
  // A4 turned clockwise is 842 wide: (x, y) goes to (842 - y, x).
  expect_near(std::get<Element::Cover>(state.elements[1].kind).rect, {{792, 10}, {822, 30}}, "cover");
  // A text mark moves by its position alone: (300, 700) goes to (842 - 700, 300) = (142, 300).
  const Point text = std::get<Element::Text>(state.elements[3].kind).pos;
  EXPECT_NEAR(text.x, 142, 0.01);
  EXPECT_NEAR(text.y, 300, 0.01);
  // The picture keeps its width and height around its turned centre (200, 125) -> (717, 200).
  expect_near(std::get<Element::Image>(state.elements[4].kind).rect, {{617, 175}, {817, 225}}, "image");
  EXPECT_EQ(state.selected_pages, (std::set<std::uint64_t>{0, 1}));  // kept after turning
}

TEST_F(DocumentCommands, UndoOfAMarkEditSwapsOnlyTheMarks) {
  open(2);
  const SharedBytes bytes = state.document->bytes;
  // The snapshot has to be taken before the edit, because undo brings back the marks as they were
  // at this call.
  push_undo(state);
  state.elements.pop_back();
  state.selected_element = 100;
  state.text_edit = TextEditSession{};
  // True steps back and false steps forward; either way the current state goes onto the opposite
  // list.
  undo_redo(state, true);
  EXPECT_EQ(state.elements.size(), 2u);
  EXPECT_EQ(state.document->bytes, bytes);
  // The entry has the same bytes as the open document, so nothing is reloaded and the caches stay.
  // The selection and the open text edit still end, as they may refer to marks that are now
  // different.
  EXPECT_EQ(state.cache_clears, 0);
  EXPECT_FALSE(state.selected_element);
  EXPECT_FALSE(state.text_edit);
  ASSERT_EQ(state.redo.size(), 1u);
  // The redo entry holds the single mark that was left when undo was called.
  EXPECT_EQ(state.redo[0].elements.size(), 1u);
  undo_redo(state, false);
  EXPECT_EQ(state.elements.size(), 1u);
  EXPECT_TRUE(state.redo.empty());
  EXPECT_EQ(state.undo.size(), 1u);
  undo_redo(state, false);  // nothing left to redo
  EXPECT_EQ(state.undo.size(), 1u);
}

TEST_F(DocumentCommands, UndoOfAPageCommandRestoresBytesPasswordAndMarks) {
  const std::string password = test::PROTECTED_PASSWORD;
  state.document = test::open_fixture(
      test::encrypt_aes256(test::sized_pages_pdf({{595, 842}, {595, 842}, {595, 842}}), password, password), password);
  // This mark sits on the page to be deleted, so it must vanish with it and return on undo.
  state.elements.push_back({7, 2, Element::Cover{{{0, 0}, {1, 1}}}});
  state.current_page = 2;
  const SharedBytes original = state.document->bytes;

  run_document_command(state, DeletePages{{2}});
  ASSERT_FALSE(state.error) << *state.error;
  EXPECT_TRUE(state.elements.empty());
  // Page 2 no longer exists, so the current page falls back to the last one, index 1.
  EXPECT_EQ(state.current_page, 1u);
  const SharedBytes deleted = state.document->bytes;

  undo_redo(state, true);
  EXPECT_EQ(state.document->bytes, original);
  EXPECT_EQ(state.document->pages.size(), 3u);
  // The restored bytes are encrypted, so they are only usable together with the password that
  // opens them.
  EXPECT_EQ(state.document->password, password);
  EXPECT_TRUE(state.document->encrypted);
  EXPECT_EQ(state.elements.size(), 1u);
  // One clear for the deletion and one for the undo, which had to load other bytes.
  EXPECT_EQ(state.cache_clears, 2);

  undo_redo(state, false);
  EXPECT_EQ(state.document->bytes, deleted);
  EXPECT_EQ(state.document->pages.size(), 2u);
  EXPECT_TRUE(state.elements.empty());
}

TEST_F(DocumentCommands, UndoReloadsWhenOnlyThePasswordDiffers) {
  const std::string password = test::PROTECTED_PASSWORD;
  const Bytes plain = test::sized_pages_pdf({{595, 842}});
  state.document = test::open_fixture(test::encrypt_aes256(plain, password, password), password);
  // An entry from before protection was set: other bytes, no password.
  state.undo.push_back({{}, std::nullopt, share_bytes(plain)});
  // Undo takes the entry's missing password as it is, rather than keeping the current one; redo
  // then has to bring the password back together with the encrypted bytes.
  undo_redo(state, true);
  EXPECT_FALSE(state.document->password);
  EXPECT_FALSE(state.document->encrypted);
  undo_redo(state, false);
  EXPECT_EQ(state.document->password, password);
  EXPECT_TRUE(state.document->encrypted);

  // A reload that fails keeps the document, reports, and still steps.
  state.undo.push_back({{}, std::string("wrong"), state.document->bytes});
  // The entry just added has the document's own bytes and differs only in its password. An undo
  // that compared only the bytes would skip the reload and report no error.
  const SharedBytes kept = state.document->bytes;
  undo_redo(state, true);
  EXPECT_TRUE(state.error);
  EXPECT_EQ(state.document->bytes, kept);
  EXPECT_EQ(state.document->password, password);
  // The redo further up had emptied this list, so its one entry comes from the failed step.
  EXPECT_EQ(state.redo.size(), 1u);
}

TEST_F(DocumentCommands, UndoAndRedoKeepTheCurrentPageInsideTheDocument) {
  open(2);
  // An index equal to the page count is allowed and appends the page.
  run_document_command(state, InsertBlankPage{2});
  state.current_page = 2;
  undo_redo(state, true);
  // Undo removes page 2 while it is the current one, so the view moves to page 1.
  EXPECT_EQ(state.current_page, 1u);

  state = RecordingState{};
  open(8);
  state.current_page = 7;
  run_document_command(state, DeletePages{{0, 1, 2}});
  // Eight pages less three leave five, whose last index is 4.
  EXPECT_EQ(state.current_page, 4u);
}

TEST_F(DocumentCommands, FailuresLeaveEverythingAsItWas) {
  const Bytes protected_file = test::protected_pdf();
  struct Case {
    const char* name;
    DocumentCommand command;
    std::string error;
  };
  // Page indexes count from 0 but messages count from 1, so index 7 is reported as page 8. In the
  // missing-page cases a valid page comes first: the whole list must be accepted before any page
  // is touched. The deletion list repeats page 1 and still covers all three pages.
  const std::vector<Case> cases = {
      {"delete every page", DeletePages{{0, 1, 2, 1}}, "The last page cannot be deleted."},
      {"delete a missing page", DeletePages{{1, 7}}, "Page 8 does not exist."},
      {"rotate a missing page", RotatePages{{0, 3}, true}, "Page 4 does not exist."},
      {"order with a repeat", ReorderPages{{0, 0, 1}}, "The new page order is not valid."},
      {"order too short", ReorderPages{{1, 0}}, "The new page order is not valid."},
      {"insert a protected pdf", InsertPdf{protected_file, 1}, "The PDF to insert is password protected."},
      {"insert a damaged pdf", InsertPdf{Bytes{'%', 'P', 'D', 'F', '-'}, 1},
       "PDFium error (Format): the file is not a PDF or is damaged."},
      {"edit a line that changed", EditText{{0, 5}, "new", 0}, "The text has changed."},
  };
  for (const Case& c : cases) {
    state = RecordingState{};
    open(3);
    // Each of these would be changed by some successful command, so the values set here show
    // whether a failing one got that far.
    state.status = "earlier status";
    state.selected_pages = {1};
    state.selected_element = 101;
    state.redo.push_back({});
    const SharedBytes bytes = state.document->bytes;
    const std::vector<Element> marks = state.elements;
    run_document_command(state, c.command);
    ASSERT_TRUE(state.error) << c.name;
    EXPECT_EQ(*state.error, c.error) << c.name;
    EXPECT_EQ(state.document->bytes, bytes) << c.name;
    EXPECT_EQ(state.document->pages.size(), 3u) << c.name;
    EXPECT_EQ(state.elements, marks) << c.name;
    // A failed command must leave no step behind that undoes nothing, and must not cost the user
    // the redo list.
    EXPECT_TRUE(state.undo.empty()) << c.name;
    EXPECT_EQ(state.redo.size(), 1u) << c.name;
    EXPECT_FALSE(state.modified) << c.name;
    EXPECT_EQ(state.status, "earlier status") << c.name;
    EXPECT_EQ(state.selected_pages, (std::set<std::uint64_t>{1})) << c.name;
    EXPECT_EQ(state.selected_element, 101u) << c.name;
    EXPECT_EQ(state.cache_clears, 0) << c.name;
  }
}

TEST_F(DocumentCommands, SetPasswordProtectsAndUndoBringsTheOldProtectionBack) {
  open(2);
  const SharedBytes plain = state.document->bytes;
  state.selected_pages = {1};
  run_document_command(state, SetPassword{std::string("n3u")});
  ASSERT_FALSE(state.error) << *state.error;
  EXPECT_EQ(state.status, "Password set – applied when you save");
  // The pages keep their numbers, so the selection survives, unlike after a deletion or an
  // insertion.
  EXPECT_EQ(state.selected_pages, (std::set<std::uint64_t>{1}));
  EXPECT_TRUE(state.document->encrypted);
  EXPECT_EQ(state.document->password, "n3u");
  EXPECT_EQ(state.document->pages.size(), 2u);

  run_document_command(state, SetPassword{std::string()});
  ASSERT_FALSE(state.error) << *state.error;
  EXPECT_EQ(state.status, "Password removed – applied when you save");
  EXPECT_FALSE(state.document->encrypted);
  EXPECT_FALSE(state.document->password);

  // Each password change is its own undo step: the first undo returns to "n3u", the second to the
  // unprotected bytes.
  undo_redo(state, true);
  EXPECT_EQ(state.document->password, "n3u");
  EXPECT_TRUE(state.document->encrypted);
  undo_redo(state, true);
  EXPECT_EQ(state.document->bytes, plain);
  EXPECT_FALSE(state.document->password);
  EXPECT_EQ(state.elements.size(), 2u);

  // A rewrite that fails (the document's password no longer opens its bytes) changes nothing.
  run_document_command(state, SetPassword{std::string("n3u")});
  ASSERT_FALSE(state.error);
  state.document->password = "not it";
  state.status = "kept";
  // The list already holds a step from the successful change above, so the failure is measured
  // against this count rather than against zero.
  const std::size_t undo_steps = state.undo.size();
  run_document_command(state, SetPassword{std::string("other")});
  EXPECT_TRUE(state.error);
  EXPECT_EQ(state.status, "kept");
  EXPECT_EQ(state.undo.size(), undo_steps);
}

TEST_F(DocumentCommands, IdentityOrderAndEmptyDeleteAreRecordedWithoutChangingTheBytes) {
  open(3);
  const SharedBytes bytes = state.document->bytes;
  // Both commands succeed without altering a page. Each still adds an undo step and marks the
  // document modified, while the bytes are kept.
  run_document_command(state, ReorderPages{{0, 1, 2}});
  run_document_command(state, DeletePages{{}});
  EXPECT_FALSE(state.error);
  EXPECT_EQ(state.undo.size(), 2u);
  EXPECT_TRUE(state.modified);
  EXPECT_EQ(state.document->bytes, bytes);
}

TEST_F(DocumentCommands, ChooseInsertFileOnlyAsksForTheFile) {
  open(2);
  // Asking for a file is not an edit yet, so this redo entry has to outlast the command.
  state.redo.push_back({});
  run_document_command(state, ChooseInsertFile{1});
  EXPECT_EQ(state.insert_requests, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(state.undo.empty());
  EXPECT_EQ(state.redo.size(), 1u);
  EXPECT_FALSE(state.modified);
}

TEST_F(DocumentCommands, WithoutADocumentNothingHappens) {
  // No document has been opened in this test. Every call must return quietly: no error, no undo
  // step, and no request to choose a file.
  run_document_command(state, InsertBlankPage{0});
  run_document_command(state, ChooseInsertFile{0});
  undo_redo(state, true);
  push_undo(state);
  EXPECT_TRUE(state.undo.empty());
  EXPECT_TRUE(state.insert_requests.empty());
  EXPECT_FALSE(state.modified);
  EXPECT_FALSE(state.error);
}

TEST_F(DocumentCommands, OnlyMarkEditsTrimTheUndoList) {
  state.document = test::open_fixture(test::sized_pages_pdf({{595, 842}}, false));
  // Page commands add their step without trimming, so the list may grow past UNDO_LIMIT to all 42
  // entries.
  for (int i = 0; i < 42; ++i) run_document_command(state, RotatePages{{0}, true});
  ASSERT_FALSE(state.error);
  EXPECT_EQ(state.undo.size(), 42u);
  const SharedBytes fourth_oldest = state.undo[3].bytes;
  // Stepping back and forward moves one entry out and in again, and does not trim either.
  undo_redo(state, true);
  undo_redo(state, false);
  EXPECT_EQ(state.undo.size(), 42u);
  // This adds a 43rd entry and then trims from the old end. The former fourth entry becoming the
  // first means three were dropped, which leaves 40.
  push_undo(state);
  EXPECT_EQ(state.undo.size(), UNDO_LIMIT);
  EXPECT_EQ(state.undo.front().bytes, fourth_oldest);
  EXPECT_TRUE(state.redo.empty());
  // The same rule on a bare list: of 45 entries the five oldest go, so index 5 moves to the front.
  std::vector<UndoEntry> list(45);
  list[5].password = "sixth";
  trim_undo_list(list);
  EXPECT_EQ(list.size(), UNDO_LIMIT);
  EXPECT_EQ(list.front().password, "sixth");
}

}  // namespace
}  // namespace qv
