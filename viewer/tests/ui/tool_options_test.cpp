// The tool options bar, the palettes and the cover icon in headless frames.

#include <gtest/gtest.h>

#include "app/ui/cover_icon.hpp"
#include "app/ui/tool_options.hpp"
#include "item_watch.hpp"

namespace qv {
namespace {

using test::WatchedUi;

// Checks the options bar of each tool through the App's state: settings are written, a tool or an
// element is chosen, frames run, and the values afterwards show what the sliders, swatches and the
// bold toggle did. The options work on two targets at once, the stored settings and a selected
// text box, and the tests tell the two apart. The plain functions beneath, for palette rows, the
// slider grid, the choice of options and the cover icon, are called directly with edge values.
class ToolOptionsBar : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    ui.app().document = test::fake_document({{595, 842}}, "doc.pdf");
  }
  // The language is shared by the whole process, so a test that ends in German must not pass it on
  // to the next one.
  void TearDown() override { set_ui_language(Lang::En); }
  // The reference points into the App's list of elements, so it holds only until another element
  // is added.
  Element& add_text(float size, Rgba colour) {
    Element element{next_element_id(), 0, Element::Text{"Hello", {50, 50}, size, colour, false}};
    ui.app().elements.push_back(element);
    return ui.app().elements.back();
  }
  // Throws when the index is out of range or the element is not a text box, so a wrong set-up
  // fails at once.
  const Element::Text& text_of(std::size_t i) { return std::get<Element::Text>(ui.app().elements.at(i).kind); }
  WatchedUi ui;
};

// The highlight palette has the rows 0 to 4, so 9 falls back to 4. Clamping lets a stored setting
// that is too large still pick a colour.
TEST(Palettes, AStoredIndexAboveTheLastRowSelectsTheLastRow) {
  EXPECT_STREQ(palette_row(HIGHLIGHT_PALETTE, 4).name, "Orange");
  EXPECT_STREQ(palette_row(HIGHLIGHT_PALETTE, 9).name, "Orange");
  EXPECT_STREQ(palette_row(INK_PALETTE, 5).name, "Weiß");
  EXPECT_STREQ(palette_row(INK_PALETTE, 0).name, "Schwarz");
}

TEST_F(ToolOptionsBar, ATextBoxOutsideThePaletteTakesTheClampedSettingsColourAndTheSliderRange) {
  ui.app().settings.text_color = 9;
  // This colour is in no palette row, so the box cannot set the stored row. The settings supply
  // the colour instead: 9 is read as row 4, yet stays stored as 9. The size goes the other way,
  // from the box to the settings, once 100 has been cut to 72.
  add_text(100, {1, 2, 3, 255});
  ui.app().selected_element = ui.app().elements.back().id;
  ui.frames(2);
  EXPECT_EQ(text_of(0).size, 72) << "the slider brings the size into its range";
  EXPECT_EQ(text_of(0).color, INK_PALETTE[4].color) << "row 9 means the last row";
  EXPECT_EQ(ui.app().settings.text_size, 72);
  EXPECT_EQ(ui.app().settings.text_color, 9u);
  EXPECT_TRUE(ui.app().modified);
  EXPECT_TRUE(ui.app().undo.empty()) << "a style change is no undo step";
}

TEST_F(ToolOptionsBar, SwatchesNameTheirColoursInTheInterfaceLanguageAndAClickChoosesOne) {
  ui.app().tool = Tool::Highlight;
  ui.frames(3);
  EXPECT_EQ(ui.watch.texts("##swatch"), (std::vector<std::string>{"Yellow", "Green", "Blue", "Pink", "Orange"}));
  set_ui_language(Lang::De);
  ui.frames(3);  // the toolbar measures its German forms first
  EXPECT_EQ(ui.watch.text("##swatch", 0), "Gelb");
  // The swatches are numbered from 0 in palette order, so 3 is the pink one, whichever language
  // names it.
  ui.click("##swatch", 3);
  EXPECT_EQ(ui.app().settings.hl_color, 3u);
}

TEST_F(ToolOptionsBar, ThePenWidthEndsOnTheSlidersGrid) {
  ui.app().tool = Tool::Pen;
  // The grid runs from 0.5 to 10 in steps of 0.5. 2.3 is 3.6 steps above the start, which rounds
  // to 4 and gives 2.5; the other two values lie outside and go to the nearest end. Drawing the
  // slider once is enough to correct the setting.
  for (auto [stored, shown] : {std::pair{2.3f, 2.5f}, std::pair{15.0f, 10.0f}, std::pair{0.1f, 0.5f}}) {
    ui.app().settings.ink_width = stored;
    ui.frame();
    EXPECT_EQ(ui.app().settings.ink_width, shown) << stored;
  }
  EXPECT_EQ(ui.watch.count("##swatch"), 5u);
  ui.click("##swatch", 2);
  EXPECT_EQ(ui.app().settings.ink_color, 2u);
}

TEST_F(ToolOptionsBar, TheBoldToggleShowsTheLanguagesLetterAndStylesTheSelectedBox) {
  ui.app().tool = Tool::Text;
  add_text(20, INK_PALETTE[1].color);
  ui.frames(3);
  EXPECT_EQ(ui.watch.text("##bold"), "B");
  ui.click("##bold");
  EXPECT_TRUE(ui.app().settings.text_bold);
  // The Text tool alone shows the options, so without a selection the click must leave existing
  // boxes untouched.
  EXPECT_FALSE(text_of(0).bold) << "no box is selected: only the settings change";
  EXPECT_FALSE(ui.app().modified);

  ui.app().selected_element = ui.app().elements.back().id;
  set_ui_language(Lang::De);
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##bold"), "F");
  // The setting is bold by now while the box is not. The toggle must start from the box's own
  // state; starting from the setting would turn bold off.
  ui.click("##bold");
  EXPECT_TRUE(text_of(0).bold) << "the box was not bold; the toggle turns it on";
  EXPECT_EQ(text_of(0).color, INK_PALETTE[1].color);
  EXPECT_EQ(ui.app().settings.text_color, 1u) << "the box's colour is found in the palette";
  EXPECT_TRUE(ui.app().modified);
}

TEST_F(ToolOptionsBar, WhichOptionsShowFollowsTheToolAndTheSelection) {
  add_text(12, INK_PALETTE[0].color);
  // A second element that is not a text box, so the rows with text_selected false still have
  // something selected.
  ui.app().elements.push_back(Element{next_element_id(), 0, Element::Cover{{{0, 0}, {10, 10}}}});
  struct Case {
    Tool tool;
    bool text_selected;
    ToolOptions shown;
  };
  // Only the Select tool looks at the selection. Highlight keeps its own options even with a text
  // box selected, and Cover and EditText show none.
  for (const Case& c : {Case{Tool::Select, false, ToolOptions::None}, Case{Tool::Select, true, ToolOptions::Text},
                        Case{Tool::Highlight, true, ToolOptions::Highlight}, Case{Tool::Text, false, ToolOptions::Text},
                        Case{Tool::Pen, false, ToolOptions::Pen}, Case{Tool::Cover, true, ToolOptions::None},
                        Case{Tool::EditText, true, ToolOptions::None}}) {
    ui.app().tool = c.tool;
    ui.app().selected_element = ui.app().elements[c.text_selected ? 0 : 1].id;
    EXPECT_EQ(tool_options_for(ui.app()), c.shown) << static_cast<int>(c.tool) << " " << c.text_selected;
  }
}

TEST(SliderGrid, PullsValuesIntoRangeAndOntoTheStep) {
  EXPECT_EQ(snap_to_grid(130, 6, 72, 1), 72);
  EXPECT_EQ(snap_to_grid(12.4f, 6, 72, 1), 12);
  EXPECT_EQ(snap_to_grid(2.3f, 0.5f, 10, 0.5f), 2.5f);
  EXPECT_EQ(snap_to_grid(-3, 0.5f, 10, 0.5f), 0.5f);
  // NaN fails every comparison, so a plain range check would let it through; it has to come out as
  // the lower end.
  EXPECT_EQ(snap_to_grid(NAN, 6, 72, 1), 6);
}

TEST(CoverIcon, IsClearAboveTheFirstLineAndSolidInsideTheBlock) {
  const RgbaImage image = cover_icon_image();
  ASSERT_EQ(image.width, 96u);
  // The whole top row is tested for full transparency, while the checks below sample single
  // points.
  for (std::uint32_t x = 0; x < 96; ++x) EXPECT_EQ(image.pixel(x, 0).a, 0) << x;
  // Along row 48 the icon goes from line to gap to block, at x 20, 44 and 64.
  EXPECT_EQ(image.pixel(64, 48), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(image.pixel(20, 48).a, 255) << "the middle line left of the gap";
  EXPECT_EQ(image.pixel(44, 48).a, 0) << "the gap between the line and the block";
  EXPECT_EQ(image.pixel(70, 82).a, 0) << "the last line is shorter";
}

TEST(CoverIcon, IsPaintedOnceAsTheTextureCoverIcon) {
  WatchedUi ui;
  ui.app().document = test::fake_document();
  // These frames run before the Cover tool is chosen and the two below run with it. Together they
  // must create one texture, so it has to be kept from frame to frame.
  ui.frames(3);
  ui.app().tool = Tool::Cover;
  ui.frames(2);
  int made = 0;
  for (const auto& [id, name] : ui.ui.textures.names) made += name == "cover_icon";
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace qv
