// Marks turned into the records that are written into a PDF, with a layouter of fixed advances
// so word positions are exact.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/text_encoding.hpp"
#include "pdf/write_elements.hpp"

namespace qv {
namespace {

// Every character advances size / 2; rows are 1.5 × size high; a glyph's baseline lies one
// size below its row's top; a row starts at x = 1 (as a layouter with a side bearing might).
class FixedLayouter final : public TextLayouter {
 public:
  // One row is under construction at a time: glyphs go into it until a line break or the end of
  // the text closes it. The last row is closed after the loop, so an empty text still gives one
  // row without glyphs.
  SharedLaidOutText layout(TextFont font, std::string_view text, float size, Rgba color) const override {
    auto out = std::make_shared<LaidOutText>();
    out->font = font;
    out->size = size;
    out->color = color;
    LaidOutRow row;
    auto finish_row = [&] {
      // The row's top follows from the number of rows already finished: at size 10 the third row
      // lies at 2 × 1.5 × 10 = 30.
      row.pos = {0, static_cast<float>(out->rows.size()) * 1.5f * size};
      row.height = 1.5f * size;
      out->rows.push_back(std::move(row));
      // The row was moved from, so it is set back to an empty one before the next glyphs go in.
      row = {};
    };
    float x = 1;
    for (const char16_t unit : utf16_from_utf8(text)) {  // the tests use characters of the BMP only
      const char32_t cp = unit;
      if (cp == U'\n') {
        finish_row();
        x = 1;
        continue;
      }
      // Glyph positions count from their row, not from the whole text, so y is size on each row.
      row.glyphs.push_back({cp, {x, size}});
      x += size / 2;
      row.width = x;
    }
    finish_row();
    return out;
  }
};

// Leaves the page at 0 for the tests that do not look at it; each element gets an id of its own.
Element make(Element::Kind kind, std::uint64_t page = 0) { return Element{next_element_id(), page, std::move(kind)}; }

// Four elements give five marks, because a highlight becomes one fill for each of its rectangles.
// The marks keep the order of the elements, which is why the checks below can go by index.
TEST(FlatMarks, KindsBecomeFillsStrokesAndPictures) {
  const FixedLayouter layouter;
  const Rgba yellow{255, 230, 0, 120}, red{200, 0, 0, 255};
  const auto picture = make_element_image(RgbaImage{1, 1, {9, 8, 7, 255}});
  const std::vector<Element> elements = {
      make(Element::Highlight{{{{10, 20}, {50, 30}}, {{10, 32}, {40, 42}}}, yellow}, 2),
      make(Element::Cover{{{1, 2}, {3, 4}}}, 1),
      make(Element::Ink{{{5, 5}, {6, 7}, {8, 9}}, red, 3.5f}),
      make(Element::Image{picture, {{0, 0}, {20, 10}}}, 4),
  };
  const std::vector<FlatMark> marks = flat_marks(elements, 1.0f, true, layouter);
  ASSERT_EQ(marks.size(), 5u);

  const auto& h0 = std::get<FlatMark::Fill>(marks[0].kind);
  EXPECT_EQ(marks[0].page, 2u);
  // A rectangle given by two corners becomes four points, going round from its first corner: (10,
  // 20) and (50, 30) give (10, 20), (50, 20), (50, 30), (10, 30).
  EXPECT_EQ(h0.points, (std::vector<Point>{{10, 20}, {50, 20}, {50, 30}, {10, 30}}));
  EXPECT_EQ(h0.color, yellow);
  EXPECT_TRUE(h0.multiply);
  const auto& h1 = std::get<FlatMark::Fill>(marks[1].kind);
  EXPECT_EQ(h1.points, (std::vector<Point>{{10, 32}, {40, 32}, {40, 42}, {10, 42}}));

  // A cover carries no colour of its own. It has to come out as opaque white without multiply,
  // since multiplying with white would leave what is below it visible.
  const auto& cover = std::get<FlatMark::Fill>(marks[2].kind);
  EXPECT_EQ(marks[2].page, 1u);
  EXPECT_EQ(cover.points, (std::vector<Point>{{1, 2}, {3, 2}, {3, 4}, {1, 4}}));
  EXPECT_EQ(cover.color, (Rgba{255, 255, 255, 255}));
  EXPECT_FALSE(cover.multiply);

  const auto& stroke = std::get<FlatMark::Stroke>(marks[3].kind);
  EXPECT_EQ(stroke.points, (std::vector<Point>{{5, 5}, {6, 7}, {8, 9}}));
  EXPECT_EQ(stroke.color, red);
  EXPECT_FLOAT_EQ(stroke.width, 3.5f);

  const auto& image = std::get<FlatMark::Image>(marks[4].kind);
  EXPECT_EQ(marks[4].page, 4u);
  EXPECT_EQ(image.image, picture);  // shared, not copied
  EXPECT_EQ(image.rect, (Rect{{0, 0}, {20, 10}}));
}

// A word's position is the mark's position plus its row's plus its first glyph's. In "ab  cd" the
// c is the fifth character, so x = 100 + 1 + 4 × 5 = 121, and the "ef" on the second row gets y =
// 200 + 15 + 10 = 225.
TEST(FlatMarks, TextIsSplitIntoWordsAtTheirLaidOutPositions) {
  const FixedLayouter layouter;
  const Rgba blue{0, 0, 200, 255};
  struct Word {
    std::string text;
    Point pos;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Word> words;
  };
  // size 10: advance 5, rows 15 apart, baseline 10 below the row's top, rows start at x + 1;
  // the mark sits at (100, 200).
  const Case cases[] = {
      {"two spaces and a line break", "ab  cd\nef", {{"ab", {101, 210}}, {"cd", {121, 210}}, {"ef", {101, 225}}}},
      {"only spaces", "   ", {}},
      {"empty", "", {}},
      {"leading and trailing space", " äx€ ", {{"äx€", {106, 210}}}},
      {"other white space separates", "a\u00A0b\u3000c\td", {{"a", {101, 210}}, {"b", {111, 210}}, {"c", {121, 210}},
                                                             {"d", {131, 210}}}},
      {"empty row between", "Ł\n\nz", {{"Ł", {101, 210}}, {"z", {101, 240}}}},
  };
  for (const Case& c : cases) {
    // The text scale of 1.25 changes the size written for a word but not the place of the words,
    // which stays as laid out at size 10.
    const auto marks = flat_marks({make(Element::Text{c.text, {100, 200}, 10, blue, true}, 3)}, 1.25f, true, layouter);
    // Stops here on a wrong count, because the loop below uses the same index for the marks and
    // the expected words.
    ASSERT_EQ(marks.size(), c.words.size()) << c.name;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      const auto& word = std::get<FlatMark::Text>(marks[i].kind);
      EXPECT_EQ(marks[i].page, 3u) << c.name;
      EXPECT_EQ(word.text, c.words[i].text) << c.name;
      EXPECT_FLOAT_EQ(word.pos.x, c.words[i].pos.x) << c.name << " word " << i;
      EXPECT_FLOAT_EQ(word.pos.y, c.words[i].pos.y) << c.name << " word " << i;
      EXPECT_FLOAT_EQ(word.size, 12.5f) << c.name;  // size × text_scale
      EXPECT_EQ(word.color, blue) << c.name;
      EXPECT_TRUE(word.bold) << c.name;
    }
  }
}

}  // namespace
}  // namespace qv
