// Which fonts the interface bakes, the glyphs every interface text and icon needs, and text
// marks measured with the baked fonts against the engine's own FreeType measurement.

#include <gtest/gtest.h>

#include "app/ui/widgets.hpp"
#include "pdf/element.hpp"
#include "pdf/freetype_text_layout.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

using test::HidingFontSource;
using test::UiHarness;

// Turns a missing face into a name, so that a table row can expect "(none)" and a failure prints
// readable text.
std::string family_of(const std::optional<FontFile>& file) { return file ? file->family : "(none)"; }

TEST(InterfaceFonts, EachFaceFallsBackWhenItsFamilyIsMissing) {
  struct Case {
    // A plain name hides the whole family, a name with ":bold" only its bold face. In the third
    // case the body text therefore stays Noto Sans while the strong face falls back to DejaVu
    // Sans.
    std::set<std::string> hidden;
    std::string ui, strong, symbols;
    bool icons, arial;
  };
  const Case cases[] = {
      {{}, "Noto Sans", "Noto Sans", "Noto Sans Symbols2", true, true},
      {{"Noto Sans"}, "DejaVu Sans", "DejaVu Sans", "Noto Sans Symbols2", true, true},
      {{"Noto Sans:bold"}, "Noto Sans", "DejaVu Sans", "Noto Sans Symbols2", true, true},
      {{"Noto Sans Symbols2", "Material Icons"}, "Noto Sans", "Noto Sans", "DejaVu Sans", false, true},
      {{"Liberation Sans:bold"}, "Noto Sans", "Noto Sans", "Noto Sans Symbols2", true, false},
      {{"Noto Sans", "DejaVu Sans", "Noto Sans Symbols2", "Liberation Sans"}, "(none)", "(none)", "(none)", true, false},
  };
  for (const Case& c : cases) {
    // Only the search for files is tested, so no harness or baked font is needed.
    const InterfaceFontFiles files = find_interface_fonts(HidingFontSource(c.hidden));
    SCOPED_TRACE(c.ui + " / " + c.strong);
    EXPECT_EQ(family_of(files.ui), c.ui);
    EXPECT_EQ(family_of(files.strong), c.strong);
    EXPECT_EQ(family_of(files.symbols), c.symbols);
    EXPECT_EQ(files.icons.has_value(), c.icons);
    // The two Arial faces count only as a pair: hiding the bold one alone makes this false.
    EXPECT_EQ(files.arial && files.arial_bold, c.arial);
  }
}

// Only the bold face is hidden, yet the regular one must be given up with it. Asking for Arial
// then returns the very font of the interface text, and the text scale stays at 1.
TEST(InterfaceFonts, WithoutBothArialFacesTextMarksUseTheInterfaceFont) {
  UiHarness ui(HidingFontSource({"Liberation Sans:bold"}));
  EXPECT_FALSE(ui.app().arial_loaded);
  EXPECT_FALSE(ui.interface().fonts().has(FontFamily::Arial));
  EXPECT_EQ(ui.interface().fonts().get(FontFamily::Arial, 20).font,
            ui.interface().fonts().get(FontFamily::Proportional, 20).font);
  ui.frame();
  EXPECT_EQ(ui.app().text_scale, 1.0f);
}

TEST(InterfaceFonts, EveryFamilyExistsEvenWithNoFontFound) {
  UiHarness ui(HidingFontSource({"Noto Sans", "DejaVu Sans", "Noto Sans Symbols2", "Material Icons", "Liberation Sans"}));
  const UiFonts& fonts = ui.interface().fonts();
  // Callers use the font without checking for null, as these tests do, so a family without a file
  // still has to yield one.
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Strong, FontFamily::Icons})
    EXPECT_NE(fonts.get(family, 14).font, nullptr);
  ui.frames(2);  // the built-in font still draws the interface
}

TEST(InterfaceFonts, EveryIconHasItsGlyphInTheIconFamily) {
  UiHarness ui;
  ASSERT_TRUE(ui.interface().fonts().files().icons);
  for (float size : UiFonts::baked_sizes(FontFamily::Icons)) {
    ImFont* font = ui.interface().fonts().get(FontFamily::Icons, size).font;
    for (const IconGlyph& row : icon_table()) {
      SCOPED_TRACE(row.name);
      // FindGlyph would return the fallback glyph for a missing character and hide the gap; this
      // call returns null instead.
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(row.glyph));
      ASSERT_NE(glyph, nullptr);
      EXPECT_TRUE(glyph->Visible);
      // The corners are in pixels at the baked size, so the limit grows with it: more than 6
      // pixels at size 20.
      EXPECT_GT(glyph->X1 - glyph->X0, size * 0.3f) << "the glyph has a shape of its own";
    }
  }
}

TEST(InterfaceFonts, TheInterfaceTextsPunctuationIsInEveryTextFamily) {
  UiHarness ui;
  const UiFonts& fonts = ui.interface().fonts();
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Strong, FontFamily::Arial, FontFamily::ArialBold}) {
    ImFont* font = fonts.get(family, 14).font;
    // Letters beyond ASCII, dashes, quotation marks and signs, which a font baked with only the
    // basic range would lack.
    for (ImWchar c : {u'ä', u'ß', u'Ł', u'–', u'…', u'•', u'“', u'„', u'€', u'°'})
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << static_cast<int>(family) << " lacks U+" << std::hex << c;
  }
}

TEST(InterfaceFonts, SizesAreEmSizes) {
  UiHarness ui;
  // An em of 20 in Liberation Sans: "M" advances 1706/2048 of it.
  const FontRef arial = ui.interface().fonts().get(FontFamily::Arial, 20);
  // The advance is measured at the size the font was baked with and must be scaled by size /
  // FontSize. The expected value is about 16.66 pixels.
  EXPECT_NEAR(arial.font->GetCharAdvance('M') * arial.size / arial.font->FontSize, 20 * 1706.0f / 2048, 0.01f);
  // A size between the baked ones is drawn from the next larger one, scaled.
  const FontRef between = ui.interface().fonts().get(FontFamily::Proportional, 13.5f);
  EXPECT_EQ(between.font, ui.interface().fonts().get(FontFamily::Proportional, 14).font);
  // The size asked for is kept in the reference, so drawing shrinks the font of 14 by about 0.964.
  EXPECT_NEAR(between.size / between.font->FontSize, 13.5f / 14, 1e-5f);
}

TEST(InterfaceFonts, OnlyTheBodyIsBakedAtTheStartAndEverySizeOnFirstUse) {
  UiHarness ui;
  const UiFonts& fonts = ui.interface().fonts();
  EXPECT_EQ(fonts.baked_count(), 1u);
  // The first request for this size bakes it and raises the count to 2. The second must find the
  // same font and leave the count alone.
  const FontRef heading = fonts.get(FontFamily::Strong, 30);
  EXPECT_EQ(fonts.baked_count(), 2u);
  EXPECT_EQ(fonts.get(FontFamily::Strong, 30).font, heading.font);
  EXPECT_EQ(fonts.baked_count(), 2u);
  EXPECT_NE(heading.font->ContainerAtlas, ImGui::GetIO().Fonts) << "an atlas of its own";
  // The atlas also needs its own texture: the id stored in it has to be among those the harness's
  // texture store has handed out.
  EXPECT_EQ(ui.textures.names.count(reinterpret_cast<std::uintptr_t>(heading.font->ContainerAtlas->TexID)), 1u);
}

// An atlas copies the font files it is built from; once built, the copies (each size's own,
// megabytes in all) are gone and its glyphs are still there.
TEST(InterfaceFonts, ABakedFontKeepsNoCopyOfItsFiles) {
  UiHarness ui;
  const UiFonts& fonts = ui.interface().fonts();
  const ImFont* heading = fonts.get(FontFamily::Strong, 30).font;
  const ImFont* mark = fonts.text_mark(FontFamily::Arial, 40, U"Grüße", true).font;
  const ImFont* measuring = fonts.measuring(FontFamily::Proportional).font;
  for (const ImFont* font : std::vector<const ImFont*>{ImGui::GetIO().Fonts->Fonts[0], heading, mark, measuring}) {
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->ContainerAtlas->ConfigData.empty());
    const ImFontGlyph* g = font->FindGlyphNoFallback(U'ü');
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->AdvanceX, 0);
  }
  ui.frames(2);  // and the interface draws with them
}

TEST(InterfaceFonts, TheFirstFramesDrawOnlyTheSizesBakedAhead) {
  // What the window bakes while it is made is what the welcome screen and a document's first
  // frames draw: no size is baked in those frames.
  const HidingFontSource source;
  // The callback supplies fonts that are already prepared, using the same list of first-frame
  // sizes the test is about. It captures the source by reference, so the source is declared before
  // the harness.
  UiHarness ui(source, {1320, 880}, [&] { return UiFonts::prepare(find_interface_fonts(source), first_frame_font_sizes()); });
  const UiFonts& fonts = ui.interface().fonts();
  // Taken before any frame runs, so a size baked by the very first frame would show as a
  // difference.
  const std::size_t ahead = fonts.baked_count();
  ui.frames(3);
  EXPECT_EQ(fonts.baked_count(), ahead) << "the welcome screen";
  ui.app().document = test::fake_document({{595, 842}, {595, 842}});
  ui.frames(3);
  EXPECT_EQ(fonts.baked_count(), ahead) << "a document";
}

TEST(TextMarkFonts, StayWithinTheirPixelsAtAnySizeAndCount) {
  UiHarness ui;
  const UiFonts& fonts = ui.interface().fonts();
  // A long text at the largest size on screen is baked smaller than asked, within one atlas's
  // pixels, rather than as glyphs of a thousand pixels each.
  std::u32string many;
  // From 'A' to 'z' there are 58 characters, including the six signs between the two alphabets.
  for (char32_t c = U'A'; c <= U'z'; ++c) many.push_back(c);
  const FontRef huge = fonts.text_mark(FontFamily::Arial, 1800, many, true);
  ASSERT_NE(huge.font, nullptr);
  // A ratio above 1 means the font was baked smaller than 1800 and is enlarged when drawn.
  EXPECT_GT(huge.size / huge.font->FontSize, 1.0f);
  EXPECT_LE(fonts.text_mark_pixels(), 32u << 20);
  // Zooming through many sizes keeps the cache bounded; the size in use stays.
  for (int em = 20; em < 400; em += 7) {
    // Each size gets a frame of its own, as in a real zoom, so that earlier sizes are no longer in
    // use and can be dropped.
    fonts.begin_frame();
    fonts.text_mark(FontFamily::Arial, static_cast<float>(em), U"Zoom", true);
  }
  fonts.begin_frame();
  EXPECT_LE(fonts.text_mark_pixels(), 8u << 20);
  const std::size_t count = fonts.baked_count();
  // The loop runs 20, 27, 34 and so on, and its last value below 400 is 398. With that size
  // present, the last argument makes no difference: both calls find the same font.
  EXPECT_EQ(fonts.text_mark(FontFamily::Arial, 398, U"Zoom", false).font->FontSize,
            fonts.text_mark(FontFamily::Arial, 398, U"Zoom", true).font->FontSize);
  EXPECT_EQ(fonts.baked_count(), count) << "the last size is still there";
  // While the zoom changes a font baked at another size stands in, if it has the characters.
  const FontRef stand_in = fonts.text_mark(FontFamily::Arial, 401, U"Zoo", false);
  // With false as its last argument the call may not bake 401. It returns the font of 398 scaled
  // by 401 / 398, about 1.0075.
  EXPECT_EQ(fonts.baked_count(), count);
  EXPECT_NEAR(stand_in.size / stand_in.font->FontSize, 401.0f / 398, 0.01f);
  // New characters are added to the size's font.
  const FontRef more = fonts.text_mark(FontFamily::Arial, 398, U"Zoom!", true);
  EXPECT_NE(more.font->FindGlyphNoFallback(u'!'), nullptr);
  // The characters already in use must survive the addition, or text drawn before would lose its
  // glyphs.
  EXPECT_NE(more.font->FindGlyphNoFallback(u'Z'), nullptr);
}

TEST(InterfaceTextLayout, TextMarksMeasureAsTheEngineMeasuresThem) {
  UiHarness ui;
  ui.frame();
  EXPECT_TRUE(ui.app().arial_loaded);
  EXPECT_NEAR(ui.app().text_scale, 1.0f, 1e-4f) << "Liberation Sans keeps Arial's widths";

  auto files = FreeTypeTextLayouter::system_font_files();
  // Each step can fail with an error text. Asserting prints it and stops before the result is
  // dereferenced.
  ASSERT_TRUE(files) << files.error();
  auto engine = FreeTypeTextLayouter::open(*files);
  ASSERT_TRUE(engine) << engine.error();
  const TextLayouter& screen = ui.interface().layouter();
  for (TextFont font : {TextFont::Arial, TextFont::ArialBold, TextFont::Interface}) {
    // The texts cover letters beyond ASCII, very wide and very narrow glyphs, and both kinds of
    // line break, with one at the end.
    for (const char* text : {"Grüße aus Köln – 5 €", "Wide WWW and narrow iii", "two\nrows\r\n"}) {
      const SharedLaidOutText a = screen.layout(font, text, 17.0f, {0, 0, 0, 255});
      const SharedLaidOutText b = (*engine)->layout(font, text, 17.0f, {0, 0, 0, 255});
      SCOPED_TRACE(text);
      // The counts are asserted because the loops index both layouts with the same numbers.
      ASSERT_EQ(a->rows.size(), b->rows.size());
      for (std::size_t r = 0; r < a->rows.size(); ++r) {
        EXPECT_NEAR(a->rows[r].width, b->rows[r].width, 0.01f);
        ASSERT_EQ(a->rows[r].glyphs.size(), b->rows[r].glyphs.size());
        // Glyph positions are compared as well as row widths, since errors that cancel out over a
        // row would not show in its width.
        for (std::size_t g = 0; g < a->rows[r].glyphs.size(); ++g)
          EXPECT_NEAR(a->rows[r].glyphs[g].pos.x, b->rows[r].glyphs[g].pos.x, 0.01f);
      }
    }
  }
}

}  // namespace
}  // namespace qv
