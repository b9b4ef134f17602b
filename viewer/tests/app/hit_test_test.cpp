// What lies under a point of a page: characters, marks, editable lines, and the line
// rectangles of a run of characters.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/hit_test.hpp"
#include "app_fakes.hpp"

namespace qv {
namespace {

// As a limit it accepts the nearest character however far away it is.
constexpr float INF = std::numeric_limits<float>::infinity();
using Index = std::optional<std::uint64_t>;

PageChar ch(std::string text, Rect rect) { return {std::move(text), rect}; }
// Takes two corners, not a corner and a size.
Rect box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The search has two stages. A box grown by 0.5 on each side that contains the point wins whatever
// the limit; failing that, the smallest distance d wins if it is within the limit. d is the
// horizontal gap plus four times the vertical gap, which favours characters on the point's own
// line.
TEST(CharAtPoint, HitsTheGrownBoxFirstElseTheNearestWithinTheLimit) {
  // Two characters on one line, one below them, one up to the right of the first.
  const std::vector<PageChar> chars{
      ch("A", box(10, 10, 20, 20)), ch("B", box(30, 10, 40, 20)), ch("C", box(10, 40, 20, 50)),
      ch("D", box(21.3f, 0, 29, 14.8f)),
  };
  struct Case {
    Point p;
    float limit;
    // The index into chars, or nothing when no character is close enough.
    Index want;
    const char* why;
  };
  // For (20.6, 15) A is 0.6 away. D is 0.7 to the right and 0.2 up, so its d is 0.7 + 0.8 = 1.5
  // and A wins. One point lower, at (25, 16), D has 4 × 1.2 = 4.8 against the 5 of A and B.
  const Case cases[] = {
      {{9.5f, 15}, 0, 0, "exactly 0.5 outside is inside the grown box"},
      {{20.5f, 20.5f}, 0, 0, "the grown box's corner counts"},
      {{9.4f, 15}, 0.5f, std::nullopt, "0.6 outside is beyond the limit 0.5"},
      {{9.4f, 15}, INF, 0, "the nearest without a limit"},
      {{20.6f, 15}, INF, 0, "A's 0.6 beats D's 4 × 0.2 + 0.7"},
      {{25, 15.2f}, INF, 3, "inside D's grown box"},
      {{25, 16}, INF, 3, "D's 4 × 1.2 beats the 5 of A and B"},
      {{15, 9}, 3, std::nullopt, "1.0 above the line is d = 4"},
      {{42.9f, 15}, 3, 1, "2.9 to the right on the line is d = 2.9"},
      {{15, 33}, INF, 2, "nearer to C's top than to A's bottom"},
      {{25, 19}, INF, 0, "A and B are both 5 away; the earlier wins"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(char_at_point(chars, c.p, c.limit), c.want) << c.why << " at " << c.p.x << "," << c.p.y;
}

TEST(CharAtPoint, EmptyBoxesAreNeverHit) {
  // Three kinds of empty box: the empty rectangle, one without width and one without height.
  const std::vector<PageChar> none{ch("a", Rect::empty()), ch("b", box(5, 5, 5, 9)), ch("c", box(1, 1, 3, 1))};
  EXPECT_EQ(char_at_point(none, {5, 6}, INF), std::nullopt);
  EXPECT_EQ(char_at_point({}, {0, 0}, INF), std::nullopt);
  std::vector<PageChar> some = none;
  some.push_back(ch("d", box(100, 100, 110, 110)));
  // The point touches the box of b, yet the far character is returned. Skipped characters still
  // count in the index, so it is 3.
  EXPECT_EQ(char_at_point(some, {5, 6}, INF), 3u);
}

// A character joins the current rectangle if it is on the same line and not too far to either
// side. The limit to the right is 1.5 times the height, and the one to the left is much smaller,
// so a jump back starts a new rectangle.
TEST(MergeCharRects, OneRectanglePerRunOfCharactersOnALine) {
  // Characters 10 high: the gap limit to the right is 15.
  const std::vector<PageChar> chars{
      ch("a", box(0, 0, 8, 10)),      ch("b", box(8, 0, 16, 10)),   ch(" ", Rect::empty()),
      ch("c", box(30, 1, 38, 11)),    // 14 right of b, same line: joins
      ch("d", box(60, 0, 68, 10)),    // 22 right of c: new rectangle
      ch("e", box(57, 0, 65, 10)),    // 3 left of d's start: new rectangle
      ch("f", box(58.5f, 0, 66, 10)), // 1.5 left of e's start: joins
      ch("g", box(0, 20, 8, 30)),     // next line
  };
  // Both indexes are included, so 7 takes in g. The blank has no box and is passed over without
  // ending the run: c starts at 30, 14 after b's end at 16. The joined rectangle is 11 high
  // because c reaches down to 11.
  EXPECT_EQ(merge_char_rects(chars, 0, 7), (std::vector<Rect>{box(0, 0, 38, 11), box(60, 0, 68, 10),
                                                               box(57, 0, 66, 10), box(0, 20, 8, 30)}));
  EXPECT_EQ(merge_char_rects(chars, 1, 3), (std::vector<Rect>{box(8, 0, 38, 11)}));
  EXPECT_EQ(merge_char_rects(chars, 6, 99), (std::vector<Rect>{box(58.5f, 0, 66, 10), box(0, 20, 8, 30)}))
      << "the walk ends at the list's end";
  // The one character in this range is the blank without a box.
  EXPECT_TRUE(merge_char_rects(chars, 2, 2).empty());
  // A start behind the end gives an empty list; the two are not swapped.
  EXPECT_TRUE(merge_char_rects(chars, 5, 4).empty());
}

TEST(MergeCharRects, CharactersOverlappingLessThanHalfAHeightAreOnAnotherLine) {
  // Neighbours share 5 of their 10 points of height, exactly half, and a join needs more than
  // that.
  const std::vector<PageChar> chars{ch("a", box(0, 0, 8, 10)), ch("b", box(8, 5, 16, 15)), ch("c", box(16, 10, 24, 20))};
  EXPECT_EQ(merge_char_rects(chars, 0, 1).size(), 2u) << "an overlap of exactly half a height is not enough";
  EXPECT_EQ(merge_char_rects(chars, 1, 2).size(), 2u);
  // The digit is 5 high and lies wholly within x's height. The overlap is measured against the
  // digit's 5, not against x's 10, where it would be just half and too little.
  const std::vector<PageChar> sub{ch("x", box(0, 0, 8, 10)), ch("2", box(8, 4, 12, 9))};
  EXPECT_EQ(merge_char_rects(sub, 0, 1), (std::vector<Rect>{box(0, 0, 12, 10)})) << "a small raised digit joins";
}

// Neither form of the apostrophe is a word character, so a word like don't is two runs of word
// characters with a gap between them.
TEST(IsWordChar, LettersAndDigitsOfAnyScript) {
  struct Case {
    const char* text;
    bool word;
  };
  const Case cases[] = {
      {"a", true},  {"Z", true},  {"7", true},   {"é", true},  {"ß", true},  {"\u0663", true},  // Arabic-Indic 3
      {"\u00BD", true},  // ½ is numeric
      {"Ж", true},  {"字", true}, {"-", false},  {"'", false}, {" ", false}, {"\u2019", false},
      {"", false},  {".x", false},  // only the first character counts
      {"\u00A0", false},
  };
  for (const Case& c : cases) {
    const std::vector<PageChar> chars{ch(c.text, box(0, 0, 1, 1))};
    EXPECT_EQ(is_word_char_at(chars, 0), c.word) << '"' << c.text << '"';
  }
}

TEST(ViewSpace, ScreenPointsAreMeasuredFromThePageCornerAtTheZoom) {
  PageLayout layout;
  // Two pages of 595 × 842 points at zoom 2, so 1190 × 1684 pixels each, with margins and a gap of
  // 16.
  layout.rects = {box(16, 16, 1206, 1700), box(16, 1716, 1206, 3400)};
  // From 316 go the view's 100 and the page's 16, and 200 / 2 = 100. Vertically 40 pixels are
  // left, which make 20 points.
  EXPECT_EQ(screen_to_view_space({100, 50}, layout, 2, 1, {316, 50 + 1716 + 40}), (Point{100, 20}));
  // The result is not held to the page: (0 - 100 - 16) / 2 = -58 and (0 - 50 - 16) / 2 = -33.
  EXPECT_EQ(screen_to_view_space({100, 50}, layout, 2, 0, {0, 0}), (Point{-58, -33})) << "off the page";
  EXPECT_EQ(page_size_in_view_space(layout, 2, 1), (Point{595, 842}));
}

class HitTestApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app.document = test::fake_document({{595, 842}, {595, 842}});
    app.zoom = 2;  // 4 logical pixels are 2 points
  }
  // Appends at the end, so a mark added later lies above the earlier ones.
  std::uint64_t add(std::uint64_t page, Element::Kind kind) {
    const std::uint64_t id = next_element_id();
    app.elements.push_back(Element{id, page, std::move(kind)});
    return id;
  }
  test::AppHarness h;
  // Refers into h, which therefore has to be declared before it.
  App& app = h.app;
};

TEST_F(HitTestApp, TheTopmostMarkOnThePageWins) {
  const auto lower = add(0, Element::Highlight{{box(10, 10, 50, 20)}, {}});
  const auto upper = add(0, Element::Highlight{{box(30, 10, 80, 20), box(10, 40, 20, 50)}, {}});
  // Added last and as large as its page, this cover would win every hit below if the page were not
  // compared.
  add(1, Element::Cover{box(0, 0, 595, 842)});
  // Both marks contain this point, as they overlap from x 30 to 50.
  EXPECT_EQ(element_at_point(app, 0, {35, 15}), upper);
  EXPECT_EQ(element_at_point(app, 0, {15, 15}), lower);
  EXPECT_EQ(element_at_point(app, 0, {15, 52}), upper) << "any rectangle, grown by 2 points";
  EXPECT_EQ(element_at_point(app, 0, {15, 52.5f}), std::nullopt);
  EXPECT_EQ(element_at_point(app, 0, {300, 300}), std::nullopt) << "the cover lies on page 1";
  app.zoom = 0.5f;
  // The reach is fixed in pixels and so grows in points when zoomed out: the lower rectangle now
  // reaches to 50 + 8 = 58.
  EXPECT_EQ(element_at_point(app, 0, {15, 57.5f}), upper) << "4 pixels are 8 points at zoom 0.5";
}

TEST_F(HitTestApp, APenStrokeIsHitNearItsSegmentsAndASinglePointNearThatPoint) {
  const auto dot = add(0, Element::Ink{{{100, 100}}, {}, 2});
  // Within 1 + 2 of the point at zoom 2.
  EXPECT_EQ(element_at_point(app, 0, {100, 102.9f}), dot);
  // Both offsets are below 3, but the distance is about 3.11, so the reach around a point is a
  // circle.
  EXPECT_EQ(element_at_point(app, 0, {102.2f, 102.2f}), std::nullopt);
  // Half the width of 4 plus the reach of 2 gives a limit of 4 around each segment.
  const auto line = add(0, Element::Ink{{{200, 200}, {300, 200}, {300, 300}}, {}, 4});
  EXPECT_EQ(element_at_point(app, 0, {250, 203.9f}), line) << "2 + 2 from the first segment";
  EXPECT_EQ(element_at_point(app, 0, {250, 204.1f}), std::nullopt);
  EXPECT_EQ(element_at_point(app, 0, {303.5f, 250}), line);
  EXPECT_EQ(element_at_point(app, 0, {196.5f, 200}), line) << "beyond the end, the end point counts";
  EXPECT_EQ(element_at_point(app, 0, {304, 304}), std::nullopt) << "the corner is rounded, not square";
  // Projecting a point onto a segment without length would divide by zero, so the distance to the
  // point itself has to be used: 2.5, within 1 + 2.
  const auto repeated = add(1, Element::Ink{{{50, 50}, {50, 50}}, {}, 2});
  EXPECT_EQ(element_at_point(app, 1, {52.5f, 50}), repeated) << "a segment of no length";
}

TEST_F(HitTestApp, BoxesAreGrownAndTextMarksMeasuredAsLaidOut) {
  const auto cover = add(0, Element::Cover{box(100, 100, 200, 150)});
  // Exactly 2 out both ways still counts. Boxes grow with square corners, whereas a stroke would
  // be missed here if its limit were 2.
  EXPECT_EQ(element_at_point(app, 0, {98, 152}), cover);
  EXPECT_EQ(element_at_point(app, 0, {97.9f, 120}), std::nullopt);
  // The fake layouter makes "abcd" at size 10 20 wide and 12 high; unmeasured it would be 40.
  const auto text = add(1, Element::Text{"abcd", {10, 10}, 10, {}, false});
  // Laid out, the text ends at (30, 22), and with the reach at (32, 24). With the unmeasured width
  // of 40 the point (35, 15) below would be hit as well.
  EXPECT_EQ(element_at_point(app, 1, {31.9f, 23.9f}), text);
  EXPECT_EQ(element_at_point(app, 1, {35, 15}), std::nullopt);
  RgbaImage pixels{1, 1, {0, 0, 0, 255}};
  const auto image = add(1, Element::Image{make_element_image(pixels), box(300, 300, 400, 400)});
  EXPECT_EQ(element_at_point(app, 1, {350, 401}), image);
}

TEST_F(HitTestApp, TheSmallestEditableLineUnderThePointWins) {
  auto line = [](std::string text, Rect r) {
    TextLine l;
    l.text = std::move(text);
    l.rect = r;
    // An arbitrary object index, there to show that the whole line is returned and not just its
    // text.
    l.objects = {7};
    return l;
  };
  // The cache is filled by hand, so no page is read. At (30, 20) outer and inner both match, and
  // inner wins with an area of 800 against 8000.
  app.text_object_cache[0] = std::make_shared<const std::vector<TextLine>>(std::vector<TextLine>{
      line("outer", box(0, 0, 200, 40)), line("inner", box(20, 10, 60, 30)), line("same size", box(100, 10, 140, 30)),
      line("twin", box(100, 10, 140, 30)), line("empty", Rect::empty())});
  auto text_at = [&](Point p) {
    const std::optional<TextLine> found = text_line_at_point(app, 0, p);
    return found ? found->text : "<none>";
  };
  EXPECT_EQ(text_at({30, 20}), "inner");
  EXPECT_EQ(text_at({10, 20}), "outer");
  EXPECT_EQ(text_at({120, 20}), "same size") << "on equal areas the earlier line";
  EXPECT_EQ(text_at({201.5f, 41.5f}), "outer") << "grown by 1.5, edges included";
  EXPECT_EQ(text_at({201.6f, 20}), "<none>");
  EXPECT_EQ(text_line_at_point(app, 0, {30, 20})->objects, std::vector<std::size_t>{7});
  // The line with the empty rectangle must not match, even at a point far from everything else.
  EXPECT_EQ(text_at({-1000, -1000}), "<none>");
}

TEST(FontRowHeight, IsTheLayoutersRowHeight) {
  test::FakeLayouter layouter;
  // The fake layouter makes a row 1.2 times the font size, so 20 gives 24 and 10 gives 12,
  // whichever of the two fonts is asked for.
  EXPECT_FLOAT_EQ(font_row_height(layouter, TextFont::Arial, 20), 24);
  EXPECT_FLOAT_EQ(font_row_height(layouter, TextFont::Interface, 10), 12);
}

}  // namespace
}  // namespace qv
