// Editing lines of existing text on real PDFium documents: the replacement object, the font it
// gets, deleting a line, stale object lists, and the open edit on a document state.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fixtures/font_checks.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_state.hpp"
#include "pdf/font_objects.hpp"
#include "pdf/fonts.hpp"
#include "pdf/page_content_edit.hpp"
#include "pdf/page_render.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/text_edit.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {
namespace {

using namespace pdfium;
using test::PageSpec;
using test::TextRun;

using TextEditTest = test::PdfiumTest;

// Takes the runs by value so that the call sites can pass braced lists, and moves them into the
// page. Positions in the runs are PDF points counted from the bottom of the page, whereas the line
// rectangles read back later are in view space, where y grows downwards.
Document one_page(std::vector<TextRun> texts, int rotate = 0) {
  PageSpec page{.rotate = rotate};
  page.texts = std::move(texts);
  return test::open_fixture(test::build_pdf({page}));
}

// Lines with equal text share one entry and the later one wins, so a test that compares size()
// with a number of lines has to give its lines distinct texts.
std::map<std::string, TextLine> lines_by_text(const Document& doc, std::uint64_t page = 0) {
  std::map<std::string, TextLine> out;
  // The key is copied out of line.text before the assignment moves the line away, since std::move
  // itself moves nothing yet.
  for (TextLine& line : extract_text_lines(doc, page)) out[line.text] = std::move(line);
  return out;
}

// What the text objects of page 0 are made of, keyed by their text.
struct ObjectLook {
  std::string font;  // the base font name
  // The PDF text render mode: 0 fills the glyphs, 1 strokes their outlines, 7 adds them to the
  // clipping path.
  int render_mode = 0;
  FS_MATRIX matrix{};
  float size = 0;
  unsigned int r = 0, g = 0, b = 0, a = 0;
};

// Walks the top-level objects of the page, so text inside a form object would not show up. As with
// the lines, objects with equal text share one entry, and the last one drawn wins.
std::map<std::string, ObjectLook> text_objects(const Document& doc) {
  std::map<std::string, ObjectLook> out;
  ScopedPage page = load_page(doc.pdf.get(), 0);
  // Declared after the page and therefore destroyed before it, the order PDFium needs because a
  // text page refers to its page.
  ScopedTextPage text_page = load_text_page(page.get());
  for (int i = 0; i < FPDFPage_CountObjects(page.get()); ++i) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), i);
    if (FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT) continue;
    // The first call only asks for the length, which PDFium gives in bytes of UTF-16 with the
    // closing NUL included: "Test" yields 10 bytes, hence 5 units here. The loop below strips the
    // NUL, without which the map keys would never equal a plain literal.
    std::u16string text(FPDFTextObj_GetText(object, text_page.get(), nullptr, 0) / 2, u'\0');
    // The buffer length is passed in bytes too, so the unit count is doubled again.
    FPDFTextObj_GetText(object, text_page.get(), text.data(), static_cast<unsigned long>(text.size() * 2));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    ObjectLook look;
    look.font = text_object_font_name(text_page.get(), object);
    look.render_mode = FPDFTextObj_GetTextRenderMode(object);
    FPDFPageObj_GetMatrix(object, &look.matrix);
    FPDFTextObj_GetFontSize(object, &look.size);
    FPDFPageObj_GetFillColor(object, &look.r, &look.g, &look.b, &look.a);
    // Text objects without characters end up under the empty key, so they still add to size() and
    // a test that counts objects would notice one left behind.
    out[utf8_from_utf16(text)] = look;
  }
  return out;
}

// pdffonts' row for each font of the file: the font name (subset tag removed) -> "type emb sub".
std::map<std::string, std::string> pdffonts(const Bytes& pdf) {
  test::TempDir dir;
  const test::CommandResult result = test::run_command({"pdffonts", dir.write("f.pdf", pdf).string()});
  // A failed run does not end the helper: without the dashed line in the output both searches
  // below give npos, the loop is skipped and the map comes back empty.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::map<std::string, std::string> out;
  // The end of the dashed line under the column titles. From here on start rests on the newline
  // before the next row.
  std::size_t start = result.out.find('\n', result.out.find("----"));
  // Only rows closed by a newline are taken; the text between two newlines, both excluded, is one
  // row.
  for (std::size_t end; start != std::string::npos && (end = result.out.find('\n', start + 1)) != std::string::npos;
       start = end) {
    const std::string row = result.out.substr(start + 1, end - start - 1);
    std::string name = row.substr(0, row.find(' '));
    // A subset tag is six letters and a plus sign: "ABCDEF+LiberationSans" has the plus at index
    // 6, and the name proper starts at index 7. Subsets of one font thereby fall under the same
    // key.
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    const bool cid = row.find("CID TrueType") != std::string::npos;
    // Columns: name, type, encoding, emb, sub, uni, object, ID; emb is the fifth from the end.
    std::vector<std::string> words;
    // Splits at spaces. In a run of spaces q equals p, so nothing is pushed and p moves on by one.
    // The columns are then counted from the end because a type such as "CID TrueType" is two words
    // and would shift a count from the front.
    for (std::size_t p = 0; p < row.size();) {
      const std::size_t q = row.find_first_of(' ', p);
      if (q != p) words.push_back(row.substr(p, q == std::string::npos ? q : q - p));
      p = q == std::string::npos ? row.size() : q + 1;
    }
    // A row ending in "yes yes yes 12 0" has emb at size - 5 and sub at size - 4, giving "cid yes
    // yes" for a CID TrueType font. A row with too few words gives "?" and fails the comparison
    // instead of reading outside the vector.
    out[name] = std::string(cid ? "cid " : "simple ") + (words.size() >= 5 ? words[words.size() - 5] : "?") + " " +
                (words.size() >= 4 ? words[words.size() - 4] : "?");
  }
  return out;
}

// Working on bytes is fine for UTF-8, where 0x20 never occurs inside a longer character.
std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

TEST_F(TextEditTest, EditedLineReadsBackAsOneLineWithTheNewText) {
  // Three objects on one baseline form one line.
  Document doc = one_page({
      {.text = "Ein", .x = 72, .y = 700},
      {.text = "kleiner", .x = 95, .y = 700},
      {.text = "Test", .x = 140, .y = 700},
      {.text = "Stays as it is", .x = 72, .y = 650},
  });
  auto before = lines_by_text(doc);
  ASSERT_TRUE(before.contains("Ein kleiner Test"));
  // The line carries the page indices of all three objects. Handing over the whole list is what
  // makes the edit take out every part of the line, not just its first word.
  ASSERT_EQ(before["Ein kleiner Test"].objects.size(), 3u);

  // The two spaces at the end are dropped by the edit, so the line is looked up below without
  // them.
  ASSERT_TRUE(apply_text_edit(doc, 0, before["Ein kleiner Test"].objects, "Grüße aus Köln  "));

  const auto after = lines_by_text(doc);
  ASSERT_EQ(after.size(), 2u);
  ASSERT_TRUE(after.contains("Grüße aus Köln"));
  EXPECT_EQ(after.at("Grüße aus Köln").objects.size(), 1u);
  EXPECT_TRUE(after.contains("Stays as it is"));
  // The new text starts where the old line did.
  EXPECT_NEAR(after.at("Grüße aus Köln").rect.min.x, before["Ein kleiner Test"].rect.min.x, 1.0);
  // In view space max.y is the lower edge of the line.
  EXPECT_NEAR(after.at("Grüße aus Köln").rect.max.y, before["Ein kleiner Test"].rect.max.y, 1.5);

  // An independent reader agrees, from the committed bytes.
  const std::string text = test::pdftotext(*doc.bytes);
  EXPECT_NE(text.find("Grüße aus Köln"), std::string::npos) << text;
  EXPECT_EQ(text.find("kleiner"), std::string::npos) << text;
  EXPECT_NE(text.find("Stays as it is"), std::string::npos) << text;
}

TEST_F(TextEditTest, FontFollowsTheTextAndTheLineStyle) {
  ASSERT_TRUE(arial_font_bytes(false) && arial_font_bytes(true)) << "Liberation Sans is not installed";
  struct Case {
    const char* line;  // in mixed_fonts_pdf
    const char* text;
    const char* font;  // the base font of the new object; empty: the embedded Arial stand-in
    bool bold;         // for the embedded font: its bold weight
  };
  // The pairs differ in whether the text fits Windows-1252: ü, ß, –, €, „, “, Œ and ™ are in it,
  // while Ł, ź and → are not, and one such character moves the whole text to the embedded font.
  const std::vector<Case> cases = {
      {"Helvetica line", "Grüße aus Köln – 5 € für Straße", "Helvetica", false},
      {"Helvetica line", "Łódź", "", false},
      {"Times italic line", "Änderung „zitiert“", "Times-Italic", false},
      {"Times italic line", "A → B", "", false},
      {"Courier bold line", "Œuvre ™", "Courier-Bold", false},
      {"Courier bold line", "Zloty Ł", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " -> " + c.text);
    // Opened anew for each case, so that pdffonts sees the fonts of one edit and no leftovers of
    // the case before.
    Document doc = test::open_fixture(test::mixed_fonts_pdf());
    auto lines = lines_by_text(doc);
    ASSERT_TRUE(lines.contains(c.line));
    ASSERT_TRUE(apply_text_edit(doc, 0, lines[c.line].objects, c.text));

    const auto objects = text_objects(doc);
    ASSERT_TRUE(objects.contains(c.text));
    const std::string& font = objects.at(c.text).font;
    const auto fonts = pdffonts(*doc.bytes);
    if (*c.font) {
      EXPECT_EQ(font, c.font);
      // A simple font, neither embedded nor a subset: the file only names Helvetica, Times or
      // Courier and leaves the glyphs to the reader.
      EXPECT_EQ(fonts.at(c.font), "simple no no");
    } else {
      const std::string stand_in = c.bold ? "LiberationSans-Bold" : "LiberationSans";
      // A subset, named with its tag.
      EXPECT_TRUE(std::regex_match(font, std::regex("[A-Z]{6}\\+" + stand_in))) << font;
      ASSERT_TRUE(fonts.contains(stand_in));
      EXPECT_EQ(fonts.at(stand_in), "cid yes yes");
    }
    // pdftotext infers spaces from glyph gaps and drops some around the arrow: compare without.
    EXPECT_NE(without_spaces(test::pdftotext(*doc.bytes)).find(without_spaces(c.text)), std::string::npos);
  }
}

// The PDF states a width for each glyph besides the one in the font program. If the two differed,
// readers would place the following characters wrongly although each glyph looks right, so they
// are compared glyph by glyph.
TEST_F(TextEditTest, EmbeddedReplacementGivesEveryGlyphItsOwnWidth) {
  // Text beyond Windows-1252 embeds the Arial stand-in, cut to the text's glyphs.
  for (const char* text : {"Müller Łódź", "Ärger →", "café ł", "Grüße € ﬁnal Łódź→"}) {
    SCOPED_TRACE(text);
    Document doc = test::open_fixture(test::mixed_fonts_pdf());
    // The map returned by lines_by_text is a temporary, but it lives until the end of the whole
    // expression, so the object list stays valid during the edit.
    ASSERT_TRUE(apply_text_edit(doc, 0, lines_by_text(doc).at("Helvetica line").objects, text));
    const auto fonts = test::embedded_cid_fonts(*doc.bytes, text);
    ASSERT_EQ(fonts.size(), 1u);
    for (const test::CidGlyph& glyph : fonts[0].glyphs) {
      // Glyph 0 is the font's placeholder for a missing character, so reaching it would mean that
      // the subset lost a character of the text.
      EXPECT_NE(glyph.glyph, 0u) << static_cast<std::uint32_t>(glyph.character);
      EXPECT_NEAR(glyph.pdf_width, glyph.program_width, 0.5) << static_cast<std::uint32_t>(glyph.character);
    }
    EXPECT_NE(test::pdftotext(*doc.bytes).find(text), std::string::npos) << test::pdftotext(*doc.bytes);
  }
}

// With size 2 and scale 9 the font size alone does not tell how large the text appears. Size and
// matrix are therefore compared separately, since a replacement that folded one into the other
// could look the same and still differ as an object.
TEST_F(TextEditTest, ReplacementKeepsMatrixSizeColourAndRenderMode) {
  Document doc = one_page({
      {.text = "Outlined", .x = 100, .y = 600, .size = 2, .scale = 9, .angle_degrees = 30, .color = {10, 120, 200},
       .render_mode = 1},
  });
  const auto old_look = text_objects(doc).at("Outlined");
  // Makes sure that the old object really is outlined; otherwise an unchanged mode after the edit
  // would prove nothing.
  ASSERT_EQ(old_look.render_mode, 1);
  ASSERT_TRUE(apply_text_edit(doc, 0, extract_text_lines(doc, 0).at(0).objects, "Still outlined"));

  const auto objects = text_objects(doc);
  ASSERT_EQ(objects.size(), 1u);
  const ObjectLook& look = objects.at("Still outlined");
  EXPECT_EQ(look.render_mode, 1);
  EXPECT_FLOAT_EQ(look.size, old_look.size);
  for (auto [now, was] : {std::pair{look.matrix.a, old_look.matrix.a}, {look.matrix.b, old_look.matrix.b},
                          {look.matrix.c, old_look.matrix.c}, {look.matrix.d, old_look.matrix.d},
                          {look.matrix.e, old_look.matrix.e}, {look.matrix.f, old_look.matrix.f}})
    EXPECT_NEAR(now, was, 1e-3);
  // The run gives only red, green and blue, so 255 is the alpha of an opaque fill.
  EXPECT_EQ(std::vector<unsigned>({look.r, look.g, look.b, look.a}), std::vector<unsigned>({10, 120, 200, 255}));
}

TEST_F(TextEditTest, RotatedPageLineStaysInPlace) {
  Document doc = test::open_fixture(test::rotated_pdf());
  const TextLine before = extract_text_lines(doc, 0).at(0);
  ASSERT_TRUE(apply_text_edit(doc, 0, before.objects, "Rotated too"));
  const auto after = extract_text_lines(doc, 0);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].text, "Rotated too");
  // The text still runs down the displayed page: its box is taller than wide and starts where
  // the old one did.
  EXPECT_GT(after[0].rect.height(), after[0].rect.width());
  EXPECT_NEAR(after[0].rect.min.x, before.rect.min.x, 1.0);
  EXPECT_NEAR(after[0].rect.min.y, before.rect.min.y, 1.0);
}

TEST_F(TextEditTest, BlankTextDeletesTheLine) {
  Document doc = test::open_fixture(test::mixed_fonts_pdf());
  auto lines = lines_by_text(doc);
  // Text that is blank once its spaces and tabs are ignored means deletion: the old object goes
  // and no new one takes its place, so both the lines and the text objects drop from three to two.
  ASSERT_TRUE(apply_text_edit(doc, 0, lines["Times italic line"].objects, " \t "));
  const auto after = lines_by_text(doc);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_FALSE(after.contains("Times italic line"));
  EXPECT_EQ(text_objects(doc).size(), 2u);
  EXPECT_EQ(test::pdftotext(*doc.bytes).find("Times"), std::string::npos);
}

TEST_F(TextEditTest, RepeatedEditsDoNotPileUpEmbeddedFonts) {
  Document doc = one_page({{.text = "Plain line", .x = 72, .y = 700}});
  std::vector<std::size_t> sizes;
  for (const char* text : {"Łódź 1", "Łódź 2", "Łódź 3"}) {
    // Read again in every round, because object indices describe the page as it is now and the
    // previous edit has replaced the object.
    auto lines = extract_text_lines(doc, 0);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(apply_text_edit(doc, 0, lines[0].objects, text));
    sizes.push_back(doc.bytes->size());
  }
  // Each edit embeds the whole font again; only the one the page uses may stay in the file.
  EXPECT_LT(sizes[2], sizes[0] + sizes[0] / 4) << sizes[0] << " " << sizes[1] << " " << sizes[2];
  // The map has one entry per font name without its tag, so this shows that no other font remains;
  // the size bound above is what speaks against several copies of the same one.
  EXPECT_EQ(pdffonts(*doc.bytes).size(), 1u);
  EXPECT_NE(test::pdftotext(*doc.bytes).find("Łódź 3"), std::string::npos);
}

TEST_F(TextEditTest, PagesSharingResourcesKeepTheirFonts) {
  // Two pages whose /Resources is one shared object: pruning the edited page's resources must
  // not take the other page's font away.
  PageSpec first, second;
  first.texts = {{.text = "First page", .x = 72, .y = 700}};
  second.texts = {{.text = "Second page", .x = 72, .y = 700}};
  const Bytes built = test::build_pdf({first, second});
  QPDF pdf;
  // qpdf reads from this memory without copying it, so the built bytes have to outlive the QPDF
  // object.
  pdf.processMemoryFile("shared", reinterpret_cast<const char*>(built.data()), built.size());
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  // An indirect object is stored once and referred to by number, so after the two replacements
  // both pages point at the same dictionary instead of holding equal copies.
  QPDFObjectHandle shared = pdf.makeIndirectObject(pages[1].getKey("/Resources").shallowCopy());
  pages[0].replaceKey("/Resources", shared);
  pages[1].replaceKey("/Resources", shared);
  QPDFWriter writer(pdf);
  // The output target has to be chosen before write(), and the buffer can be fetched only after
  // it.
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  Document doc = test::open_fixture(Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()));

  auto lines = extract_text_lines(doc, 0);
  ASSERT_EQ(lines.size(), 1u);
  // Text beyond Windows-1252 needs a new embedded font, so the edit has to both add to and prune
  // the resources the two pages share.
  ASSERT_TRUE(apply_text_edit(doc, 0, lines[0].objects, "Łódź"));

  QPDF reread;
  reread.processMemoryFile("edited", reinterpret_cast<const char*>(doc.bytes->data()), doc.bytes->size());
  QPDFObjectHandle second_page = reread.getAllPages()[1];
  QPDFObjectHandle fonts = second_page.getKey("/Resources").getKey("/Font");
  ASSERT_TRUE(fonts.isDictionary());
  // Taken from the QPDF object that built the file. The edit worked on the document opened from
  // its output, so these are still the font names from before.
  const std::set<std::string> before = shared.getKey("/Font").getKeys();
  // With no names the loop below would check nothing and pass.
  ASSERT_FALSE(before.empty());
  for (const std::string& name : before) EXPECT_TRUE(fonts.hasKey(name)) << name;
  const std::string text = test::pdftotext(*doc.bytes);
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;
  EXPECT_NE(text.find("Łódź"), std::string::npos) << text;
}

TEST_F(TextEditTest, StaleObjectListsChangeNothing) {
  // Objects: 0 text, 1 text, 2 filled rectangle (drawn after the texts).
  PageSpec page;
  page.texts = {{.text = "First", .y = 700}, {.text = "Second", .y = 650}};
  page.rects = {{.x = 300, .y = 300}};
  Document doc = test::open_fixture(test::build_pdf({page}));
  const SharedBytes bytes = doc.bytes;

  struct Case {
    std::vector<std::size_t> objects;
    std::string error;
  };
  // The message depends on where the bad index stands. As the first index, a rectangle (2) or a
  // missing object (9) has an error of its own; after a first index that is a text object, both a
  // rectangle and a missing object (7) count as a list gone stale.
  const std::vector<Case> cases = {
      {{0, 2}, "The text has changed."},
      {{1, 7}, "The text has changed."},
      {{2, 0}, "kein Textobjekt"},
      {{9}, engine_call_failed("FPDFPage_GetObject")},
  };
  for (const Case& c : cases) {
    const auto result = apply_text_edit(doc, 0, c.objects, "New");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // A refused edit leaves the document with the bytes it had, even when the first index of the
    // list was good.
    EXPECT_EQ(doc.bytes, bytes);
  }
  EXPECT_EQ(lines_by_text(doc).size(), 2u);
  // The document has a single page, so page index 5 is out of range.
  EXPECT_FALSE(apply_text_edit(doc, 5, {0}, "New"));  // no such page
}

// ---- The rest of the page stays as it was ----

RgbaImage render_at_2x(const Document& doc) {
  // 144 dpi is two pixels per point, as a point is 1/72 inch; pixels_changed_outside divides by
  // the same 2.
  auto bitmap = render_page_dpi(doc, 0, 144);
  // An exception, because the fatal assertions of GoogleTest work only in functions that return
  // void.
  if (!bitmap) throw std::runtime_error("render failed");
  return std::move(*bitmap);
}

// Pixels (at 2 per point) that differ between the two renderings outside `changed` (view space).
int pixels_changed_outside(const RgbaImage& before, const RgbaImage& after, Rect changed) {
  // Different sizes give -1, which fails a comparison with 0 and keeps the loops from reading
  // outside the second image.
  if (before.width != after.width || before.height != after.height) return -1;
  int count = 0;
  for (std::uint32_t y = 0; y < before.height; ++y)
    for (std::uint32_t x = 0; x < before.width; ++x)
      if (!changed.contains({(x + 0.5f) / 2, (y + 0.5f) / 2}) && before.pixel(x, y) != after.pixel(x, y)) ++count;
  return count;
}

// Widens the rectangle by the given number of points on each side, as antialiased edges reach a
// little past the text box.
Rect grown(Rect r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

TEST_F(TextEditTest, EditingOneLineLeavesTheRestOfThePageAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> streams;
    const char* line;  // the line edited
    const char* text;  // what it becomes
    std::vector<const char*> kept;  // what pdftotext still reads elsewhere on the page
  };
  // The streams are written by hand to hold state that a careless rewrite would lose. In the first
  // case [(As)-333(in)] contains no space character: the gap is 333 / 1000 × 12 = 4 points of
  // kerning. The streams of a page are read as one, so a font, a cm or even an operand from the
  // first still counts in the second. In the case of the stray Q, the 2 0 0 2 0 0 cm stays in
  // effect, so size 6 at (36, 360) shows as size 12 at (72, 720).
  const std::vector<Case> cases = {
      {"word spaces made by TJ kerning",
       {"BT /F1 12 Tf 72 760 Td (Title line) Tj ET\n"
        "BT /F1 12 Tf 72 730 Td [(As)-333(in)-333(the)-333(last)-333(release)] TJ 0 -24 Td [(Word)-250(spaced)] TJ ET"},
       "Title line", "Grüße Ærger", {"As in the last release", "Word spaced"}},
      {"text split over two streams: the font chosen in the first",
       {"/F1 12 Tf BT 72 760 Td (Line one) Tj 0 -24 Td (Line two)", "Tj ET BT 72 712 Td (Line three) Tj ET"},
       "Line one", "First line", {"Line two", "Line three"}},
      {"text split over two streams: operands in one, the operator in the next",
       {"/F1 12 Tf BT 72 760 Td (Line one) Tj 0 -24 Td (Line two)", "Tj ET BT 72 712 Td (Line three) Tj ET"},
       "Line two", "Second line", {"Line one", "Line three"}},
      {"a flipped cm left in effect",
       {"1 0 0 -1 0 842 cm BT /F1 12 Tf 1 0 0 -1 72 80 Tm (Flipped one) Tj ET "
        "BT /F1 12 Tf 1 0 0 -1 72 110 Tm (Flipped two) Tj ET 0 0 1 rg 72 200 100 20 re f",
        "BT /F1 12 Tf 1 0 0 -1 72 140 Tm (Next stream) Tj ET"},
       "Flipped one", "Łódź upright", {"Flipped two", "Next stream"}},
      {"a q never closed",
       {"q 1 0 0 1 10 -10 cm 0.5 g BT /F1 12 Tf 3 Tc 72 760 Td (Shifted one) Tj ET BT /F1 12 Tf 72 730 Td (Shifted two) Tj ET"},
       "Shifted one", "Plain", {"Shifted two"}},
      // (poppler reads no text from this page: a Q without its q stops it)
      {"a Q without its q",
       {"Q BT /F1 12 Tf 72 760 Td (After Q) Tj ET 2 0 0 2 0 0 cm Q BT /F1 6 Tf 36 360 Td (Scaled) Tj ET"},
       "After Q", "Before", {}},
      {"' and \" move to the next line and set the spacing",
       {"BT /F1 12 Tf 16 TL 72 760 Td (One) Tj (Two) ' 3 1 (Three) \" (Four) ' ET"},
       "Three", "3", {"One", "Two", "Four"}},
      {"text shown after the line without being placed anew, in another size and scaling",
       {"BT /F1 12 Tf 72 760 Td 80 Tz [(Base)-200(line)] TJ /F1 9 Tf 10 Ts (up) Tj ET"}, "Base line", "New", {"up"}},
      {"a Type3 font whose glyphs a flipped text matrix turns upright",
       {"BT /T3 12 Tf 1 0 0 -1 72 760 Tm (AAA) Tj ET BT /F1 12 Tf 72 730 Td (Below) Tj ET"}, "AAA", "Upright", {"Below"}},
      {"an inline image whose data looks like operators, and an image object",
       {"BT /F1 12 Tf 72 760 Td (Above) Tj ET q 40 0 0 40 300 600 cm BI /W 2 /H 2 /CS /G /BPC 8 ID ]Tj( EI Q "
        "q 40 0 0 40 360 600 cm /Im1 Do Q BT /F1 12 Tf 72 560 Td (Below) Tj ET"},
       "Below", "Under", {"Above"}},
  };
  // Each case in a function of its own, so that a failed assertion ends only that case.
  auto check = [&](const Case& c) {
    Document doc = test::open_fixture(test::raw_content_pdf(c.streams));
    auto before = lines_by_text(doc);
    ASSERT_TRUE(before.contains(c.line));
    // Pixels and text are captured now because the edit changes the document in place.
    const RgbaImage pixels_before = render_at_2x(doc);
    const std::string text_before = test::pdftotext(*doc.bytes);

    ASSERT_TRUE(apply_text_edit(doc, 0, before.at(c.line).objects, c.text));

    auto after = lines_by_text(doc);
    ASSERT_TRUE(after.contains(c.text));
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [text, line] : before) {
      if (text == c.line) continue;
      ASSERT_TRUE(after.contains(text)) << text;
      // Compared exactly, not within a tolerance: the other lines must not move at all.
      EXPECT_EQ(after.at(text).rect, line.rect) << text;
    }
    // The new text starts where the old line did.
    EXPECT_NEAR(after.at(c.text).rect.min.x, before.at(c.line).rect.min.x, 1.0);
    // Looser than the left edge, since letters with other heights and descenders shift the middle
    // of the box.
    EXPECT_NEAR(after.at(c.text).rect.center().y, before.at(c.line).rect.center().y, 2.0);
    // Old and new text together, as a shorter replacement uncovers pixels of the old line and a
    // longer one covers new ones. The margin of 2 points is 4 pixels in the rendering.
    const Rect changed = grown(before.at(c.line).rect.united(after.at(c.text).rect), 2);
    EXPECT_EQ(pixels_changed_outside(pixels_before, render_at_2x(doc), changed), 0);

    const std::string text_after = test::pdftotext(*doc.bytes);
    // Where pdftotext read nothing before the edit, it cannot be expected to read the new text
    // either.
    if (!text_before.empty()) {
      EXPECT_NE(text_after.find(c.text), std::string::npos) << text_after;
    }
    EXPECT_EQ(text_after.find(c.line), std::string::npos) << text_after;
    for (const char* kept : c.kept) {
      // Shows that the text was readable before the edit, so that a miss afterwards can be put
      // down to the edit.
      ASSERT_NE(text_before.find(kept), std::string::npos) << kept << " in: " << text_before;
      EXPECT_NE(text_after.find(kept), std::string::npos) << kept << " in: " << text_after;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
}

TEST_F(TextEditTest, AProtectedDocumentStaysProtectedWithItsPassword) {
  Document doc = test::open_fixture(test::protected_pdf(), std::string(test::PROTECTED_PASSWORD));
  auto lines = lines_by_text(doc);
  ASSERT_TRUE(lines.contains(test::PROTECTED_TEXT));
  ASSERT_TRUE(apply_text_edit(doc, 0, lines.at(test::PROTECTED_TEXT).objects, "Łódź secret"));
  EXPECT_TRUE(doc.encrypted);
  // Opening without a password has to fail, which shows that the written bytes are still encrypted
  // and not merely flagged so in memory.
  EXPECT_FALSE(load_pdf_bytes(doc.bytes, std::nullopt));
  Document reopened = test::open_fixture(*doc.bytes, std::string(test::PROTECTED_PASSWORD));
  EXPECT_TRUE(lines_by_text(reopened).contains("Łódź secret"));
}

TEST_F(TextEditTest, ALineThatCannotBeTakenOutAloneIsRefused) {
  struct Case {
    const char* what;
    std::string content;
    const char* line;
  };
  // Render mode 7 turns the text into a clipping path, so the blue rectangle after it, as large as
  // the page, shows only inside the letters. Taking the text out alone would let it cover the
  // whole page.
  const std::vector<Case> cases = {
      {"text that clips what follows", "BT /F1 12 Tf 7 Tr 72 760 Td (Clip) Tj ET 0 0 1 rg 0 0 595 842 re f", "Clip"},
      // qpdf finds no token in <4Fzz>, which PDFium reads as a hex string: the two readings of
      // what follows need not agree.
      {"content read otherwise than PDFium reads it",
       "BT /F1 12 Tf 72 760 Td (Kept) Tj ET BT /F1 12 Tf 72 730 Td <4Fzz> Tj ET", "Kept"},
      // PDFium reads text whose font a graphics state chose; the content reading here does not,
      // so the objects do not match.
      {"objects counted otherwise than PDFium does",
       "/GSF gs BT 72 760 Td (By state) Tj ET BT /F1 12 Tf 72 730 Td (Plain) Tj ET", "Plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = test::open_fixture(test::raw_content_pdf({c.content}));
    const SharedBytes bytes = doc.bytes;
    auto lines = lines_by_text(doc);
    // PDFium does find the line in each case, so the refusal below comes from the edit and not
    // from a missing line.
    ASSERT_TRUE(lines.contains(c.line));
    const auto result = apply_text_edit(doc, 0, lines.at(c.line).objects, "Changed");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), content_edit_refused_text());
    EXPECT_EQ(doc.bytes, bytes);
  }
}

// ---- The open edit on a document state ----

class TextEditSessionTest : public test::PdfiumTest {
 protected:
  // The document has to be open before its lines are read. The lines are those of the untouched
  // document and are not refreshed after an edit.
  void SetUp() override {
    test::PdfiumTest::SetUp();
    state.document = test::open_fixture(test::mixed_fonts_pdf());
    lines = lines_by_text(*state.document);
  }
  // The last argument tells whether the page has any text lines; it decides between the two hints
  // when no line was hit. A name that is not in the map throws.
  void begin(const char* line) { begin_text_edit(state, 0, lines.at(line), true); }
  DocumentState state;
  std::map<std::string, TextLine> lines;
};

TEST_F(TextEditSessionTest, BeginReplacesTheOpenEditOrExplains) {
  state.status = "old";
  begin("Helvetica line");
  ASSERT_TRUE(state.text_edit);
  EXPECT_EQ(state.text_edit->edited, "Helvetica line");
  EXPECT_TRUE(state.text_edit->focus_pending);
  EXPECT_TRUE(state.status.empty());
  state.text_edit->edited = "typed";
  begin("Courier bold line");  // the typed edit is dropped, not applied
  EXPECT_EQ(state.text_edit->line.text, "Courier bold line");
  EXPECT_TRUE(state.undo.empty());

  // Without a line under the tap the open edit stays as it is and only the status changes.
  begin_text_edit(state, 0, std::nullopt, true);
  EXPECT_EQ(state.text_edit->line.text, "Courier bold line");
  EXPECT_EQ(state.status, "No text here – tap one of the outlined lines.");
  begin_text_edit(state, 0, std::nullopt, false);
  EXPECT_EQ(state.status, "There is no editable text on this page (e.g. a scanned page).");
}

TEST_F(TextEditSessionTest, UnchangedOrCancelledEditsRunNoCommand) {
  const SharedBytes bytes = state.document->bytes;
  // Three ways to end without a change: the same text, the same text but for trailing blanks and a
  // line break, and a different text that is cancelled. The first two are applied and still must
  // not create an undo step.
  for (auto [edited, apply] : {std::pair{"Helvetica line", true}, {"Helvetica line  \n", true}, {"Other", false}}) {
    begin("Helvetica line");
    state.text_edit->edited = edited;
    finish_text_edit_session(state, apply);
    EXPECT_FALSE(state.text_edit);
    EXPECT_TRUE(state.undo.empty()) << edited;
    EXPECT_FALSE(state.modified);
    EXPECT_EQ(state.document->bytes, bytes);
  }
  finish_text_edit_session(state, true);  // no open edit: nothing
  EXPECT_TRUE(state.undo.empty());
}

TEST_F(TextEditSessionTest, ChangedEditIsOneUndoableCommand) {
  const SharedBytes bytes = state.document->bytes;
  begin("Helvetica line");
  // The trailing space is trimmed, but the rest differs from the old line, so this counts as a
  // change.
  state.text_edit->edited = "Edited line ";
  finish_text_edit_session(state, true);
  EXPECT_FALSE(state.text_edit);
  ASSERT_EQ(state.undo.size(), 1u);
  // The undo step keeps the bytes from before the edit.
  EXPECT_EQ(state.undo[0].bytes, bytes);
  EXPECT_TRUE(state.modified);
  EXPECT_FALSE(state.error);
  EXPECT_TRUE(state.status.empty());
  EXPECT_TRUE(lines_by_text(*state.document).contains("Edited line"));
}

TEST_F(TextEditSessionTest, CharactersTheFontLacksAreNamedAndNothingChanges) {
  ASSERT_TRUE(arial_font_bytes(false)) << "Liberation Sans is not installed";
  const SharedBytes bytes = state.document->bytes;
  begin("Helvetica line");
  // The arrow is outside Windows-1252 and calls for the embedded font, which has it. Only the two
  // characters that this font lacks are reported, in the order of the text.
  state.text_edit->edited = "Tokyo 東京 → ok";
  finish_text_edit_session(state, true);
  EXPECT_EQ(state.error, "The font cannot show: “東” (U+6771), “京” (U+4EAC)");
  EXPECT_TRUE(state.undo.empty());
  EXPECT_EQ(state.document->bytes, bytes);
}

TEST_F(TextEditSessionTest, AFailedEditLeavesTheErrorAndNoUndoStep) {
  begin("Helvetica line");
  // Object 0 is a text object but 99 is past the end of the page, so the open edit now carries a
  // stale list.
  state.text_edit->line.objects = {0, 99};
  state.text_edit->edited = "Changed";
  finish_text_edit_session(state, true);
  EXPECT_EQ(state.error, "The text has changed.");
  EXPECT_TRUE(state.undo.empty());
  EXPECT_EQ(lines_by_text(*state.document).size(), 3u);
}

// ---- Characters ----

TEST(TextEditCharacters, WindowsCodePageAndFontCoverage) {
  struct Case {
    const char* text;
    bool winansi;
  };
  // From U+00A0 to U+00FF Windows-1252 agrees with Unicode. Its codes 0x80 to 0x9F hold the
  // characters of the long row instead, such as € at 0x80, so the test cannot be a mere comparison
  // with 0xFF.
  const std::vector<Case> cases = {
      {"", true},
      {"Plain ASCII ~", true},
      {"Grüße aus Köln – 5 € für Straße", true},
      {"\u00A0¡ÿ", true},
      {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", true},
      {"\u0080", false},  // a C1 control, not what Windows-1252 puts there
      {"Łódź", false},
      {"A → B", false},
      {"\U0001F600", false},
      {"\xFF", false},  // invalid UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(is_winansi_text(c.text), c.winansi) << c.text;

}

TEST_F(TextEditTest, CharactersWithoutGlyphFollowTheFont) {
  // The fonts are loaded into this empty document, which is declared before them and so destroyed
  // after them.
  PdfDocument doc = PdfDocument::adopt(FPDF_CreateNewDocument());
  const WritingFont helvetica = load_standard_font(doc.get(), "Helvetica");
  ASSERT_TRUE(helvetica);
  // Each missing character is named once, in order of first appearance, although Ł occurs twice;
  // the tab is not reported.
  EXPECT_EQ(characters_without_glyph("Grüße € Ł\t東 Ł", helvetica), U"Ł東");
  if (arial_font_bytes(false)) {
    // The text goes along because the font is cut down to the glyphs it needs.
    const WritingFont arial = load_embedded_arial(doc.get(), false, "a東 b京東 Łódź");
    ASSERT_TRUE(arial && arial.program);
    // The wide space U+3000 is passed over like the tab above, and 東 comes before 京 because it is
    // met first, in "a東".
    EXPECT_EQ(characters_without_glyph("a東 b京東 \u3000Łódź", arial), U"東京");
  }
}

}  // namespace
}  // namespace qv
