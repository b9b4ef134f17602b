/*
 * Checks the operations that change a document's marks and text: undo steps, image placement,
 * adding and deleting, ending a text edit and reading a selection. The tests call them directly on
 * an App, without running frames, and look at the elements, undo and redo lists, selection and
 * flags left behind. An undo step holds the state before a change, so push_undo has to come ahead
 * of the change itself.
 */
#include <gtest/gtest.h>

#include "app/editing.hpp"
#include "app_fakes.hpp"
#include "pdf/document_commands.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::fake_document;

// These marks differ only in their id, so comparing whole lists checks which ones are left and in
// what order.
Element highlight(std::uint64_t id) { return Element{id, 0, Element::Highlight{{{{0, 0}, {1, 1}}}, {}}}; }

TEST(Editing, MarkEditsKeepTheFortyNewestUndoSteps) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  // Step i stores i - 1 marks. The 41st push drops the oldest step, the empty list, so the front
  // step is the one with a single mark.
  for (std::uint64_t i = 1; i <= 41; ++i) {
    push_undo(app);
    app.elements.push_back(highlight(i));
  }
  ASSERT_EQ(app.undo.size(), 40u);
  EXPECT_EQ(app.undo.front().elements.size(), 1u);  // the state before the very first change is gone
  // Forty undos go from 41 marks back to 1. The empty state is out of reach because its step was
  // dropped.
  for (int i = 0; i < 40; ++i) undo_redo(app, true);
  EXPECT_EQ(app.elements, std::vector<Element>{highlight(1)});
  EXPECT_TRUE(app.undo.empty());
  EXPECT_EQ(app.redo.size(), 40u);

  // A new change after an undo makes redo impossible.
  add_text_element(app, 0, 1, 1, "x", false);
  EXPECT_TRUE(app.redo.empty());
  EXPECT_TRUE(app.modified);
}

TEST(Editing, PushUndoWithoutADocumentRecordsNothing) {
  AppHarness h;
  push_undo(h.app);
  EXPECT_TRUE(h.app.undo.empty());
  EXPECT_FALSE(h.app.modified);
}

TEST(Editing, ImagePlacementTable) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    // The box is the largest size allowed, and centre is where the middle of the picture is
    // wanted.
    Point box, centre;
    Rect rect;
  };
  // 0.6 of an A4 page of 595 × 842 points.
  const Point a4{357.0f, 505.2f};
  // A pixel counts as 0.75 points before the picture is shrunk to the box. 800 × 600 pixels are
  // 600 × 450 points; the width needs the factor 357 / 600 = 0.595, giving 357 × 267.75, and half
  // of that lies on either side of the centre. Sizes that already fit keep their 0.75.
  const std::vector<Case> cases = {
      {"800 × 600 on A4 shrinks to the box width", 800, 600, a4, {297.5f, 280.0f},
       {{297.5f - 178.5f, 280.0f - 133.875f}, {297.5f + 178.5f, 280.0f + 133.875f}}},
      {"100 × 100 is never enlarged", 100, 100, a4, {100, 100}, {{62.5f, 62.5f}, {137.5f, 137.5f}}},
      {"near the left edge moves right to 0", 100, 100, a4, {10, 100}, {{0, 62.5f}, {75, 137.5f}}},
      {"near the right edge overhangs", 100, 100, a4, {590, 100}, {{552.5f, 62.5f}, {627.5f, 137.5f}}},
      {"tall image fits the box height", 100, 2000, a4, {300, 300},
       {{300 - 0.5f * 75 * (505.2f / 1500), 300 - 252.6f}, {300 + 0.5f * 75 * (505.2f / 1500), 300 + 252.6f}}},
      {"zero width: the height's ratio rules", 0, 2000, a4, {300, 300}, {{300, 47.4f}, {300, 552.6f}}},
      {"zero size: scale 1, an empty rectangle", 0, 0, a4, {300, 300}, {{300, 300}, {300, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect r = image_placement(c.w, c.h, c.box, c.centre);
    EXPECT_NEAR(r.min.x, c.rect.min.x, 1e-3);
    EXPECT_NEAR(r.min.y, c.rect.min.y, 1e-3);
    EXPECT_NEAR(r.max.x, c.rect.max.x, 1e-3);
    EXPECT_NEAR(r.max.y, c.rect.max.y, 1e-3);
  }
}

TEST(Editing, AddImageUsesThePageOrTheA4BoxAndSelectsIt) {
  AppHarness h;
  App& app = h.app;
  // Starts with another tool so that the switch to Select can be seen.
  app.tool = Tool::Pen;
  add_image_element(app, RgbaImage{800, 600, std::vector<std::uint8_t>(800 * 600 * 4)}, {0, {297.5f, 280}});
  EXPECT_TRUE(app.elements.empty());  // no document: dropped

  app.document = fake_document({{1000, 1000}});
  // The pixels make 1500 × 750 points, and the 600 × 600 box of this page scales them by 0.4 to
  // 600 × 300.
  add_image_element(app, RgbaImage{2000, 1000, std::vector<std::uint8_t>(2000 * 1000 * 4)}, {0, {500, 500}});
  ASSERT_EQ(app.elements.size(), 1u);
  // Refers into the elements list, so it is read only before the next add, which may move the
  // elements.
  const auto& placed = std::get<Element::Image>(app.elements[0].kind);
  EXPECT_FLOAT_EQ(placed.rect.width(), 600.0f);  // 0.6 of this page's width
  EXPECT_FLOAT_EQ(placed.rect.height(), 300.0f);
  // The picture and its mark take consecutive ids from one counter, the picture first.
  EXPECT_EQ(placed.image->image_id + 1, app.elements[0].id);
  EXPECT_EQ(app.selected_element, app.elements[0].id);
  EXPECT_EQ(app.tool, Tool::Select);
  EXPECT_EQ(app.undo.size(), 1u);

  // Page 7 does not exist, so its size is unknown and the A4 box is used; the mark still keeps the
  // page number it was given.
  add_image_element(app, RgbaImage{2000, 1000, std::vector<std::uint8_t>(2000 * 1000 * 4)}, {7, {500, 500}});
  EXPECT_FLOAT_EQ(std::get<Element::Image>(app.elements[1].kind).rect.width(), 357.0f);  // beyond the last page
  EXPECT_EQ(app.elements[1].page, 7u);
}

TEST(Editing, DeleteRecordsAStepEvenForAMissingId) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  // Id 1 appears twice, and one delete must remove both while the others keep their order.
  app.elements = {highlight(1), highlight(2), highlight(1), highlight(3)};
  app.selected_element = 1;
  app.editing_element = 1;
  delete_element(app, 1);
  EXPECT_EQ(app.elements, (std::vector<Element>{highlight(2), highlight(3)}));
  EXPECT_FALSE(app.selected_element);
  EXPECT_FALSE(app.editing_element);
  // Cleared so that the flag seen below can only come from the second delete.
  app.modified = false;
  delete_element(app, 99);
  EXPECT_EQ(app.undo.size(), 2u);
  EXPECT_TRUE(app.modified);
}

TEST(Editing, AddTextTakesTheSettings) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  app.settings.text_size = 20;
  // The index is held to the palette's last entry, number 4, instead of reading past its end.
  app.settings.text_color = 9;  // beyond the palette: the last row
  app.settings.text_bold = true;
  EXPECT_TRUE(add_text_element(app, 0, 5, 6, "hi", true));
  const auto& text = std::get<Element::Text>(app.elements.back().kind);
  EXPECT_EQ(text.pos, (Point{5, 6}));
  EXPECT_EQ(text.size, 20);
  EXPECT_EQ(text.color, INK_PALETTE[4].color);
  EXPECT_TRUE(text.bold);
  EXPECT_EQ(app.editing_element, app.elements.back().id);
  EXPECT_TRUE(app.focus_editor);
}

TEST(Editing, EndTextEditingRemovesOnlyBlankBoxes) {
  // The ideographic space U+3000 counts as blank too, while a single letter is enough to keep the
  // box, trailing space included.
  for (auto [text, kept] : std::vector<std::pair<std::string, bool>>{{"", false}, {"  \t\u3000", false}, {"a ", true}}) {
    AppHarness h;
    App& app = h.app;
    app.document = fake_document();
    add_text_element(app, 0, 1, 1, text, true);
    app.tool = Tool::Text;
    end_text_editing(app);
    EXPECT_FALSE(app.editing_element);
    EXPECT_EQ(app.elements.size(), kept ? 1u : 0u) << '"' << text << '"';
    EXPECT_EQ(app.selected_element.has_value(), kept);
    EXPECT_EQ(app.undo.size(), 1u);  // only the step of making the box
    EXPECT_EQ(app.tool, Tool::Text);
  }
}

TEST(Editing, EndTextEditingDropsAnUnchangedEditOfExistingText) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  TextEditSession session;
  session.line.text = "Same";
  session.edited = "Same   ";  // trailing blanks do not count as a change
  app.text_edit = session;
  end_text_editing(app);
  EXPECT_FALSE(app.text_edit);
  // The session ends without a step, since undoing it would change nothing visible.
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(app.error);
}

TEST(Editing, SelectedText) {
  AppHarness h;
  App& app = h.app;
  app.document = fake_document();
  std::vector<PageChar> chars;
  // Indexes 0 to 9. CR LF gives one line break, and so does the lone CR at 8; the no-break space
  // at 4 becomes a plain space; the control character at 6 and U+FFFE at 7 are removed.
  for (const char* t : {"a", "\r", "\n", "b", "\xC2\xA0", "c", "\x02", "\xEF\xBF\xBE", "\r", "d"}) chars.push_back({t});
  // Filling the cache by hand gives page 0 its characters without a real PDF.
  app.page_char_cache[0] = std::make_shared<const std::vector<PageChar>>(chars);

  EXPECT_FALSE(selected_text(app));
  app.text_selection = TextSelection{0, 50, 0};  // cursor beyond the end, reversed
  EXPECT_EQ(selected_text(app), "a\nb c\nd");
  // There are ten characters, so index 10 is the first one past the end and nothing is selected.
  app.text_selection = TextSelection{0, 10, 12};  // starts beyond the characters
  EXPECT_FALSE(selected_text(app));
  app.text_selection = TextSelection{0, 6, 7};
  EXPECT_EQ(selected_text(app), "");  // only removed characters: an empty text, not none
}

}  // namespace
}  // namespace qv
