// Marks written into PDFs through the real PDFium, read back through independent readers:
// rendering (poppler's pdftoppm is not needed: PDFium renders the reopened bytes), qpdf for
// the file's objects, pdftotext for the words.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fixtures/font_checks.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_save.hpp"
#include "pdf/fonts.hpp"
#include "pdf/freetype_text_layout.hpp"
#include "pdf/page_render.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/ui_language.hpp"
#include "pdf/write_elements.hpp"

namespace qv {
namespace {

using namespace pdfium;

// Every test gets a layouter of its own, opened from the system's font files. The fatal assertions
// matter: when the fonts can't be found or opened, GoogleTest skips the test body, so no test
// dereferences an empty layouter.
class WriteElementsTest : public test::PdfiumTest {
 protected:
  void SetUp() override {
    test::PdfiumTest::SetUp();
    auto files = FreeTypeTextLayouter::system_font_files();
    ASSERT_TRUE(files) << files.error();
    auto opened = FreeTypeTextLayouter::open(*files);
    ASSERT_TRUE(opened) << opened.error();
    layouter = std::move(*opened);
  }

  // Fixes the text scale at 1 and the flag at true. A test that computes expected positions with
  // flat_marks() must pass the same two values, or its words would not match the ones written
  // here.
  std::expected<Bytes, std::string> flatten(const Document& doc, const std::vector<Element>& elements) {
    return flatten_elements(doc, elements, 1.0f, true, *layouter);
  }

  std::unique_ptr<FreeTypeTextLayouter> layouter;
};

// Gives each mark a fresh id. The page is a zero-based index and isn't checked here, so tests can
// also aim at pages the document lacks.
Element make(Element::Kind kind, std::uint64_t page = 0) { return Element{next_element_id(), page, std::move(kind)}; }

// Reopens the bytes as a new document, so the pixels show what was written to the file and not
// what the live document holds in memory. A failed render throws, which ends the calling test as
// failed.
RgbaImage render(const Bytes& pdf, std::uint64_t page = 0, const std::optional<std::string>& password = {}) {
  Document doc = test::open_fixture(pdf, password);
  auto bitmap = render_page_dpi(doc, page, 72);  // one pixel per point of view space
  if (!bitmap) throw std::runtime_error("render failed");
  return std::move(*bitmap);
}

// Compares red, green and blue one by one and ignores alpha. Callers raise the tolerance where
// anti-aliasing or image scaling blends neighbouring colours.
bool near(Rgba got, Rgba want, int tolerance = 8) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

std::string describe(Rgba c) { return fmt::format("({}, {}, {})", c.r, c.g, c.b); }

// Page objects of one type on a page of the reopened bytes.
std::vector<FS_MATRIX> object_matrices(const Bytes& pdf, int type, std::uint64_t page_index = 0,
                                       const std::optional<std::string>& password = {}) {
  // The document is declared before the page, so the page is closed first when both go out of
  // scope. The matrices come back in the page's object order, and many tests use only their number
  // as an object count.
  Document doc = test::open_fixture(pdf, password);
  ScopedPage page = load_page(doc.pdf.get(), static_cast<int>(page_index));
  std::vector<FS_MATRIX> found;
  for (int i = 0; i < FPDFPage_CountObjects(page.get()); ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), i);
    if (FPDFPageObj_GetType(object) != type) continue;
    FS_MATRIX m{};
    FPDFPageObj_GetMatrix(object, &m);
    found.push_back(m);
  }
  return found;
}

// Names of the blend modes of the page's graphics states, as qpdf reads the file.
std::multiset<std::string> blend_modes(const Bytes& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::multiset<std::string> modes;
  auto pages = QPDFPageDocumentHelper(q).getAllPages();
  // Looks at the first page only, with resources inherited from the page tree included. The result
  // has one entry per named graphics state, not one per mark that uses it.
  QPDFObjectHandle states = pages.at(0).getAttribute("/Resources", false).getKey("/ExtGState");
  if (!states.isDictionary()) return modes;
  for (auto [name, state] : states.ditems()) {
    QPDFObjectHandle bm = state.getKey("/BM");
    if (bm.isName()) modes.insert(bm.getName());
  }
  return modes;
}

// The embedded TrueType font programs (FontFile2) by the /FontName of their descriptor, subset
// tag removed.
std::multiset<std::string> embedded_fonts(const Bytes& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::multiset<std::string> fonts;
  for (QPDFObjectHandle object : q.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor")) continue;
    if (!object.getKey("/FontFile2").isStream()) continue;
    std::string name = object.getKey("/FontName").getName();
    if (name.size() > 8 && name[7] == '+') name.erase(1, 7);
    fonts.insert(name);
  }
  return fonts;
}

TEST_F(WriteElementsTest, HighlightMultipliesAndCoverPaintsWhite) {
  // A black band across the page; marks lie half on it, half on white paper.
  test::PageSpec page;
  // PDF y runs upwards and view y downwards: on a page 842 high, the band's 642..742 becomes 842 -
  // 742 = 100 to 842 - 642 = 200.
  page.rects.push_back({.x = 0, .y = 642, .width = 595, .height = 100});  // view y 100..200
  Document doc = test::open_fixture(test::build_pdf({page}));
  const Rgba yellow{255, 255, 0, 255};
  const std::vector<Element> elements = {
      make(Element::Highlight{{{{50, 150}, {150, 250}}, {{50, 260}, {150, 270}}, {{50, 280}, {150, 290}}}, yellow}),
      make(Element::Cover{{{300, 150}, {400, 250}}}),
  };
  auto out = flatten(doc, elements);
  ASSERT_TRUE(out) << out.error();
  const RgbaImage pixels = render(*out);
  EXPECT_TRUE(near(pixels.pixel(100, 120), {0, 0, 0, 255})) << describe(pixels.pixel(100, 120));  // multiplied
  // Row 220 is below the band but inside the first highlight rectangle (150..250), where
  // multiplying white paper by yellow gives plain yellow.
  EXPECT_TRUE(near(pixels.pixel(100, 220), yellow)) << describe(pixels.pixel(100, 220));
  // Row 170 lies in both the band and the cover. White here shows that the cover paints over the
  // page, since multiplying black by white would leave it black.
  EXPECT_TRUE(near(pixels.pixel(350, 170), {255, 255, 255, 255})) << describe(pixels.pixel(350, 170));  // covered
  EXPECT_TRUE(near(pixels.pixel(450, 170), {0, 0, 0, 255}));  // beside the cover, untouched
  EXPECT_EQ(object_matrices(*out, FPDF_PAGEOBJ_PATH).size(), 4u + 1u);  // three rectangles, cover, the band
  // At least one, because the three rectangles may share a graphics state.
  EXPECT_GE(blend_modes(*out).count("/Multiply"), 1u);
  // the live document is untouched
  EXPECT_EQ(object_matrices(*doc.bytes, FPDF_PAGEOBJ_PATH).size(), 1u);
}

TEST_F(WriteElementsTest, PenStrokesKeepTheirWidthAndADotStillDraws) {
  const Rgba red{220, 0, 0, 255};
  // Both pages get the same view coordinates. On the rotated one, width and position only come out
  // right if they are converted from view space to page space.
  for (const Bytes& input : {test::build_pdf({{}}), test::rotated_pdf()}) {
    Document doc = test::open_fixture(input);
    const bool rotated = doc.pages[0].width > doc.pages[0].height;
    SCOPED_TRACE(rotated ? "rotated page" : "upright page");
    const std::vector<Element> elements = {
        make(Element::Ink{{{100, 100}, {300, 100}}, red, 10}),  // horizontal on screen, 10 wide
        make(Element::Ink{{{200, 300}}, red, 12}),               // a single point
    };
    auto out = flatten(doc, elements);
    ASSERT_TRUE(out) << out.error();
    const RgbaImage pixels = render(*out);
    // Must hold before pixels are read: the coordinates below are view points, and they match
    // pixels only at one pixel per point.
    ASSERT_EQ(pixels.width, static_cast<std::uint32_t>(std::lround(doc.pages[0].width)));
    // the line's thickness on screen, measured down its middle
    int thickness = 0;
    // Counts red rows at x = 200, halfway along the line. A stroke 10 wide centred on y = 100
    // covers 95..105, so about 10 of the 40 rows match; the allowance of 1 is for blended edge
    // rows.
    for (std::uint32_t y = 80; y < 120; ++y) thickness += near(pixels.pixel(200, y), red, 60) ? 1 : 0;
    EXPECT_NEAR(thickness, 10, 1);
    EXPECT_TRUE(near(pixels.pixel(200, 300), red, 40)) << describe(pixels.pixel(200, 300));
    EXPECT_TRUE(near(pixels.pixel(204, 300), red, 40)) << describe(pixels.pixel(204, 300));  // round, 12 wide
    // The dot's radius is 6, so 4 points to the right is still inside it, while 10 points down is
    // back on white paper.
    EXPECT_TRUE(near(pixels.pixel(200, 310), {255, 255, 255, 255}));
  }
}

TEST_F(WriteElementsTest, TextWordsStandWhereTheyWereLaidOutWithTheirCharacters) {
  for (const Bytes& input : {test::build_pdf({{}}), test::rotated_pdf()}) {
    Document doc = test::open_fixture(input);
    SCOPED_TRACE(doc.pages[0].width > doc.pages[0].height ? "rotated page" : "upright page");
    // Two spaces and a line break separate the words, so the text yields four words on two rows.
    // The characters go beyond ASCII to prove that they can be read back as text.
    const Element text = make(Element::Text{"Grüße  für\n€uro Łódź", {72, 100}, 18, {0, 0, 0, 255}, false});
    auto out = flatten(doc, {text});
    ASSERT_TRUE(out) << out.error();
    const std::string read = test::pdftotext(*out);
    for (const char* word : {"Grüße", "für", "€uro", "Łódź"})
      EXPECT_NE(read.find(word), std::string::npos) << word << " in: " << read;

    // Lays the same element out again with the arguments flatten() uses, which gives the expected
    // view position of each word.
    const auto words = flat_marks({text}, 1.0f, true, *layouter);
    auto matrices = object_matrices(*out, FPDF_PAGEOBJ_TEXT);
    const std::size_t before = object_matrices(*doc.bytes, FPDF_PAGEOBJ_TEXT).size();  // the page's own text
    ASSERT_EQ(matrices.size(), before + 4u);
    // New objects come after the page's own text, so dropping the first ones leaves just the four
    // written words, in layout order.
    matrices.erase(matrices.begin(), matrices.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(words.size(), 4u);
    const PageGeometry geometry = *load_page_geometry(doc.pdf, 0);
    const Affine& to_page = geometry.to_page;
    for (std::size_t i = 0; i < 4; ++i) {
      // Layout positions are in view space while object matrices are in page space, so the
      // expected point is converted before it is compared with the matrix offset (e, f).
      const Point want = to_page.apply(std::get<FlatMark::Text>(words[i].kind).pos);
      EXPECT_NEAR(matrices[i].e, want.x, 0.01) << i;
      EXPECT_NEAR(matrices[i].f, want.y, 0.01) << i;
      // upright on screen: the text's x axis is the view's x axis
      const Point x_axis = geometry.to_view.apply({matrices[i].e + matrices[i].a, matrices[i].f + matrices[i].b});
      const Point origin = geometry.to_view.apply({matrices[i].e, matrices[i].f});
      // Stepping by (a, b) from the origin moves one unit along the text's x axis. Seen in the
      // view, that step has to be (1, 0) even on the rotated page. Its length is 1 although the
      // text is size 18, so the matrix doesn't carry the font size.
      EXPECT_NEAR(x_axis.x - origin.x, 1, 1e-3) << i;
      EXPECT_NEAR(x_axis.y - origin.y, 0, 1e-3) << i;
    }
    // "für" follows "Grüße" on the first row; the second row starts at the left again, lower
    const Point w0 = std::get<FlatMark::Text>(words[0].kind).pos, w1 = std::get<FlatMark::Text>(words[1].kind).pos,
                w2 = std::get<FlatMark::Text>(words[2].kind).pos;
    EXPECT_GT(w1.x, w0.x);
    EXPECT_FLOAT_EQ(w1.y, w0.y);
    EXPECT_NEAR(w2.x, w0.x, 0.5);
    EXPECT_GT(w2.y, w0.y);
  }
}

TEST_F(WriteElementsTest, EachWeightIsEmbeddedOnceAndOnlyWhenUsed) {
  // Two pages, so that sharing a font across pages can be told apart from embedding it once per
  // page.
  Document doc = test::open_fixture(test::sized_pages_pdf({{595, 842}, {595, 842}}));
  const auto text = [](std::string s, bool bold, std::uint64_t page) {
    return make(Element::Text{std::move(s), {72, 100}, 12, {0, 0, 0, 255}, bold}, page);
  };
  // Bold is used on both pages and regular on the first only. Two embedded fonts in total
  // therefore mean that the second page reuses the bold one.
  auto both = flatten(doc, {text("one two", false, 0), text("bold", true, 0), text("more", true, 1)});
  ASSERT_TRUE(both) << both.error();
  const auto fonts = embedded_fonts(*both);
  EXPECT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts.count("/LiberationSans"), 1u);
  EXPECT_EQ(fonts.count("/LiberationSans-Bold"), 1u);

  // The regular weight is requested twice without any glyph being drawn: once for spaces only,
  // once for page 9, which doesn't exist. Neither request may pull the font into the file.
  auto bold_only = flatten(doc, {text("bold", true, 0), text("   ", false, 0), text("far", false, 9)});
  ASSERT_TRUE(bold_only) << bold_only.error();
  EXPECT_EQ(embedded_fonts(*bold_only), (std::multiset<std::string>{"/LiberationSans-Bold"}));
}

TEST_F(WriteElementsTest, TextEmbedsOnlyItsOwnGlyphsAndALaterTextGetsAFontOfItsOwn) {
  const Bytes blank = test::build_pdf({{}});
  // Size of the complete font program, the yardstick for the growth of the file below.
  const std::size_t font_file = arial_font_bytes(false)->size();
  Document doc = test::open_fixture(blank);
  auto first = flatten(doc, {make(Element::Text{"Invoice Grüße", {72, 100}, 18, {0, 0, 0, 255}, false})});
  ASSERT_TRUE(first) << first.error();
  // The font program holds a dozen glyphs, not the whole font.
  EXPECT_LT(first->size() - blank.size(), font_file / 10) << first->size();

  // A later session writes characters the first cut lacks: they are drawn and read back too.
  Document reopened = test::open_fixture(*first);
  // Starts from the written bytes, so the font already in the file has only the glyphs of "Invoice
  // Grüße". Letters such as "Z" or "Q" would be lost if that font were simply reused.
  auto second = flatten(reopened, {make(Element::Text{"Zebra €ŁQ", {72, 300}, 18, {0, 0, 0, 255}, false})});
  ASSERT_TRUE(second) << second.error();
  const std::string read = test::pdftotext(*second);
  for (const char* word : {"Invoice", "Grüße", "Zebra", "€ŁQ"})
    EXPECT_NE(read.find(word), std::string::npos) << word << " in: " << read;
  // Two programs under the same name: the earlier one stays in place for the old text and the new
  // text brings its own. The count matches the full name, so a name with a subset prefix would not
  // be found.
  EXPECT_EQ(embedded_fonts(*second).count("/LiberationSans"), 2u);
}

TEST_F(WriteElementsTest, EmbeddedTextGivesEveryGlyphItsOwnWidthAndNamesTheSubset) {
  // Accented letters are composites: the cut keeps their parts, which no character maps to.
  for (const char* words : {"Müller Öl Ärger café", "Ärger", "café", "Łódź", "Grüße € ﬁnal Łódź→"}) {
    SCOPED_TRACE(words);
    Document doc = test::open_fixture(test::build_pdf({{}}));
    auto out = flatten(doc, {make(Element::Text{words, {72, 100}, 18, {0, 0, 0, 255}, false})});
    ASSERT_TRUE(out) << out.error();
    const auto fonts = test::embedded_cid_fonts(*out, words);
    ASSERT_EQ(fonts.size(), 1u);
    for (const test::CidGlyph& glyph : fonts[0].glyphs) {
      EXPECT_NE(glyph.glyph, 0u) << static_cast<std::uint32_t>(glyph.character);
      EXPECT_NEAR(glyph.pdf_width, glyph.program_width, 0.5) << static_cast<std::uint32_t>(glyph.character);
    }
    EXPECT_TRUE(std::regex_match(fonts[0].base_font, std::regex("[A-Z]{6}\\+LiberationSans"))) << fonts[0].base_font;
    EXPECT_EQ(fonts[0].descendant_base_font, fonts[0].base_font);
    EXPECT_EQ(fonts[0].font_name, fonts[0].base_font);
    // poppler places the glyphs by the widths: wrong ones split and join the words.
    std::string read = test::pdftotext(*out);
    while (!read.empty() && (read.back() == '\n' || read.back() == '\f')) read.pop_back();
    EXPECT_EQ(read, words);
  }
}

TEST_F(WriteElementsTest, TextTheFontCannotShowIsNamedAndNothingIsWritten) {
  Document doc = test::open_fixture(test::build_pdf({{}}));
  auto out = flatten(doc, {make(Element::Text{"Tokyo 東京", {72, 100}, 12, {0, 0, 0, 255}, false})});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Could not write element: The font cannot show: “東” (U+6771), “京” (U+4EAC)");
  const Lang before = ui_language();
  set_ui_language(Lang::De);
  out = flatten(doc, {make(Element::Text{"Tokyo 東京", {72, 100}, 12, {0, 0, 0, 255}, true})});
  set_ui_language(before);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            "Element konnte nicht geschrieben werden: Die Schrift kann nicht darstellen: „東“ (U+6771), „京“ (U+4EAC)");
}

TEST_F(WriteElementsTest, OnlySpacesAndMarksPastTheLastPageWriteNothing) {
  Document doc = test::open_fixture(test::text_pdf({"Hello"}));
  auto out = flatten(doc, {make(Element::Text{"   ", {72, 100}, 12, {}, false}),
                           make(Element::Cover{{{0, 0}, {595, 842}}}, 1), make(Element::Ink{{{1, 1}}, {}, 2}, 7)});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(object_matrices(*out, FPDF_PAGEOBJ_TEXT).size(), 1u);  // "Hello" only
  EXPECT_EQ(object_matrices(*out, FPDF_PAGEOBJ_PATH).size(), 0u);
  EXPECT_NE(test::pdftotext(*out).find("Hello"), std::string::npos);
  EXPECT_EQ(*out, *doc.bytes);  // nothing to draw: the bytes as they are
}

TEST_F(WriteElementsTest, ImageFillsItsRectangleUpright) {
  // Pixels in row order: red and green on top, blue and yellow below. With four different corners,
  // a flipped or turned image can't pass.
  RgbaImage picture{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255}};
  const auto shared = make_element_image(std::move(picture));
  for (const Bytes& input : {test::build_pdf({{}}), test::rotated_pdf()}) {
    Document doc = test::open_fixture(input);
    SCOPED_TRACE(doc.pages[0].width > doc.pages[0].height ? "rotated page" : "upright page");
    auto out = flatten(doc, {make(Element::Image{shared, {{100, 100}, {300, 200}}})});
    ASSERT_TRUE(out) << out.error();
    const RgbaImage pixels = render(*out);
    // The rectangle is 200 by 100, so each source pixel fills 100 by 50. The samples sit at the
    // quadrant centres, far from the borders where scaling may mix colours; x = 90 below lies just
    // outside the left edge.
    EXPECT_TRUE(near(pixels.pixel(150, 125), {255, 0, 0, 255}, 30)) << describe(pixels.pixel(150, 125));
    EXPECT_TRUE(near(pixels.pixel(250, 125), {0, 255, 0, 255}, 30)) << describe(pixels.pixel(250, 125));
    EXPECT_TRUE(near(pixels.pixel(150, 175), {0, 0, 255, 255}, 30)) << describe(pixels.pixel(150, 175));
    EXPECT_TRUE(near(pixels.pixel(250, 175), {255, 255, 0, 255}, 30)) << describe(pixels.pixel(250, 175));
    EXPECT_TRUE(near(pixels.pixel(90, 150), {255, 255, 255, 255}));
  }
}

TEST_F(WriteElementsTest, ProtectedDocumentStaysProtected) {
  Document doc = test::open_fixture(test::protected_pdf(), test::PROTECTED_PASSWORD);
  auto out = flatten(doc, {make(Element::Cover{{{60, 60}, {200, 90}}}),
                           make(Element::Text{"Łódź", {72, 300}, 12, {0, 0, 0, 255}, false})});
  ASSERT_TRUE(out) << out.error();
  auto without = load_pdf_bytes(*out, std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_TRUE(without.error().password_required());
  EXPECT_FALSE(load_pdf_bytes(*out, std::string("falsch")));
  EXPECT_EQ(object_matrices(*out, FPDF_PAGEOBJ_PATH, 0, test::PROTECTED_PASSWORD).size(), 1u);
  // The embedded font's objects were completed in the protected file too.
  const auto fonts = test::embedded_cid_fonts(*out, "Łódź", std::string(test::PROTECTED_PASSWORD));
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(std::regex_match(fonts[0].font_name, std::regex("[A-Z]{6}\\+LiberationSans")));
  for (const test::CidGlyph& glyph : fonts[0].glyphs) EXPECT_NEAR(glyph.pdf_width, glyph.program_width, 0.5);

  const Lang before = ui_language();
  set_ui_language(Lang::En);
  auto wrong = write_elements(*doc.bytes, std::string("falsch"), {});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Password required");
  auto damaged = write_elements(Bytes{'x', 'y'}, std::nullopt, {});
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().find("Password"), std::string::npos);
  EXPECT_FALSE(damaged.error().empty());
  set_ui_language(before);
}

TEST_F(WriteElementsTest, RefusedObjectNamesTheFailure) {
  Document doc = test::open_fixture(test::text_pdf({"Hello"}));
  const Lang before = ui_language();
  set_ui_language(Lang::En);
  auto out = flatten(doc, {make(Element::Ink{{{10, 10}, {20, 20}}, {}, -4})});  // a negative width
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().rfind("Could not write element: ", 0), 0u) << out.error();

  // A page whose dictionary is not marked as a page loads, but takes no objects: the marks,
  // made apart from it, are drawn over it all the same.
  const std::string unmarked =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  auto odd = load_document(share_bytes(Bytes(unmarked.begin(), unmarked.end())), std::nullopt, std::nullopt);
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->pages.size(), 1u);
  const Rgba red{220, 0, 0, 255};
  auto written = flatten(*odd, {make(Element::Cover{{{10, 10}, {50, 50}}}),
                                make(Element::Ink{{{10, 100}, {200, 100}}, red, 6}),
                                make(Element::Text{"Hallo", {20, 200}, 12, {0, 0, 0, 255}, false})});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(object_matrices(*written, FPDF_PAGEOBJ_PATH).size(), 2u);
  EXPECT_TRUE(near(render(*written).pixel(100, 100), red)) << describe(render(*written).pixel(100, 100));
  EXPECT_NE(test::pdftotext(*written).find("Hallo"), std::string::npos);
  set_ui_language(before);
}

// ---- Marks over content that leaves its graphics state changed ----

// How many pixels differ between two pictures of one size inside `region` (view space at one
// pixel per point), or outside it; -1 when the sizes differ.
int pixels_differing(const RgbaImage& a, const RgbaImage& b, const std::vector<Rect>& region, bool inside) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (std::uint32_t y = 0; y < a.height; ++y)
    for (std::uint32_t x = 0; x < a.width; ++x) {
      const Point at{x + 0.5f, y + 0.5f};
      const bool in = std::any_of(region.begin(), region.end(), [&](const Rect& r) { return r.contains(at); });
      if (in == inside && !near(a.pixel(x, y), b.pixel(x, y), 2)) ++count;
    }
  return count;
}

// The page as PDFium (after reopening), poppler and MuPDF draw it, at one pixel per point.
std::vector<std::pair<std::string, RgbaImage>> drawn_by_every_reader(const Bytes& pdf) {
  std::vector<std::pair<std::string, RgbaImage>> out{{"PDFium", render(pdf)}};
  for (test::PageReader reader : {test::PageReader::Poppler, test::PageReader::MuPdf})
    out.emplace_back(test::reader_name(reader), test::render_with(reader, pdf, 72));
  return out;
}

TEST_F(WriteElementsTest, MarksStartFromThePagesFirstStateWhateverItsContentLeavesInEffect) {
  // The page's own drawing: a blue band the cover goes over, and a line of text. Each case adds
  // a second content stream that leaves something in effect, drawing only left of x = 250.
  const std::string own = "0 0 1 rg 250 650 200 120 re f BT /F1 14 Tf 72 500 Td (Page text) Tj ET";
  struct Case {
    const char* what;
    std::string content;
    // What the page's own content draws as afterwards, where that is not the content as it
    // stands (each reader compared with itself).
    std::optional<std::string> drawn_as = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"a clip left open", "q 0 0 100 100 re W n 0 1 0 rg 10 10 50 50 re f"},
      {"text state left set",
       "BT /F1 12 Tf 4 Tc 30 Tw 200 Tz 14 TL 5 Ts 72 300 Td (Spaced out) Tj 3 Tr T* (Hidden) Tj ET"},
      {"opacity left by a graphics state", "/GSA gs 1 0 0 rg 72 100 50 50 re f"},
      {"a soft mask left by a graphics state", "/GSM gs 1 0 0 rg 50 50 80 80 re f"},
      {"a text object never ended", "BT /F1 12 Tf 72 300 Td (Open text) Tj"},
      {"marked content of a hidden layer never ended", "/OC /Hidden BDC 1 0 0 rg 72 100 50 50 re f"},
      // Alone, the Q restores nothing: the square stays green, and the clip after it stays. It is
      // left out (poppler stops drawing the content there, where PDFium and MuPDF go on).
      {"a Q without its q", "0 1 0 rg Q 72 100 50 50 re f 0 0 1 1 re W n", "0 1 0 rg 72 100 50 50 re f 0 0 1 1 re W n"},
      {"a cm left in effect", "q 1 0 0 -1 0 842 cm 2 0 0 2 0 0 cm 0 1 0 rg 30 300 25 25 re f"},
      {"an array never closed", "BT /F1 12 Tf 72 300 Td [(Open) -250"},
      {"a string never closed", "BT /F1 12 Tf 72 300 Td (Open"},
      // Its data would run on into the marks: it is left out.
      {"an inline image never ended", "q 50 0 0 50 72 100 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80", "q"},
      // Readers end a hex string only at a ">", whatever comes before it.
      {"a hex string with letters, never closed", "BT /F1 12 Tf 72 300 Td <4Fzz Tj ET"},
      {"a hex string with letters and operators in it", "BT /F1 12 Tf 72 300 Td <4Fzz q ET> Tj ET 0 0 1 1 re W n"},
  };
  const Rgba red{220, 0, 0, 255};
  const Rect cover{{300, 100}, {400, 160}};
  const std::vector<Element> marks = {
      make(Element::Cover{cover}),
      make(Element::Ink{{{300, 300}, {500, 300}}, red, 8}),
      make(Element::Text{"Mark here", {300, 400}, 28, {0, 0, 0, 255}, true}),
  };
  const std::vector<Rect> marked = {cover, {{290, 290}, {510, 310}}, {{290, 390}, {560, 450}}};

  // The marks as they look on the page without the leftovers.
  auto plain = flatten(test::open_fixture(test::raw_content_pdf({own})), marks);
  ASSERT_TRUE(plain) << plain.error();
  const auto wanted = drawn_by_every_reader(*plain);
  ASSERT_GT(pixels_differing(wanted[0].second, render(test::raw_content_pdf({own})), {marked[2]}, true), 100)
      << "the text mark draws nothing";

  auto check = [&](const Case& c) {
    const Bytes page = test::raw_content_pdf({own, c.content});
    auto out = flatten(test::open_fixture(page), marks);
    ASSERT_TRUE(out) << out.error();
    const auto before = drawn_by_every_reader(test::raw_content_pdf({own, c.drawn_as.value_or(c.content)}));
    const auto after = drawn_by_every_reader(*out);
    for (std::size_t r = 0; r < after.size(); ++r) {
      SCOPED_TRACE(after[r].first);
      const RgbaImage& drawn = after[r].second;
      // Where they were put, in full: as on the plain page.
      EXPECT_EQ(pixels_differing(drawn, wanted[r].second, marked, true), 0);
      EXPECT_TRUE(near(drawn.pixel(350, 130), {255, 255, 255, 255})) << describe(drawn.pixel(350, 130));
      EXPECT_TRUE(near(drawn.pixel(400, 300), red)) << describe(drawn.pixel(400, 300));
      // And the page's own content as it was around them.
      EXPECT_EQ(pixels_differing(drawn, before[r].second, marked, false), 0);
    }
    // Sound for the readers, unless the page's own content is not.
    if (test::reader_complaints(page).empty()) {
      EXPECT_EQ(test::reader_complaints(*out), "");
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

// A page whose second content stream is Flate data that breaks off with an error: PDFium draws
// what comes before the damage, a clip left open among it.
Bytes damaged_stream_pdf(const std::string& own, const std::string& content) {
  const Bytes whole = test::raw_content_pdf({own, ""});
  QPDF pdf;
  pdf.processMemoryFile("fixture", reinterpret_cast<const char*>(whole.data()), whole.size());
  // A zlib stream of one stored block holding the content, then a block of a type that does
  // not exist.
  std::string data = "\x78\x01";
  const std::size_t n = content.size();
  data += {'\0', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
           static_cast<char>((~n >> 8) & 0xFF)};
  data += content + "\x07";
  QPDFObjectHandle stream =
      QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Contents").getArrayItem(1);
  stream.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setDecodeLevel(qpdf_dl_none);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

TEST_F(WriteElementsTest, AContentStreamDamagedPartWayIsKeptAndTheMarksStillStartAfresh) {
  const std::string own = "0 0 1 rg 250 650 200 120 re f";
  const Bytes page = damaged_stream_pdf(own, "q 0 0 100 100 re W n 0 1 0 rg 10 10 50 50 re f");
  const RgbaImage before = render(page);
  ASSERT_TRUE(near(before.pixel(30, 810), {0, 255, 0, 255})) << "PDFium draws what comes before the damage";
  const Rgba red{220, 0, 0, 255};
  const Rect cover{{300, 100}, {400, 160}};
  auto out =
      flatten(test::open_fixture(page), {make(Element::Cover{cover}), make(Element::Ink{{{300, 300}, {500, 300}}, red, 8})});
  ASSERT_TRUE(out) << out.error();
  const RgbaImage after = render(*out);
  EXPECT_TRUE(near(after.pixel(350, 130), {255, 255, 255, 255})) << describe(after.pixel(350, 130));
  EXPECT_TRUE(near(after.pixel(400, 300), red)) << describe(after.pixel(400, 300));
  EXPECT_EQ(pixels_differing(before, after, {cover, {{290, 290}, {510, 310}}}, false), 0);
}

// ---- Saving through the hooks ----

struct HookLog {
  // Hook calls in the order they happen, with their arguments. Tests clear this between saves,
  // because one log serves them all.
  std::vector<std::string> calls;
  std::string suggested;
  std::optional<std::filesystem::path> folder;
  // Filled by the dialog hook as well as by the write hook, whichever received the document last.
  Bytes written;
  // Empty stands for a cancelled dialog.
  std::optional<SavedPath> dialog_answer;
  // Default-constructed, this is a success, so writing works until a test stores an error.
  std::expected<void, std::string> write_answer;
};

// The hooks keep a reference to the log, so it must outlive them. Answers are read when a hook
// runs, which lets a test change them between saves.
SaveHooks hooks_for(HookLog& log) {
  SaveHooks hooks;
  hooks.save_as_dialog = [&log](std::string name, std::optional<std::filesystem::path> folder, Bytes bytes) {
    log.calls.push_back("dialog");
    log.suggested = std::move(name);
    log.folder = std::move(folder);
    log.written = std::move(bytes);
    return log.dialog_answer;
  };
  hooks.write_file_atomic = [&log](const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    log.calls.push_back("write " + target.string());
    log.written.assign(bytes.begin(), bytes.end());
    return log.write_answer;
  };
  hooks.finish_save = [&log](const std::string& path, const std::string& name) {
    log.calls.push_back("finish " + path + " | " + name);
  };
  return hooks;
}

TEST_F(WriteElementsTest, SaveChoosesTheTargetAndReportsFailures) {
  DocumentState state;
  HookLog log;
  const SaveRequest in_place{.save_as = false, .text_scale = 1, .arial_loaded = true, .stem = "Bericht",
                             .start_folder = std::filesystem::path("/home/anna")};
  // Without a document the save reports false before reaching any hook.
  EXPECT_FALSE(save_marked_document(state, in_place, *layouter, hooks_for(log)));  // no document
  EXPECT_TRUE(log.calls.empty());

  state.document = test::open_fixture(test::text_pdf({"Hello"}));
  state.elements = {make(Element::Cover{{{60, 60}, {200, 90}}})};
  const SharedBytes before = state.document->bytes;

  // without a path: the dialog, proposing the stem with ".pdf" in the folder
  log.dialog_answer = SavedPath{"/home/anna/Bericht.pdf", "Bericht.pdf"};
  EXPECT_TRUE(save_marked_document(state, in_place, *layouter, hooks_for(log)));
  // No "write" entry: the dialog hook receives the bytes itself, so a save through the dialog
  // doesn't go through write_file_atomic.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"dialog", "finish /home/anna/Bericht.pdf | Bericht.pdf"}));
  EXPECT_EQ(log.suggested, "Bericht.pdf");
  EXPECT_EQ(log.folder, std::filesystem::path("/home/anna"));
  EXPECT_EQ(object_matrices(log.written, FPDF_PAGEOBJ_PATH).size(), 1u);  // the cover drawn in
  EXPECT_EQ(state.document->bytes, before);  // the marks stay marks
  EXPECT_EQ(state.elements.size(), 1u);

  log.calls.clear();
  log.dialog_answer.reset();  // cancelled
  // Cancelling returns false and must not reach finish_save, or the document would count as saved.
  EXPECT_FALSE(save_marked_document(state, in_place, *layouter, hooks_for(log)));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"dialog"}));

  // with a path: written over it, unless save-as
  state.document->path = std::filesystem::path("/tmp/Bericht.pdf");
  log.calls.clear();
  EXPECT_TRUE(save_marked_document(state, in_place, *layouter, hooks_for(log)));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"write /tmp/Bericht.pdf", "finish /tmp/Bericht.pdf | Bericht.pdf"}));

  log.calls.clear();
  log.write_answer = std::unexpected(std::string("/tmp/Bericht.pdf: disk full"));
  EXPECT_FALSE(save_marked_document(state, in_place, *layouter, hooks_for(log)));
  // The hook's message is passed on unchanged, and finish_save isn't called after a failed write.
  EXPECT_EQ(state.error, "/tmp/Bericht.pdf: disk full");
  EXPECT_EQ(log.calls, (std::vector<std::string>{"write /tmp/Bericht.pdf"}));

  log.calls.clear();
  SaveRequest save_as = in_place;
  save_as.save_as = true;
  // The document has a path, yet save_as leads to the dialog. The answer is still empty from the
  // cancelled case above, hence false.
  EXPECT_FALSE(save_marked_document(state, save_as, *layouter, hooks_for(log)));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"dialog"}));

  // marks that cannot be written: nothing is written
  const Lang lang = ui_language();
  set_ui_language(Lang::En);
  state.document = test::open_fixture(test::protected_pdf(), test::PROTECTED_PASSWORD);
  // Replaces the stored password after opening, so reopening the bytes to draw the marks fails.
  state.document->password = "falsch";
  log.calls.clear();
  // Clears the earlier "disk full" message, so that the check below sees only the new error.
  state.error.reset();
  EXPECT_FALSE(save_marked_document(state, in_place, *layouter, hooks_for(log)));
  // This document has no path, so a save would normally ask for one. The empty log shows that the
  // marks are drawn before the dialog is opened.
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(state.error, "Saving failed:\nPassword required");
  set_ui_language(lang);
}

}  // namespace
}  // namespace qv
