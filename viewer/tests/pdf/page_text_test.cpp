// Page text, editable lines, font styles and images under a point, on real PDFium pages.

#include <gtest/gtest.h>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/page_image.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {
namespace {

using test::PageSpec;
using test::TextRun;

using PageTextTest = test::PdfiumTest;


// Puts all runs on one page and opens the built PDF. Run order becomes object order, so a test can
// name objects by position: the first run is object 0, even when it lies to the right of the
// second.
Document one_page(std::vector<TextRun> texts) {
  PageSpec page;
  page.texts = std::move(texts);
  return test::open_fixture(test::build_pdf({page}));
}

// Concatenates in index order. An entry with empty text adds nothing, so the result can be shorter
// than the character list and must not be used to find indices.
std::string joined(const std::vector<PageChar>& chars) {
  std::string text;
  for (const PageChar& c : chars) text += c.text;
  return text;
}

TEST_F(PageTextTest, CharactersCarryTheirTextAndViewSpaceBoxes) {
  Document doc = test::open_fixture(test::text_pdf({"Hello"}));  // baseline y = 770, x from 72
  const auto chars = extract_page_text(doc, 0);
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(joined(chars), "Hello");
  // Starting from 0 also requires the first box to lie right of the page's left edge. After that
  // each left edge must exceed the one before, which proves the characters come in reading order.
  float previous_x = 0;
  for (const PageChar& c : chars) {
    ASSERT_FALSE(c.rect.is_empty()) << c.text;
    EXPECT_GT(c.rect.min.x, previous_x);
    previous_x = c.rect.min.x;
    // view y = 842 - page y: the glyphs sit just above the baseline at view y 72
    EXPECT_GT(c.rect.max.y, 70) << c.text;
    EXPECT_LT(c.rect.min.y, 72) << c.text;
    // With the baseline at 72, a top below the 55 mark keeps the box under about 17 points high
    // above the baseline, so a box measured from the wrong page edge fails here.
    EXPECT_GT(c.rect.min.y, 55) << c.text;
  }
  EXPECT_NEAR(chars[0].rect.min.x, 72, 2);
}

TEST_F(PageTextTest, IndicesMatchPdfiumIncludingGeneratedAndSurrogateCharacters) {
  // 'A' maps to a lone surrogate, 'B' to U+1F600 (PDFium reports its two halves separately).
  Document doc = one_page({{.text = "ABC", .y = 770, .to_unicode = {{0x41, "D800"}, {0x42, "D83DDE00"}}},
                           {.text = "Grüße €", .y = 740}});
  // The page is then loaded a second time through PDFium itself, so that the extracted list can be
  // checked against the raw character count and codes.
  const auto chars = extract_page_text(doc, 0);
  ScopedPage page = load_page(doc.pdf.get(), 0);
  // Declared after the page so that it is destroyed before it: the text page is built on the
  // loaded page and must be closed first.
  ScopedTextPage text = load_text_page(page.get());
  ASSERT_EQ(chars.size(), static_cast<std::size_t>(pdfium::FPDFText_CountChars(text.get())));
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t u = pdfium::FPDFText_GetUnicode(text.get(), static_cast<int>(i));
    // Covers a lone surrogate as well as both halves of a pair. The entry stays in the list with
    // empty text instead of being dropped, because leaving it out would shift later indices away
    // from PDFium's.
    if (u >= 0xD800 && u <= 0xDFFF) {
      EXPECT_TRUE(chars[i].text.empty()) << i;
    }
  }
  // 'A' maps to D800, which has no valid UTF-8 form, yet it still holds index 0.
  EXPECT_TRUE(chars[0].text.empty());
  EXPECT_NE(joined(chars).find("C"), std::string::npos);
  EXPECT_NE(joined(chars).find("Grüße €"), std::string::npos);
}

TEST_F(PageTextTest, NonAsciiTextAndPagesWithoutText) {
  Document doc = test::open_fixture(test::german_text_pdf());
  EXPECT_EQ(joined(extract_page_text(doc, 0)), test::GERMAN_TEXT);
  const auto lines = extract_text_lines(doc, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, test::GERMAN_TEXT);

  // A page without text gives empty results, and so does index 1, which is past the end of this
  // one-page document. Callers therefore can't tell the two apart by the result.
  Document blank = test::open_fixture(test::sized_pages_pdf({{595, 842}}, false));
  EXPECT_TRUE(extract_page_text(blank, 0).empty());
  EXPECT_TRUE(extract_text_lines(blank, 0).empty());
  EXPECT_TRUE(extract_page_text(blank, 1).empty());
}

TEST_F(PageTextTest, RotatedPageCharactersRunDownTheDisplayedPage) {
  Document doc = test::open_fixture(test::rotated_pdf());  // "Rotated" at page (72, 720), /Rotate 90
  const auto chars = extract_page_text(doc, 0);
  ASSERT_EQ(joined(chars), "Rotated");
  // Under /Rotate 90 the text runs along view y, so here the top edges must rise from one
  // character to the next while x stays in the band around 720.
  float previous_y = 0;
  for (const PageChar& c : chars) {
    ASSERT_FALSE(c.rect.is_empty());
    // x' = page y, y' = page x: the baseline at page y 720 becomes view x 720
    EXPECT_GT(c.rect.center().x, 715) << c.text;
    EXPECT_LT(c.rect.center().x, 735) << c.text;
    EXPECT_GT(c.rect.min.y, previous_y) << c.text;
    previous_y = c.rect.min.y;
    // The displayed page is 842 wide and 595 high, the unrotated size with its sides swapped.
    // Boxes mapped without the swap would break these bounds.
    EXPECT_LE(c.rect.max.x, 842);
    EXPECT_LE(c.rect.max.y, 595);
  }
  // View y equals page x, so the first glyph starts at the run's x of 72, give or take its side
  // bearing.
  EXPECT_NEAR(chars[0].rect.min.y, 72, 2);
}

TEST_F(PageTextTest, TextObjectsJoinIntoLines) {
  // Courier advances 0.6 em: "Hello" at 12 pt ends near x = 108.
  Document doc = one_page({
      {.text = "World", .x = 113, .y = 700, .font = "Courier"},  // drawn first, lies right
      {.text = "Hello", .x = 72, .y = 700, .font = "Courier"},
      {.text = "Next", .x = 72, .y = 650, .font = "Courier"},
      {.text = "Tight", .x = 72, .y = 600, .font = "Courier"},
      {.text = "er", .x = 108, .y = 600, .font = "Courier"},
      {.text = "   ", .x = 300, .y = 600, .font = "Courier"},  // white space only: skipped
  });
  // "World" starts 5 points after "Hello" ends at 108, about 0.4 of the 12 point size, so the
  // texts join with a space. "er" starts right at 108, where "Tight" ends (72 + 5 × 7.2), so no
  // space goes in.
  const auto lines = extract_text_lines(doc, 0);
  ASSERT_EQ(lines.size(), 3u);
  std::map<std::string, std::vector<std::size_t>> by_text;
  for (const TextLine& l : lines) by_text[l.text] = l.objects;
  // Objects are listed from left to right, not in drawing order, hence 1 before 0. The numbers are
  // positions on the page, which an editor needs to reach the objects again.
  EXPECT_EQ(by_text["Hello World"], (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(by_text["Next"], (std::vector<std::size_t>{2}));
  EXPECT_EQ(by_text["Tighter"], (std::vector<std::size_t>{3, 4}));
}

TEST_F(PageTextTest, LineSizeColourAndStyle) {
  Document doc = one_page({
      {.text = "Scaled", .x = 72, .y = 700, .size = 1, .scale = 12, .color = {200, 30, 40}},
      {.text = ".....", .x = 72, .y = 650},  // a 12 pt claim for a box far lower than that
      {.text = "Helvetica", .x = 72, .y = 600, .font = "Helvetica"},
      {.text = "Times", .x = 72, .y = 550, .font = "Times-Italic"},
      {.text = "Courier", .x = 72, .y = 500, .font = "Courier-Bold"},
      {.text = "Arial", .x = 72, .y = 450, .font = "Arial-BoldMT"},
      {.text = "TimesNew", .x = 72, .y = 400, .font = "TimesNewRomanPS-ItalicMT", .font_flags = 34},
      {.text = "CourierNew", .x = 72, .y = 350, .font = "CourierNewPSMT", .font_flags = 34},  // claims serif
  });
  // Keyed by text so that the checks don't depend on line order.
  std::map<std::string, TextLine> by_text;
  for (const TextLine& l : extract_text_lines(doc, 0)) by_text[l.text] = l;
  // Stops the test if a line is missing or merged. Without it, operator[] would insert a default
  // TextLine for an absent key and the later failures would mislead.
  ASSERT_EQ(by_text.size(), 8u);

  // Size 1 times a scale of 12: the effective size counts, not the font size written in the
  // content.
  EXPECT_NEAR(by_text["Scaled"].size, 12, 0.01);
  EXPECT_EQ(by_text["Scaled"].color, (Rgba{200, 30, 40, 255}));
  EXPECT_LT(by_text["....."].size, 4);
  // The dots' box is less than a third as high as the claimed 12 points, so the claim is dropped
  // and the box height itself becomes the size.
  EXPECT_FLOAT_EQ(by_text["....."].size, by_text["....."].rect.height());

  EXPECT_EQ(by_text["Helvetica"].style, (FontStyle{false, false, false, false}));
  EXPECT_EQ(by_text["Times"].style, (FontStyle{true, false, false, true}));
  EXPECT_EQ(by_text["Courier"].style, (FontStyle{false, true, true, false}));
  EXPECT_EQ(by_text["Arial"].style, (FontStyle{false, false, true, false}));
  // Italic comes from the name here: the flags value 34 lacks the italic bit 0x40.
  EXPECT_EQ(by_text["TimesNew"].style, (FontStyle{true, false, false, true}));
  // The name settles it against the flags: fixed pitch is set and the claimed serif is dropped.
  EXPECT_EQ(by_text["CourierNew"].style, (FontStyle{false, true, false, false}));
  EXPECT_EQ(by_text["Helvetica"].color, (Rgba{0, 0, 0, 255}));
}

TEST_F(PageTextTest, TextObjectFontNameIsTheBaseFontName) {
  Document doc = one_page({{.text = "One", .y = 700, .font = "Arial-BoldMT"}, {.text = "Two", .y = 650, .font = "Times-Italic"}});
  ScopedPage page = load_page(doc.pdf.get(), 0);
  ScopedTextPage text = load_text_page(page.get());
  // Objects 0 and 1 are the two runs in the order given. The text page is passed along with the
  // object, so both must stay open during the query.
  EXPECT_EQ(text_object_font_name(text.get(), pdfium::FPDFPage_GetObject(page.get(), 0)), "Arial-BoldMT");
  EXPECT_EQ(text_object_font_name(text.get(), pdfium::FPDFPage_GetObject(page.get(), 1)), "Times-Italic");
  EXPECT_EQ(read_text_object_style(text.get(), pdfium::FPDFPage_GetObject(page.get(), 1)),
            (FontStyle{true, false, false, true}));
}

TEST_F(PageTextTest, BuiltinFontsLoadForEveryStyle) {
  Document doc = test::open_fixture(test::text_pdf({"x"}));
  // The four low bits switch serif, fixed pitch, bold and italic, so 0 to 15 covers every
  // combination, including serif with fixed pitch, which no single family name suggests.
  for (int bits = 0; bits < 16; ++bits) {
    const FontStyle style{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    pdfium::FPDF_FONT font = builtin_font_for_style(style, doc.pdf.get());
    ASSERT_NE(font, nullptr) << builtin_font_name(style);
    // The caller owns the font handle and must close it while the document is still open.
    pdfium::FPDFFont_Close(font);
  }
}

TEST_F(PageTextTest, TheTopmostImageUnderThePointIsPicked) {
  Document doc = test::open_fixture(test::overlapping_images_pdf());  // red 2×2 at 100..200, blue 3×1 at 150..250 on top
  const PageGeometry geometry = *load_page_geometry(doc.pdf, 0);
  // Lets the checks state points in page coordinates, as the fixture does, while the lookup takes
  // view coordinates.
  auto view = [&](float x, float y) { return geometry.to_view.apply({x, y}); };

  // (175, 175) lies in both images. The 3×1 size and the blue pixel identify the upper one, and
  // show that the result has the image's own pixels, not its displayed size of 100 points.
  auto overlap = page_image_at_point(doc, 0, view(175, 175));
  ASSERT_TRUE(overlap);
  EXPECT_EQ(overlap->width, 3u);
  EXPECT_EQ(overlap->height, 1u);
  EXPECT_EQ(overlap->pixel(1, 0), (Rgba{0, 0, 255, 255}));

  // (120, 120) lies in the red image alone, as the blue one starts at 150.
  auto lower = page_image_at_point(doc, 0, view(120, 120));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->width, 2u);
  EXPECT_EQ(lower->height, 2u);
  EXPECT_EQ(lower->pixel(0, 1), (Rgba{255, 0, 0, 255}));

  EXPECT_TRUE(page_image_at_point(doc, 0, view(100, 100)));  // edges count
  EXPECT_FALSE(page_image_at_point(doc, 0, view(50, 50)));
  // A page index past the end gives no image rather than an error.
  EXPECT_FALSE(page_image_at_point(doc, 1, view(120, 120)));
  // the presence check agrees with the lookup
  for (const Point p : {view(175, 175), view(120, 120), view(100, 100), view(50, 50)})
    EXPECT_EQ(page_has_image_at_point(doc, 0, p), page_image_at_point(doc, 0, p).has_value()) << p.x << "," << p.y;
  EXPECT_FALSE(page_has_image_at_point(doc, 1, view(120, 120)));

  // the document is left as it was: the images still render where they were
  auto again = page_image_at_point(doc, 0, view(175, 175));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width, 3u);
}

}  // namespace
}  // namespace qv
