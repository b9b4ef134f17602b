// Marks: their bounds and moves, ids, and the layout of text marks. The layout tests run the
// FreeType layouter on the installed Liberation Sans, so widths are those of Arial's metrics.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "pdf/element.hpp"
#include "pdf/freetype_text_layout.hpp"

namespace qv {
namespace {

// Used for the bounds of marks with no extent: min at +INF and max at -INF, so that joining such a
// rectangle with a real one gives the real one.
constexpr float INF = std::numeric_limits<float>::infinity();

// Draws a new id on each call, so two marks made from the same kind still differ in id.
Element make(Element::Kind kind, std::uint64_t page = 0) { return Element{next_element_id(), page, std::move(kind)}; }

TEST(ElementImage, ALargePictureIsShownFromAPreviewOfItsSize) {
  // Exactly at the limit: a row of ELEMENT_PREVIEW_SIDE pixels, 2 rows and 4 bytes per pixel make
  // side x 8 bytes. No preview is made, and shown() returns the full image itself, not a copy.
  const auto small = make_element_image(RgbaImage{ELEMENT_PREVIEW_SIDE, 2, std::vector<std::uint8_t>(std::size_t{ELEMENT_PREVIEW_SIDE} * 8, 5)});
  EXPECT_TRUE(small->preview.pixels.empty());
  EXPECT_EQ(&small->shown(), &small->image);

  const std::uint32_t wide = ELEMENT_PREVIEW_SIDE * 2;
  const auto large = make_element_image(RgbaImage{wide, 4, std::vector<std::uint8_t>(std::size_t{wide} * 16, 7)});
  EXPECT_EQ(large->image.width, wide);  // kept whole for saving
  EXPECT_EQ(&large->shown(), &large->preview);
  EXPECT_EQ(large->preview.width, ELEMENT_PREVIEW_SIDE);
  // Halving the width to the limit halves the height as well, from 4 to 2.
  EXPECT_EQ(large->preview.height, 2u);
  // The source has the same value throughout, so scaling down must leave every pixel as it was; a
  // blend with anything outside the picture would show.
  EXPECT_EQ(large->preview.pixel(10, 1), (Rgba{7, 7, 7, 7}));
}

TEST(ElementBounds, Table) {
  const auto picture = make_element_image(RgbaImage{1, 1, {1, 2, 3, 4}});
  struct Case {
    const char* name;
    Element element;
    std::optional<Point> measured;
    Rect bounds;
  };
  // The stroke of width 4 grows by 4 / 2 + 1 = 3 on each side: x from 10 - 3 = 7 to 20 + 3 = 23, y
  // from 5 - 3 = 2 to 10 + 3 = 13. Unmeasured text of size 20 is taken as 80 by 24 from its
  // position (100, 200), which ends at (180, 224); a measured size replaces that estimate.
  const Case cases[] = {
      {"highlight of two lines", make(Element::Highlight{{{{10, 10}, {50, 20}}, {{5, 22}, {30, 32}}}, {}}), {},
       {{5, 10}, {50, 32}}},
      {"highlight without rectangles", make(Element::Highlight{}), {}, {{INF, INF}, {-INF, -INF}}},
      {"cover", make(Element::Cover{{{1, 2}, {3, 4}}}), {}, {{1, 2}, {3, 4}}},
      {"stroke grown by half its width plus one", make(Element::Ink{{{10, 10}, {20, 5}}, {}, 4}), {},
       {{7, 2}, {23, 13}}},
      {"stroke of one point", make(Element::Ink{{{10, 10}}, {}, 2}), {}, {{8, 8}, {12, 12}}},
      {"stroke without points", make(Element::Ink{{}, {}, 2}), {}, {{INF, INF}, {-INF, -INF}}},
      {"text unmeasured: 4 x size by 1.2 x size", make(Element::Text{"Hi", {100, 200}, 20, {}, false}), {},
       {{100, 200}, {180, 224}}},
      {"text measured", make(Element::Text{"Hi", {100, 200}, 20, {}, false}), Point{15, 23}, {{100, 200}, {115, 223}}},
      {"image", make(Element::Image{picture, {{0, 0}, {8, 9}}}), {}, {{0, 0}, {8, 9}}},
  };
  for (const Case& c : cases) {
    const Rect b = element_bounds(c.element, c.measured);
    // The empty cases work with this comparison too, since infinities of the same sign count as
    // equal.
    EXPECT_FLOAT_EQ(b.min.x, c.bounds.min.x) << c.name;
    EXPECT_FLOAT_EQ(b.min.y, c.bounds.min.y) << c.name;
    EXPECT_FLOAT_EQ(b.max.x, c.bounds.max.x) << c.name;
    EXPECT_FLOAT_EQ(b.max.y, c.bounds.max.y) << c.name;
  }
}

TEST(ElementTranslate, MovesEveryPartOfEveryKind) {
  // The two steps differ in size and sign, so swapped axes or a lost sign cannot pass.
  const Point by{3, -4};
  const auto picture = make_element_image(RgbaImage{});
  Element highlight = make(Element::Highlight{{{{0, 0}, {10, 5}}, {{0, 6}, {8, 11}}, {{0, 12}, {4, 17}}}, {}});
  element_translate(highlight, by);
  EXPECT_EQ(std::get<Element::Highlight>(highlight.kind).rects,
            (std::vector<Rect>{{{3, -4}, {13, 1}}, {{3, 2}, {11, 7}}, {{3, 8}, {7, 13}}}));

  Element cover = make(Element::Cover{{{1, 1}, {2, 2}}});
  element_translate(cover, by);
  EXPECT_EQ(std::get<Element::Cover>(cover.kind).rect, (Rect{{4, -3}, {5, -2}}));

  Element ink = make(Element::Ink{{{0, 0}, {1, 1}}, {}, 3});
  element_translate(ink, by);
  EXPECT_EQ(std::get<Element::Ink>(ink.kind).points, (std::vector<Point>{{3, -4}, {4, -3}}));
  EXPECT_EQ(std::get<Element::Ink>(ink.kind).width, 3);

  Element text = make(Element::Text{"a", {10, 10}, 12, {}, true});
  element_translate(text, by);
  // Comparing the whole mark shows that only the position changed, and not the text, size, colour
  // or bold flag.
  EXPECT_EQ(std::get<Element::Text>(text.kind), (Element::Text{"a", {13, 6}, 12, {}, true}));

  Element image = make(Element::Image{picture, {{0, 0}, {5, 5}}});
  element_translate(image, by);
  EXPECT_EQ(std::get<Element::Image>(image.kind).rect, (Rect{{3, -4}, {8, 1}}));
  // Moving changes the rectangle only; the mark still points to the same shared picture.
  EXPECT_EQ(std::get<Element::Image>(image.kind).image, picture);
}

TEST(ElementIds, NeverRepeatAcrossThreadsAndPicturesDrawFromTheSameCounter) {
  constexpr int PER_THREAD = 2000;
  // Each thread fills a vector of its own, so the id counter is all they share. The outer vector
  // must not grow while the threads hold references into it.
  std::vector<std::vector<std::uint64_t>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& out : drawn)
    threads.emplace_back([&out] {
      for (int i = 0; i < PER_THREAD; ++i) out.push_back(next_element_id());
    });
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> all;
  for (const auto& out : drawn) all.insert(out.begin(), out.end());
  // A set drops duplicates, so it holds 4 x 2000 = 8000 ids only if none was given out twice.
  EXPECT_EQ(all.size(), 4u * PER_THREAD);
  // Ids start at 1, so 0 is never a valid one.
  EXPECT_GE(*all.begin(), 1u);

  const std::uint64_t before = next_element_id();
  const auto picture = make_element_image(RgbaImage{});
  // Making a picture uses up exactly one id. Counting on neighbouring values works only because
  // the other threads have been joined.
  EXPECT_EQ(picture->image_id, before + 1);
  EXPECT_EQ(next_element_id(), before + 2);
}

TEST(ElementCopy, SharesThePictureAndCopiesTheRest) {
  const auto picture = make_element_image(RgbaImage{2, 1, std::vector<std::uint8_t>(8, 7)});
  const Element original = make(Element::Image{picture, {{0, 0}, {1, 1}}});
  // Copying a mark copies the pointer to its picture, not the pixels, which keeps copies cheap;
  // the rectangle is the copy's own, so moving it leaves the original in place.
  Element copy = original;
  EXPECT_EQ(std::get<Element::Image>(copy.kind).image.get(), picture.get());
  element_translate(copy, {1, 1});
  EXPECT_EQ(std::get<Element::Image>(original.kind).rect, (Rect{{0, 0}, {1, 1}}));
}

TEST(TextElementFont, ArialOnlyWhenLoadedAndBoldOnlyWithArial) {
  EXPECT_EQ(text_font_file(true, false), TextFont::Arial);
  EXPECT_EQ(text_font_file(true, true), TextFont::ArialBold);
  // The first argument says whether Arial is loaded. Without it the interface font is used and the
  // bold flag has no effect.
  EXPECT_EQ(text_font_file(false, false), TextFont::Interface);
  EXPECT_EQ(text_font_file(false, true), TextFont::Interface);
}

class FreeTypeLayout : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the layouter
  // without checking it for null.
  void SetUp() override {
    auto files = FreeTypeTextLayouter::system_font_files();
    ASSERT_TRUE(files) << files.error();
    auto opened = FreeTypeTextLayouter::open(*files);
    ASSERT_TRUE(opened) << opened.error();
    layouter = std::move(*opened);
  }
  std::unique_ptr<FreeTypeTextLayouter> layouter;
};

TEST_F(FreeTypeLayout, TextScaleIsOneWithArialMetricsAndWithoutArial) {
  // Ten M at size 100 in Arial's metrics are exactly 833.0078125 wide.
  const SharedLaidOutText m = layout_text_element(*layouter, true, "MMMMMMMMMM", 100, {}, false);
  // An M in Arial is 1706 units wide in an em of 2048, so ten of them at size 100 take 10 x 100 x
  // 1706 / 2048 = 833.0078125. The scale of 1 below follows from this width.
  EXPECT_FLOAT_EQ(m->rect.width(), 833.0078125f);
  EXPECT_FLOAT_EQ(measure_text_scale(*layouter, true), 1.0f);
  EXPECT_FLOAT_EQ(measure_text_scale(*layouter, false), 1.0f);
}

TEST_F(FreeTypeLayout, RowsBreakOnlyAtLineBreaks) {
  const SharedLaidOutText t = layouter->layout(TextFont::Arial, "ab c\r\nd\n\nlonger row here", 20, {1, 2, 3, 255});
  // The rows are "ab c", "d", an empty one and "longer row here", with 4, 1, 0 and 15 glyphs. CR
  // LF counts as one break and leaves no glyph for the CR, while spaces do get glyphs.
  ASSERT_EQ(t->rows.size(), 4u);
  EXPECT_EQ(t->rows[0].glyphs.size(), 4u);
  EXPECT_EQ(t->rows[1].glyphs.size(), 1u);
  EXPECT_TRUE(t->rows[2].glyphs.empty());
  EXPECT_EQ(t->rows[3].glyphs.size(), 15u);
  const float row_height = t->rows[0].height;
  EXPECT_GT(row_height, 20.0f);
  EXPECT_LT(row_height, 30.0f);
  for (std::size_t i = 0; i < t->rows.size(); ++i) {
    EXPECT_FLOAT_EQ(t->rows[i].pos.x, 0);
    // Every row has the same height, the empty one included, so row i starts at i times that
    // height.
    EXPECT_FLOAT_EQ(t->rows[i].pos.y, static_cast<float>(i) * row_height);
  }
  // The text is as wide as its widest row, which is the last one here.
  EXPECT_FLOAT_EQ(t->rect.width(), t->rows[3].width);
  EXPECT_FLOAT_EQ(t->rect.height(), 4 * row_height);
  // Glyphs advance left to right on one baseline inside the row.
  const auto& g = t->rows[0].glyphs;
  EXPECT_EQ(g[0].character, U'a');
  EXPECT_EQ(g[2].character, U' ');
  EXPECT_FLOAT_EQ(g[0].pos.x, 0);
  for (std::size_t i = 1; i < g.size(); ++i) {
    EXPECT_GT(g[i].pos.x, g[i - 1].pos.x);
    EXPECT_FLOAT_EQ(g[i].pos.y, g[0].pos.y);
  }
  // A glyph's y is that of its baseline, which lies in the lower half of the row with room beneath
  // it for descenders.
  EXPECT_GT(g[0].pos.y, 0.5f * row_height);
  EXPECT_LT(g[0].pos.y, row_height);
}

TEST_F(FreeTypeLayout, EmptyTextMeasuresOneSpaceAndOneLine) {
  const SharedLaidOutText space = layouter->layout(TextFont::Arial, " ", 20, {});
  const Element empty = make(Element::Text{"", {10, 10}, 20, {}, false});
  // An empty text box would otherwise have no width and could not be seen or hit, so it takes the
  // size of a single space.
  const Rect b = measured_element_bounds(*layouter, true, empty);
  EXPECT_GT(space->rect.width(), 0);
  EXPECT_FLOAT_EQ(b.width(), space->rect.width());
  EXPECT_FLOAT_EQ(b.height(), space->rows[0].height);
  EXPECT_EQ(b.min, (Point{10, 10}));
}

TEST_F(FreeTypeLayout, BoldIsWiderWithArialAndIgnoredWithoutIt) {
  const auto width = [&](bool arial, bool bold) {
    return layout_text_element(*layouter, arial, "Quillvane", 30, {}, bold)->rect.width();
  };
  EXPECT_GT(width(true, true), width(true, false));
  EXPECT_FLOAT_EQ(width(false, true), width(false, false));
  // Non-ASCII text and characters the font lacks still take glyphs.
  const SharedLaidOutText t = layouter->layout(TextFont::Arial, "Grüße €\xF0\x9F\x98\x80", 12, {});
  // Glyphs are counted by character, not by byte: five letters, a space, the euro sign and the
  // emoji make 8, although the emoji alone takes four bytes.
  EXPECT_EQ(t->rows[0].glyphs.size(), 8u);
  EXPECT_EQ(t->rows[0].glyphs[7].character, U'\U0001F600');
}

TEST_F(FreeTypeLayout, MeasuredBoundsOfOtherKindsAreUnmeasured) {
  const Element cover = make(Element::Cover{{{1, 2}, {3, 4}}});
  // Only text depends on the layouter; for a cover the result is the same as without measuring.
  EXPECT_EQ(measured_element_bounds(*layouter, true, cover), element_bounds(cover));
  const Element text = make(Element::Text{"two\nrows", {0, 0}, 10, {}, false});
  const Rect b = measured_element_bounds(*layouter, true, text);
  const SharedLaidOutText t = layouter->layout(TextFont::Arial, "two\nrows", 10, {});
  EXPECT_FLOAT_EQ(b.width(), t->rect.width());
  EXPECT_FLOAT_EQ(b.height(), t->rect.height());
}

}  // namespace
}  // namespace qv
