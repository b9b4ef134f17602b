// The tools' pointer handling as whole gestures on an App over fakes: what a drag or a click
// makes with each tool, the undo entries it leaves, moving and resizing marks, text selection
// and word selection, the secondary click, the pen's point spacing and stroke simplification,
// the resize handle and the pointer shapes.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <variant>

#include "app/editing.hpp"
#include "app/pointer_tools.hpp"
#include "app_fakes.hpp"
#include "page_marks.hpp"

namespace qv {

void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

constexpr Point ORIGIN{100, 50};

class PointerTools : public ::testing::Test {
 protected:
  void SetUp() override {
    app().document = test::fake_document({{595, 842}, {595, 842}});
    relayout();
  }
  App& app() { return h.app; }
  void relayout() { layout = layout_page_sizes(app().document->pages, app().zoom, 700); }

  // The screen position of view-space point p of a page.
  Point screen(std::uint64_t page, Point p) const {
    const Rect& r = layout.rects[page];
    return {ORIGIN.x + r.min.x + app_zoom() * p.x, ORIGIN.y + r.min.y + app_zoom() * p.y};
  }
  float app_zoom() const { return h.app.zoom; }

  PagePointerOutcome run(const PagePointerInput& input) { return handle_page_pointer(app(), input, layout, ORIGIN); }

  PagePointerOutcome hover(Point at) {
    PagePointerInput in;
    in.pointer = at;
    return run(in);
  }
  void click(Point at, int count = 1) {
    PagePointerInput in;
    in.pointer = at;
    in.press_origin = at;
    in.clicked = true;
    in.click_count = count;
    run(in);
  }
  PagePointerOutcome secondary_click(Point at) {
    PagePointerInput in;
    in.pointer = at;
    in.secondary_clicked = true;
    return run(in);
  }
  // A drag from `from` through `through` (one frame each) to its end, released there.
  void drag(Point from, std::vector<Point> through) {
    PagePointerInput start;
    start.pointer = from;
    start.press_origin = from;
    start.drag_started = start.dragged = true;
    run(start);
    for (Point p : through) {
      PagePointerInput move;
      move.pointer = p;
      move.press_origin = from;
      move.dragged = true;
      run(move);
    }
    PagePointerInput stop;
    stop.pointer = through.empty() ? from : through.back();
    stop.press_origin = from;
    stop.drag_stopped = true;
    run(stop);
  }
  void drag_view(std::uint64_t page, Point from, Point to) { drag(screen(page, from), {screen(page, to)}); }

  void give_text() { app().page_char_cache[0] = test::hello_world_chars(); }
  std::uint64_t add(std::uint64_t page, Element::Kind kind) { return test::add_mark(app(), page, std::move(kind)); }
  template <class Kind>
  const Kind& only_mark() {
    EXPECT_EQ(app().elements.size(), 1u);
    return std::get<Kind>(app().elements.at(0).kind);
  }

  test::AppHarness h;
  PageLayout layout;
};

TEST_F(PointerTools, AnAreaDragMakesOneMarkAndOneUndoEntryOnlyWhenBothSidesExceedTwo) {
  struct Case {
    Tool tool;
    Point size;
    bool made;
  };
  for (const Case& c : {Case{Tool::Cover, {2.5f, 2.5f}, true}, Case{Tool::Cover, {2.0f, 50}, false},
                        Case{Tool::Cover, {50, 1.5f}, false}, Case{Tool::Highlight, {40, 30}, true},
                        Case{Tool::Highlight, {2, 50}, false}}) {
    app().elements.clear();
    app().undo.clear();
    app().tool = c.tool;
    app().settings.hl_color = 9;  // above the last row: the last row's colour
    drag_view(1, {100, 200}, {100 + c.size.x, 200 + c.size.y});
    ASSERT_EQ(app().elements.size(), c.made ? 1u : 0u) << static_cast<int>(c.tool) << " " << c.size.x;
    EXPECT_EQ(app().undo.size(), c.made ? 1u : 0u);
    EXPECT_TRUE(pointer_idle(app().pointer));
    if (!c.made) continue;
    const Element& e = app().elements[0];
    EXPECT_EQ(e.page, 1u);
    const Rect expected{{100, 200}, {100 + c.size.x, 200 + c.size.y}};
    if (c.tool == Tool::Cover) {
      EXPECT_EQ(std::get<Element::Cover>(e.kind).rect, expected);
    } else {
      const auto& highlight = std::get<Element::Highlight>(e.kind);
      EXPECT_EQ(highlight.rects, std::vector<Rect>{expected});
      EXPECT_EQ(highlight.color, HIGHLIGHT_PALETTE[4].color);
    }
  }
}

TEST_F(PointerTools, ClicksWithoutMovementMakeNoMarkAndClearTheSelections) {
  give_text();
  const std::uint64_t id = add(0, Element::Cover{{{300, 300}, {350, 350}}});
  for (Tool tool : {Tool::Select, Tool::Highlight, Tool::Pen, Tool::Cover}) {
    app().tool = tool;
    app().selected_element = id;
    app().text_selection = TextSelection{0, 0, 3};
    click(screen(0, {500, 600}));
    EXPECT_EQ(app().elements.size(), 1u);
    EXPECT_TRUE(app().undo.empty());
    EXPECT_FALSE(app().selected_element);
    EXPECT_FALSE(app().text_selection);
  }
  // A click in the gap between the pages, or beside them, clears the selections too.
  app().selected_element = id;
  click(screen(0, {300, 850}));
  EXPECT_FALSE(app().selected_element);
  // The Select tool selects what it clicks on.
  app().tool = Tool::Select;
  click(screen(0, {320, 320}));
  EXPECT_EQ(app().selected_element, id);
}

TEST_F(PointerTools, ADragStartingBetweenPagesStartsNothingWhateverTheTool) {
  for (Tool tool : {Tool::Select, Tool::Highlight, Tool::Pen, Tool::Cover}) {
    app().tool = tool;
    drag(screen(0, {300, 850}), {screen(1, {300, 100})});
    EXPECT_TRUE(app().elements.empty());
    EXPECT_TRUE(app().undo.empty());
  }
}

TEST_F(PointerTools, AutoScrollNearTheViewsEdgesWhileDragging) {
  app().view_rect = {{100, 50}, {800, 650}};
  app().tool = Tool::Pen;
  PagePointerInput in;
  in.press_origin = screen(0, {100, 100});
  in.drag_started = in.dragged = true;
  for (auto [y, scroll] : {std::pair{640.0f, 12.0f}, {630.0f, 0.0f}, {60.0f, -12.0f}, {300.0f, 0.0f}}) {
    in.pointer = Point{300, y};
    EXPECT_EQ(run(in).scroll, scroll) << y;
    in.drag_started = false;
  }
  // Hovering without a drag never scrolls.
  EXPECT_EQ(hover({300, 640}).scroll, 0.0f);
}

TEST_F(PointerTools, APenStrokeGainsPointsBeyondItsSpacingIsClampedToThePageAndSimplified) {
  app().tool = Tool::Pen;
  app().settings.ink_color = 2;
  app().settings.ink_width = 3.5f;
  app().zoom = 2.0f;
  relayout();
  // At zoom 2 the spacing is 0.3 in view space: 0.25 further is no new point, 0.35 is.
  PagePointerInput in;
  in.press_origin = in.pointer = screen(0, {10, 10});
  in.drag_started = in.dragged = true;
  run(in);
  in.drag_started = false;
  in.pointer = screen(0, {10, 10.25f});
  run(in);
  ASSERT_EQ(std::get<pointer::DrawingStroke>(app().pointer).points.size(), 1u);
  in.pointer = screen(0, {10, 10.35f});
  run(in);
  EXPECT_EQ(std::get<pointer::DrawingStroke>(app().pointer).points.size(), 2u);
  // Off the page's left edge and past its bottom: clamped.
  in.pointer = screen(0, {-30, 900});
  run(in);
  EXPECT_EQ(std::get<pointer::DrawingStroke>(app().pointer).points.back(), (Point{0, 842}));
  in.dragged = false;
  in.drag_stopped = true;
  run(in);

  const auto& ink = only_mark<Element::Ink>();
  EXPECT_EQ(ink.color, INK_PALETTE[2].color);
  EXPECT_FLOAT_EQ(ink.width, 3.5f);
  // The nearly straight start was simplified away.
  EXPECT_EQ(ink.points, (std::vector<Point>{{10, 10}, {0, 842}}));
  EXPECT_EQ(app().undo.size(), 1u);
}

TEST_F(PointerTools, AOnePointStrokeStillBecomesAMark) {
  app().tool = Tool::Pen;
  drag(screen(0, {40, 40}), {});
  EXPECT_EQ(only_mark<Element::Ink>().points, (std::vector<Point>{Point{40, 40}}));
}

TEST_F(PointerTools, SimplifyStrokeKeepsThePointsFartherThanAQuarterFromTheChord) {
  struct Case {
    std::vector<Point> in;
    std::vector<Point> out;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{{1, 1}}, {{1, 1}}},
      {{{0, 0}, {5, 5}}, {{0, 0}, {5, 5}}},
      {{{0, 0}, {1, 0.25f}, {2, 0}}, {{0, 0}, {2, 0}}},           // exactly the tolerance: dropped
      {{{0, 0}, {1, 0.3f}, {2, 0}}, {{0, 0}, {1, 0.3f}, {2, 0}}},  // beyond it: kept
      {{{0, 0}, {1, 0.1f}, {2, 0}, {3, 5}, {4, 0}}, {{0, 0}, {2, 0}, {3, 5}, {4, 0}}},
      // A closed loop: the chord has no length, so distances count from the first point.
      {{{0, 0}, {0.1f, 0.1f}, {3, 3}, {0, 0}}, {{0, 0}, {3, 3}, {0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(simplify_stroke(c.in), c.out) << c.in.size();
}

TEST_F(PointerTools, MovingAMarkFollowsThePointerPastThePageEdgeWithOneUndoEntry) {
  const std::uint64_t id = add(0, Element::Cover{{{100, 100}, {200, 150}}});
  app().tool = Tool::Select;
  drag(screen(0, {150, 120}), {screen(0, {160, 130}), screen(0, {-100, 140})});
  EXPECT_EQ(app().selected_element, id);
  EXPECT_EQ(only_mark<Element::Cover>().rect, (Rect{{-150, 120}, {-50, 170}}));
  EXPECT_EQ(app().undo.size(), 1u);
  // The entry holds the marks from before the move.
  EXPECT_EQ(std::get<Element::Cover>(app().undo[0].elements[0].kind).rect, (Rect{{100, 100}, {200, 150}}));
}

TEST_F(PointerTools, TheHandleResizesCoversFreelyTextBySidewaysMovementAndImagesKeepingTheirShape) {
  app().tool = Tool::Select;
  const std::uint64_t cover = add(0, Element::Cover{{{100, 100}, {200, 150}}});
  app().selected_element = cover;
  // Dragging the handle up and left past the top-left corner flips the rectangle.
  drag(screen(0, {203, 153}), {screen(0, {53, 83})});
  EXPECT_EQ(std::get<Element::Cover>(app().elements[0].kind).rect, (Rect{{50, 80}, {100, 100}}));
  EXPECT_EQ(app().undo.size(), 1u);

  // Text: 10 characters at 20 pt are 100 wide with the fake layouter; only x counts.
  app().elements.clear();
  const std::uint64_t text = add(0, Element::Text{"abcdefghij", {100, 100}, 20, {}, false});
  app().selected_element = text;
  const Point handle{203, 100 + 24 + 3};
  const auto size_after = [&](Point to) {
    std::get<Element::Text>(app().elements[0].kind).size = 20;
    drag(screen(0, handle), {screen(0, to)});
    return std::get<Element::Text>(app().elements[0].kind).size;
  };
  EXPECT_FLOAT_EQ(size_after({253, 400}), 30.0f);
  EXPECT_FLOAT_EQ(size_after({-500, 127}), 4.0f);
  EXPECT_FLOAT_EQ(size_after({5000, 127}), 300.0f);

  // Image: sideways movement changes both sides; the top-left corner stays.
  app().elements.clear();
  const std::uint64_t image = add(0, Element::Image{make_element_image(RgbaImage{4, 2, std::vector<std::uint8_t>(32)}),
                                                    {{100, 100}, {200, 150}}});
  app().selected_element = image;
  drag(screen(0, {203, 153}), {screen(0, {253, 153})});
  EXPECT_EQ(std::get<Element::Image>(app().elements[0].kind).rect, (Rect{{100, 100}, {250, 175}}));
  drag(screen(0, {253, 178}), {screen(0, {-400, 178})});
  EXPECT_EQ(std::get<Element::Image>(app().elements[0].kind).rect, (Rect{{100, 100}, {108, 104}}));
}

TEST_F(PointerTools, TheResizeHandleIsSevenPixelsAroundAPointBeyondTheCorner) {
  const std::uint64_t cover = add(0, Element::Cover{{{100, 100}, {200, 150}}});
  const std::uint64_t highlight = add(0, Element::Highlight{{{{300, 300}, {400, 320}}}, {}});
  app().zoom = 2.0f;
  // At zoom 2: centre (201.5, 151.5), radius 3.5.
  EXPECT_TRUE(hit_resize_handle(app(), cover, 0, {201.5f, 151.5f}));
  EXPECT_TRUE(hit_resize_handle(app(), cover, 0, {201.5f, 155.0f}));
  EXPECT_FALSE(hit_resize_handle(app(), cover, 0, {201.5f, 155.1f}));
  EXPECT_FALSE(hit_resize_handle(app(), cover, 1, {201.5f, 151.5f}));  // another page
  EXPECT_FALSE(hit_resize_handle(app(), highlight, 0, {401.5f, 321.5f}));
  EXPECT_FALSE(hit_resize_handle(app(), 999999, 0, {0, 0}));
}

TEST_F(PointerTools, DraggingOverTextSelectsItAndWithTheHighlightToolMakesATextHighlight) {
  give_text();
  app().tool = Tool::Select;
  // Starting 0.6 above the "e" (4 × 0.6 + 0 ≤ 3), then far to the right: the cursor is the
  // nearest character.
  drag(screen(0, {58, 99.4f}), {screen(0, {75, 106}), screen(0, {400, 106})});
  EXPECT_EQ(app().text_selection, (TextSelection{0, 1, 10}));
  EXPECT_TRUE(app().elements.empty());

  app().tool = Tool::Highlight;
  app().settings.hl_color = 1;
  drag(screen(0, {60, 106}), {screen(0, {70, 106}), screen(0, {85, 106})});
  EXPECT_FALSE(app().text_selection);
  const auto& highlight = only_mark<Element::Highlight>();
  EXPECT_EQ(highlight.rects, (std::vector<Rect>{{{56, 100}, {86, 112}}}));
  EXPECT_EQ(highlight.color, HIGHLIGHT_PALETTE[1].color);
  EXPECT_EQ(app().undo.size(), 1u);

  // Further than 3.0 from the text (4 × 1.0 above it) the Highlight tool drags an area instead.
  app().elements.clear();
  drag(screen(0, {54, 99}), {screen(0, {90, 130})});
  EXPECT_EQ(only_mark<Element::Highlight>().rects, (std::vector<Rect>{{{54, 99}, {90, 130}}}));
}

TEST_F(PointerTools, HighlightSelectionNeedsCharacterBoxes) {
  give_text();
  app().text_selection = TextSelection{0, 3, 40};  // the cursor past the end stops at the last character
  highlight_selection(app());
  EXPECT_EQ(only_mark<Element::Highlight>().rects, (std::vector<Rect>{{{68, 100}, {116, 112}}}));

  app().elements.clear();
  app().undo.clear();
  app().text_selection = TextSelection{1, 0, 5};  // page 1 has no characters
  highlight_selection(app());
  EXPECT_TRUE(app().elements.empty());
  EXPECT_TRUE(app().undo.empty());
  EXPECT_FALSE(app().text_selection);
}

TEST_F(PointerTools, TheTextToolPlacesABoxUnlessTheClickOnlyEndsTyping) {
  app().tool = Tool::Text;
  app().settings.text_size = 20;
  click(screen(0, {100, 200}));
  ASSERT_EQ(app().elements.size(), 1u);
  const Element first = app().elements[0];
  // The fake layouter's row is 1.2 × size: the click lands mid-height of the first line.
  EXPECT_EQ(std::get<Element::Text>(first.kind).pos, (Point{98, 188}));
  EXPECT_EQ(app().editing_element, first.id);
  EXPECT_TRUE(app().focus_editor);

  // Typing something, then clicking elsewhere: the click ends typing and makes nothing.
  std::get<Element::Text>(app().elements[0].kind).text = "note";
  click(screen(0, {300, 400}));
  EXPECT_EQ(app().elements.size(), 1u);
  EXPECT_FALSE(app().editing_element);
  // The editor gave up the focus on the press already; the press still counts.
  PagePointerInput in;
  in.pointer = in.press_origin = screen(0, {300, 400});
  in.clicked = true;
  in.typing_at_press = true;
  run(in);
  EXPECT_EQ(app().elements.size(), 1u);
  // The next click makes a second box.
  click(screen(0, {300, 400}));
  EXPECT_EQ(app().elements.size(), 2u);

  // A click on a text box types into it, recording an undo step first.
  app().editing_element.reset();
  std::get<Element::Text>(app().elements[1].kind).text = "second";
  const std::size_t undo_before = app().undo.size();
  click(screen(0, {99, 195}));
  EXPECT_EQ(app().elements.size(), 2u);
  EXPECT_EQ(app().editing_element, first.id);
  EXPECT_EQ(app().selected_element, first.id);
  EXPECT_EQ(app().undo.size(), undo_before + 1);
}

TEST_F(PointerTools, ADoubleClickTypesIntoATextBoxWithAnyToolAndSelectsAWordWithSelect) {
  give_text();
  const std::uint64_t text = add(0, Element::Text{"box", {300, 300}, 12, {}, false});
  app().tool = Tool::Pen;
  click(screen(0, {305, 305}), 2);
  EXPECT_EQ(app().editing_element, text);
  EXPECT_TRUE(app().focus_editor);
  EXPECT_EQ(app().undo.size(), 1u);

  app().editing_element.reset();
  app().tool = Tool::Select;
  app().selected_element = text;
  click(screen(0, {89, 106}), 2);  // in "world"
  EXPECT_EQ(app().text_selection, (TextSelection{0, 6, 10}));
  EXPECT_FALSE(app().selected_element);

  // On the space between the words there is no word: the double click acts as a click.
  click(screen(0, {83, 106}), 2);
  EXPECT_FALSE(app().text_selection);
}

TEST_F(PointerTools, ASecondaryClickSelectsTheMarkUnderItOrKeepsTheTextSelection) {
  give_text();
  const std::uint64_t id = add(1, Element::Highlight{{{{50, 50}, {150, 70}}}, {}});
  app().text_selection = TextSelection{0, 0, 4};
  EXPECT_TRUE(secondary_click(screen(0, {400, 400})).open_context_menu);
  EXPECT_EQ(app().context_target.page, 0u);
  EXPECT_TRUE(app().context_target.on_page);
  EXPECT_EQ(app().context_target.position, (Point{400, 400}));
  EXPECT_EQ(app().text_selection, (TextSelection{0, 0, 4}));

  secondary_click(screen(1, {100, 60}));
  EXPECT_EQ(app().selected_element, id);
  EXPECT_FALSE(app().text_selection);
  EXPECT_EQ(app().context_target.page, 1u);

  // In the gap between pages: no page.
  secondary_click(screen(0, {300, 850}));
  EXPECT_FALSE(app().context_target.on_page);

  // A long touch on a word selects it.
  app().selected_element = id;
  PagePointerInput touch;
  touch.pointer = screen(0, {52, 106});
  touch.long_touched = true;
  EXPECT_TRUE(run(touch).open_context_menu);
  EXPECT_EQ(app().text_selection, (TextSelection{0, 0, 4}));
  EXPECT_FALSE(app().selected_element);
}

TEST_F(PointerTools, AMultiTouchGestureDropsAStrokeButNotAMove) {
  app().tool = Tool::Pen;
  PagePointerInput in;
  in.pointer = in.press_origin = screen(0, {10, 10});
  in.drag_started = in.dragged = true;
  run(in);
  PagePointerInput gesture;
  gesture.multi_touch = true;
  gesture.dragged = true;
  gesture.pointer = screen(0, {50, 50});
  run(gesture);
  EXPECT_TRUE(pointer_idle(app().pointer));
  gesture.multi_touch = false;
  gesture.dragged = false;
  gesture.drag_stopped = true;
  run(gesture);
  EXPECT_TRUE(app().elements.empty());

  app().tool = Tool::Select;
  add(0, Element::Cover{{{100, 100}, {200, 150}}});
  in.pointer = in.press_origin = screen(0, {150, 120});
  run(in);
  gesture = {};
  gesture.multi_touch = true;
  run(gesture);
  EXPECT_TRUE(std::holds_alternative<pointer::MovingElement>(app().pointer));
}

TEST_F(PointerTools, ThePointerShapeFollowsTheToolAndWhatLiesUnderThePointer) {
  give_text();
  const std::uint64_t cover = add(0, Element::Cover{{{300, 300}, {350, 350}}});
  app().page_char_cache[1] = std::make_shared<std::vector<PageChar>>();
  app().text_object_cache[0] = std::make_shared<std::vector<TextLine>>(std::vector<TextLine>{
      TextLine{{0}, "Hello world", {{50, 100}, {116, 112}}, 12, {}, {}}});
  struct Case {
    Tool tool;
    Point at;
    std::optional<PointerShape> shape;
  };
  app().selected_element = cover;
  const Point on_text{52, 106}, empty{500, 600}, on_cover{320, 320}, on_handle{353, 353};
  for (const Case& c : {
           Case{Tool::Select, on_handle, PointerShape::ResizeDiagonal},
           Case{Tool::Select, on_cover, PointerShape::Move},
           Case{Tool::Select, on_text, PointerShape::Text},
           Case{Tool::Select, empty, PointerShape::Default},
           Case{Tool::Highlight, on_text, PointerShape::Text},
           Case{Tool::Highlight, empty, PointerShape::Crosshair},
           Case{Tool::Text, empty, PointerShape::Text},
           Case{Tool::Pen, on_text, PointerShape::Crosshair},
           Case{Tool::Cover, empty, PointerShape::Crosshair},
           Case{Tool::EditText, on_text, PointerShape::Text},
           Case{Tool::EditText, empty, PointerShape::Default},
       }) {
    app().tool = c.tool;
    EXPECT_EQ(hover(screen(0, c.at)).shape, c.shape) << static_cast<int>(c.tool) << " " << c.at.x;
  }
  // Off the pages, or while something is dragged, no shape is asked for.
  EXPECT_FALSE(hover(screen(0, {300, 850})).shape);
  app().pointer = pointer::DraggingRect{};
  EXPECT_FALSE(hover(screen(0, empty)).shape);
}

TEST_F(PointerTools, TheEditTextToolStartsAnEditOnTheClickedLineOrSaysWhyNot) {
  TextLine line{{2, 3}, "Existing line", {{72, 60}, {200, 74}}, 12, {}, {}};
  app().text_object_cache[0] = std::make_shared<std::vector<TextLine>>(std::vector<TextLine>{line});
  app().text_object_cache[1] = std::make_shared<std::vector<TextLine>>();
  app().tool = Tool::EditText;
  app().selected_element = 5;
  click(screen(0, {100, 66}));
  ASSERT_TRUE(app().text_edit);
  EXPECT_EQ(app().text_edit->line.text, "Existing line");
  EXPECT_EQ(app().text_edit->page, 0u);
  EXPECT_TRUE(app().text_edit->focus_pending);
  EXPECT_FALSE(app().selected_element);

  app().text_edit.reset();
  click(screen(1, {100, 66}));
  EXPECT_FALSE(app().text_edit);
  EXPECT_EQ(app().status, "There is no editable text on this page (e.g. a scanned page).");
}

}  // namespace
}  // namespace qv
