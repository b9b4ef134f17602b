// The engine's pure logic: line joining, text sizes, font styles, geometry helpers, error texts
// and text conversions. Nothing here calls PDFium.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/document.hpp"
#include "pdf/geometry.hpp"
#include "pdf/page_text.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

// Stands for a size or extent that couldn't be determined. Comparisons with NaN are false, so code
// that merely tests "too small" would let it through.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A record of size 12 on the baseline band y 100..112 (view space) from x to x + width.
TextRecord record(std::size_t object, std::string text, float x, float width, float size = 12, float top = 100) {
  TextRecord r;
  r.object = object;
  r.text = std::move(text);
  // The box is 12 high whatever `size` says, so a case can vary the size without moving the
  // centre. Only `top` shifts a record to another row.
  r.rect = {{x, top}, {x + width, top + 12}};
  r.size = size;
  return r;
}

// The expected lines are compared by position, so their order counts as well as their content.
struct JoinCase {
  const char* name;
  std::vector<TextRecord> records;
  std::vector<std::pair<std::string, std::vector<std::size_t>>> lines;  // text, objects
};

TEST(JoinTextRecords, Table) {
  // At size 12 records join while the gap lies between -7.2 (0.6 × 12) and 13.2 (1.1 × 12). Starts
  // at 24 and 22 after an end at 30 give -6, which joins, and -8, which splits. A start at 44
  // gives 14 and splits. A gap of 3 earns a space, 1.2 doesn't. Centres 3.6 apart share a line,
  // 4.8 apart don't.
  const std::vector<JoinCase> cases = {
      {"gap of a quarter size: one space", {record(0, "Hello", 0, 30), record(1, "World", 33, 30)},
       {{"Hello World", {0, 1}}}},
      {"gap of a tenth size: no space", {record(0, "Hello", 0, 30), record(1, "World", 31.2f, 30)},
       {{"HelloWorld", {0, 1}}}},
      {"overlap beyond 0.6 size: new line", {record(0, "Hello", 0, 30), record(1, "World", 22, 30)},
       {{"Hello", {0}}, {"World", {1}}}},
      {"overlap within 0.6 size joins", {record(0, "Hello", 0, 30), record(1, "World", 24, 30)},
       {{"HelloWorld", {0, 1}}}},
      {"gap beyond 1.1 size: new line", {record(0, "Hello", 0, 30), record(1, "World", 44, 30)},
       {{"Hello", {0}}, {"World", {1}}}},
      {"trailing space: no second one", {record(0, "Hello ", 0, 30), record(1, "World", 33, 30)},
       {{"Hello World", {0, 1}}}},
      {"leading space: no second one", {record(0, "Hello", 0, 30), record(1, " World", 33, 30)},
       {{"Hello World", {0, 1}}}},
      {"spaces on both sides: one stays", {record(0, "Hello ", 0, 30), record(1, " World", 31, 30)},
       {{"Hello World", {0, 1}}}},
      {"centres 0.4 size apart: new line", {record(0, "Hello", 0, 30), record(1, "World", 33, 30, 12, 104.8f)},
       {{"Hello", {0}}, {"World", {1}}}},
      {"centres 0.3 size apart join", {record(0, "Hello", 0, 30), record(1, "World", 33, 30, 12, 103.6f)},
       {{"Hello World", {0, 1}}}},
      {"sorted by left edge, stable", {record(0, "World", 33, 30), record(1, "Hello", 0, 30)},
       {{"Hello World", {1, 0}}}},
      {"the smaller size bounds the gap", {record(0, "Big", 0, 30, 24), record(1, "small", 44, 20, 12)},
       {{"Big", {0}}, {"small", {1}}}},
      {"space threshold uses the line's size", {record(0, "Big", 0, 30, 24), record(1, "small", 33, 20, 12)},
       {{"Bigsmall", {0, 1}}}},
      {"record size NaN: the line's size counts", {record(0, "Hello", 0, 30), record(1, "World", 33, 30, NaN)},
       {{"Hello World", {0, 1}}}},
      {"three objects, texts trimmed", {record(0, "  Grüße", 0, 30), record(1, "aus", 33, 18), record(2, "Köln  ", 54, 24)},
       {{"Grüße aus Köln", {0, 1, 2}}}},
      {"two rows stay apart", {record(0, "Top", 0, 20, 12, 100), record(1, "Bottom", 0, 40, 12, 130),
                               record(2, "right", 23, 30, 12, 100)},
       {{"Top right", {0, 2}}, {"Bottom", {1}}}},
  };
  // Mixed sizes use two measures. After "Big" (24), "small" (12) at a gap of 14 starts a new line,
  // because 1.1 × 12 is 13.2. At a gap of 3 it joins without a space, because 3 is just an eighth
  // of the line's 24. In the two-row case "Bottom" sorts between "Top" and "right", so a record
  // must be able to join a line other than the latest.
  for (const JoinCase& c : cases) {
    const auto lines = join_text_records(c.records);
    // Guards the indexing below: with fewer expected lines than real ones, c.lines[i] would run
    // past its end.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].first) << c.name;
      EXPECT_EQ(lines[i].objects, c.lines[i].second) << c.name;
    }
  }
}

// A change of colour, weight or size doesn't split a line. The leftmost record sets the look, so
// the differences of later ones are lost in the line.
TEST(JoinTextRecords, LineKeepsItsFirstRecordsLookAndUnitesBoxes) {
  TextRecord a = record(0, "Red", 0, 20, 14);
  a.color = {200, 0, 0, 255};
  a.style.bold = true;
  TextRecord b = record(1, "blue", 23, 25, 10);
  b.color = {0, 0, 200, 255};
  // Lower than the first box's bottom of 112, so the union must grow in y as well. In x it reaches
  // 23 + 25 = 48.
  b.rect.max.y = 115;
  const auto lines = join_text_records({a, b});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size, 14);
  EXPECT_EQ(lines[0].color, a.color);
  EXPECT_TRUE(lines[0].style.bold);
  EXPECT_EQ(lines[0].rect, (Rect{{0, 100}, {48, 115}}));
}

TEST(TextObjectSize, ClaimIsTrustedOnlyNearTheBoxHeight) {
  struct Case {
    // The claim is font_size × matrix_d × scale, and it holds only between 0.6 and 3 box heights.
    // Outside that range the box height is returned.
    float font_size, matrix_d, scale, box_height, expected;
  };
  const Case cases[] = {
      {1, 12, 1, 12, 12},     // size 1 scaled by the matrix to 12
      {12, 1, 1, 8.6f, 12},   // cap height box
      {12, 1, 1, 3.9f, 3.9f}, // claim above 3 × box height
      {12, 1, 1, 4, 4},       // exactly 3 × box height is not below it
      {12, 1, 1, 19, 12},     // between 0.6 and 3 box heights
      {12, 1, 1, 21, 21},     // claim below 0.6 × box height
      {12, -1, 1, 10, 10},    // flipped text
      {0, 1, 1, 10, 10},      // no size
      {10, 1, 2, 18, 20},     // view scale
  };
  // For a claim of 12, a box of 3.9 allows less than 11.7 and one of 4 less than exactly 12, so
  // both fall back. A box of 19 needs more than 11.4 and passes, one of 21 needs 12.6 and falls
  // back. Flipped text claims -12 and returns its box height of 10.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(text_object_size(c.font_size, c.matrix_d, c.scale, c.box_height), c.expected)
        << c.font_size << " " << c.matrix_d << " " << c.box_height;
}

TEST(FontStyle, Table) {
  struct Case {
    const char* name;
    int weight;
    // Font descriptor bits: 0x01 fixed pitch, 0x02 serif, 0x40 italic.
    int flags;
    FontStyle expected;  // serif, fixed_pitch, bold, italic
  };
  const Case cases[] = {
      {"Arial-BoldMT", 400, 32, {false, false, true, false}},
      {"TimesNewRomanPS-ItalicMT", 400, 34, {true, false, false, true}},
      {"CourierNewPSMT", 400, 34 | 0x40, {false, true, false, true}},  // fixed pitch whatever the flags say
      {"ABCDEF+Calibri", 700, 32, {false, false, true, false}},
      {"Helvetica-Oblique", -1, 0, {false, false, false, true}},
      {"Georgia", 400, 0, {true, false, false, false}},
      {"DejaVuSansMono-Bold", 400, 0, {false, true, true, false}},
      {"SegoeUI-Semibold", 400, 0, {false, false, true, false}},
      {"Garamond-Demi", 400, 0, {true, false, true, false}},
      {"Mystery", 600, 0x40 | 0x02, {true, false, true, true}},
      {"Mystery", 500, 0x01, {false, true, false, false}},
      {"Mystery", -1, -1, {false, false, false, false}},  // failed queries count as nothing
      {"", 900, 0, {false, false, true, false}},
  };
  // Name, weight and flags each can set a trait. "Semibold" and "Demi" mean bold even at weight
  // 400, while for an unknown name 600 is bold and 500 isn't. A failed query's flags of -1 have
  // every bit set, so they must be rejected before masking, or the font would count as serif,
  // fixed pitch and italic.
  for (const Case& c : cases) EXPECT_EQ(font_style_from(c.name, c.weight, c.flags), c.expected) << c.name;
}

TEST(BuiltinFontName, Table) {
  struct Case {
    // Fixed pitch outranks serif: with both set the result is still a Courier, so the 16 possible
    // styles share 12 names.
    FontStyle style;
    const char* name;
  };
  const Case cases[] = {
      {{false, true, false, false}, "Courier"},          {{false, true, false, true}, "Courier-Oblique"},
      {{true, true, true, false}, "Courier-Bold"},       {{false, true, true, true}, "Courier-BoldOblique"},
      {{true, false, false, false}, "Times-Roman"},      {{true, false, false, true}, "Times-Italic"},
      {{true, false, true, false}, "Times-Bold"},        {{true, false, true, true}, "Times-BoldItalic"},
      {{false, false, false, false}, "Helvetica"},       {{false, false, false, true}, "Helvetica-Oblique"},
      {{false, false, true, false}, "Helvetica-Bold"},   {{false, false, true, true}, "Helvetica-BoldOblique"},
  };
  // STREQ compares the characters. EXPECT_EQ on two char pointers would compare addresses.
  for (const Case& c : cases) EXPECT_STREQ(builtin_font_name(c.style), c.name);
}

TEST(Geometry, RoundToI32HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
  EXPECT_EQ(round_to_i32(1239.47), 1239);
  // The clamp has to come before the conversion, because casting an out-of-range double to an
  // integer is undefined in C++. NaN has no nearest limit and becomes 0.
  EXPECT_EQ(round_to_i32(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_to_i32(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(round_to_i32(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(round_to_i32(std::nan("")), 0);
}

TEST(Geometry, AffineInverseAndRectMapping) {
  const Affine rotated{0, 1, 1, 0, 0, 0};  // x' = y, y' = x
  // Maps x to x - 100 and y to 600 - y: a page whose visible area starts at x 100 and has its top
  // at y 600.
  const Affine cropped{1, 0, 0, -1, -100, 600};
  for (const Affine& m : {rotated, cropped}) {
    const Affine inv = m.inverse();
    for (Point p : {Point{0, 0}, Point{123, 456}, Point{-7.5f, 3}}) {
      const Point back = inv.apply(m.apply(p));
      // The tolerance absorbs float rounding on the way there and back.
      EXPECT_NEAR(back.x, p.x, 1e-4);
      EXPECT_NEAR(back.y, p.y, 1e-4);
    }
  }
  // (100, 200) maps to (0, 400) and (400, 600) to (300, 0). The flip swaps top and bottom, so
  // map_rect must sort the corners again, or the result would count as empty.
  EXPECT_EQ(cropped.map_rect({{100, 200}, {400, 600}}), (Rect{{0, 0}, {300, 400}}));
  EXPECT_TRUE(Rect::empty().is_empty());
  // The empty rectangle is neutral in a union, so it can start a running union without pulling in
  // the origin.
  EXPECT_EQ(Rect::empty().united(Rect{{1, 2}, {3, 4}}), (Rect{{1, 2}, {3, 4}}));
  EXPECT_TRUE((Rect{{0, 0}, {10, 10}}).contains({10, 0}));  // edges included
  // The determinant is 0, so no inverse exists. The result is non-finite instead of an exception,
  // and callers have to test is_finite() before using it.
  EXPECT_FALSE(Affine({1, 0, 0, 0, 0, 0}).inverse().is_finite());
}

TEST(PageGeometry, DegenerateExtentsCountAsOnePoint) {
  EXPECT_EQ(usable_page_extent(595), 595);
  EXPECT_EQ(usable_page_extent(0), 1);
  // Extents under one point are raised to 1, so later divisions by a page size stay bounded. A
  // negative extent keeps its magnitude, while NaN and infinity become 1.
  EXPECT_EQ(usable_page_extent(0.25f), 1);
  EXPECT_EQ(usable_page_extent(-300), 300);
  EXPECT_EQ(usable_page_extent(NaN), 1);
  EXPECT_EQ(usable_page_extent(std::numeric_limits<float>::infinity()), 1);
}

TEST(EngineErrorText, OnlyThePasswordReasonSaysPasswordInEitherLanguage) {
  for (Lang lang : {Lang::En, Lang::De}) {
    // The language is shared by the whole process, which is why the test sets English again at the
    // end.
    set_ui_language(lang);
    for (unsigned long reason = 0; reason <= 9; ++reason) {
      const std::string text = engine_error_text(reason);
      EXPECT_FALSE(text.empty());
      // 4 is PDFium's FPDF_ERR_PASSWORD. The comparison works both ways: reason 4 must contain the
      // word and the others in the range must not.
      EXPECT_EQ(text.find("Password") != std::string::npos, reason == 4) << text;
    }
    EXPECT_EQ(engine_error_text(0), engine_error_text(1));  // unknown reasons count as general
    EXPECT_EQ(engine_error_text(77), engine_error_text(1));
    // A failed call, such as saving, mustn't read like a password problem either.
    EXPECT_EQ(engine_call_failed("FPDF_SaveAsCopy").find("Password"), std::string::npos);
  }
  set_ui_language(Lang::En);
}

TEST(DisplayName, LastComponentAsUtf8) {
  EXPECT_EQ(display_name_for("/home/anna/Bericht 2024.pdf"), "Bericht 2024.pdf");
  EXPECT_EQ(display_name_for("Grüße.pdf"), "Grüße.pdf");
  // Neither byte can occur in UTF-8, and each becomes its own U+FFFD (EF BF BD), so the name stays
  // displayable.
  EXPECT_EQ(display_name_for(std::string("/tmp/bad\xff\xfe.pdf")), "bad\xEF\xBF\xBD\xEF\xBF\xBD.pdf");
  // A root, an empty path and ".." have no file name to show, and the result is nullopt rather
  // than an empty string.
  EXPECT_EQ(display_name_for("/"), std::nullopt);
  EXPECT_EQ(display_name_for(""), std::nullopt);
  EXPECT_EQ(display_name_for("/tmp/.."), std::nullopt);
}

TEST(TextEncoding, ConversionsAndTrimming) {
  const std::string mixed = "Grüße € \xF0\x9F\x98\x80 Ł→";
  EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(mixed)), mixed);
  // U+1F600 lies above the 16-bit range, so one character of four UTF-8 bytes becomes two UTF-16
  // units.
  EXPECT_EQ(utf16_from_utf8("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  // The unpaired surrogate becomes U+FFFD. The literal is split because a hex escape takes in as
  // many hex digits as follow, and 'b' is one.
  EXPECT_EQ(utf8_from_utf16(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  // C3 opens a two-byte sequence that the end of the text cuts off.
  EXPECT_EQ(sanitize_utf8("ok\xC3"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(sanitize_utf8("\xE0\x80\x80"), "\xEF\xBF\xBD");  // overlong
  std::string surrogate_free;
  // Unlike the conversions above, append_utf8 adds nothing for an invalid code point: neither the
  // surrogate nor a value beyond U+10FFFF leaves a replacement mark.
  append_utf8(surrogate_free, 0xD800);
  append_utf8(surrogate_free, 0x110000);
  EXPECT_TRUE(surrogate_free.empty());
  // C2 A0 is the no-break space, which is trimmed like ASCII white space. The space inside the
  // text stays.
  EXPECT_EQ(trim_white_space(" \t\xC2\xA0Hallo Welt\n "), "Hallo Welt");
  EXPECT_EQ(trim_white_space_end("  x  "), "  x");
  EXPECT_EQ(trim_white_space_start("  x  "), "x  ");
  EXPECT_EQ(trim_white_space(" \xE2\x80\x83 "), "");  // em space
}

TEST(TextEncoding, ReplaceAllNeverRescansWhatItPutIn) {
  struct Case {
    std::string text, from, to, expected;
  };
  // In "aaa" each "a" becomes "aa", six in all. A search that resumed inside the inserted text
  // would find a new "a" each time and never end, so it must go on behind the replacement.
  for (const Case& c : {Case{"a\r\n\r\nb\r\n", "\r\n", "\n", "a\n\nb\n"}, Case{"aaa", "a", "aa", "aaaaaa"},
                        Case{"Strg+Strg", "Strg", "Ctrl", "Ctrl+Ctrl"}, Case{"xyz", "q", "w", "xyz"},
                        Case{"a\xC2\xA0" "b", "\xC2\xA0", " ", "a b"}}) {
    // A working copy, as replace_all edits in place and the case is const. The original still
    // labels a failure.
    std::string text = c.text;
    replace_all(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qv
