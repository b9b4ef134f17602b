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

std::string family_of(const std::optional<FontFile>& file) { return file ? file->family : "(none)"; }

TEST(InterfaceFonts, EachFaceFallsBackWhenItsFamilyIsMissing) {
  struct Case {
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
    const InterfaceFontFiles files = find_interface_fonts(HidingFontSource(c.hidden));
    SCOPED_TRACE(c.ui + " / " + c.strong);
    EXPECT_EQ(family_of(files.ui), c.ui);
    EXPECT_EQ(family_of(files.strong), c.strong);
    EXPECT_EQ(family_of(files.symbols), c.symbols);
    EXPECT_EQ(files.icons.has_value(), c.icons);
    EXPECT_EQ(files.arial && files.arial_bold, c.arial);
  }
}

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
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(row.glyph));
      ASSERT_NE(glyph, nullptr);
      EXPECT_TRUE(glyph->Visible);
      EXPECT_GT(glyph->X1 - glyph->X0, size * 0.3f) << "the glyph has a shape of its own";
    }
  }
}

TEST(InterfaceFonts, TheInterfaceTextsPunctuationIsInEveryTextFamily) {
  UiHarness ui;
  const UiFonts& fonts = ui.interface().fonts();
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Strong, FontFamily::Arial, FontFamily::ArialBold}) {
    ImFont* font = fonts.get(family, 14).font;
    for (ImWchar c : {u'ä', u'ß', u'Ł', u'–', u'…', u'•', u'“', u'„', u'€', u'°'})
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << static_cast<int>(family) << " lacks U+" << std::hex << c;
  }
}

TEST(InterfaceFonts, SizesAreEmSizes) {
  UiHarness ui;
  // An em of 20 in Liberation Sans: "M" advances 1706/2048 of it.
  const FontRef arial = ui.interface().fonts().get(FontFamily::Arial, 20);
  EXPECT_NEAR(arial.font->GetCharAdvance('M') * arial.size / arial.font->FontSize, 20 * 1706.0f / 2048, 0.01f);
  // A size between the baked ones is drawn from the next larger one, scaled.
  const FontRef between = ui.interface().fonts().get(FontFamily::Proportional, 13.5f);
  EXPECT_EQ(between.font, ui.interface().fonts().get(FontFamily::Proportional, 14).font);
  EXPECT_NEAR(between.size / between.font->FontSize, 13.5f / 14, 1e-5f);
}

TEST(InterfaceTextLayout, TextMarksMeasureAsTheEngineMeasuresThem) {
  UiHarness ui;
  ui.frame();
  EXPECT_TRUE(ui.app().arial_loaded);
  EXPECT_NEAR(ui.app().text_scale, 1.0f, 1e-4f) << "Liberation Sans keeps Arial's widths";

  auto files = FreeTypeTextLayouter::system_font_files();
  ASSERT_TRUE(files) << files.error();
  auto engine = FreeTypeTextLayouter::open(*files);
  ASSERT_TRUE(engine) << engine.error();
  const TextLayouter& screen = ui.interface().layouter();
  for (TextFont font : {TextFont::Arial, TextFont::ArialBold, TextFont::Interface}) {
    for (const char* text : {"Grüße aus Köln – 5 €", "Wide WWW and narrow iii", "two\nrows\r\n"}) {
      const SharedLaidOutText a = screen.layout(font, text, 17.0f, {0, 0, 0, 255});
      const SharedLaidOutText b = (*engine)->layout(font, text, 17.0f, {0, 0, 0, 255});
      SCOPED_TRACE(text);
      ASSERT_EQ(a->rows.size(), b->rows.size());
      for (std::size_t r = 0; r < a->rows.size(); ++r) {
        EXPECT_NEAR(a->rows[r].width, b->rows[r].width, 0.01f);
        ASSERT_EQ(a->rows[r].glyphs.size(), b->rows[r].glyphs.size());
        for (std::size_t g = 0; g < a->rows[r].glyphs.size(); ++g)
          EXPECT_NEAR(a->rows[r].glyphs[g].pos.x, b->rows[r].glyphs[g].pos.x, 0.01f);
      }
    }
  }
}

}  // namespace
}  // namespace qv
