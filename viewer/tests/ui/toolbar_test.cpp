// The toolbar of the wide layout, the compact header and the tool palette in headless frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "app/toolbar_actions.hpp"
#include "app/zoom.hpp"
#include "app/ui/toolbar.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "item_watch.hpp"

namespace qv {
namespace {

using test::WatchedUi;

// Draws the toolbar at chosen window widths and checks which buttons and labels appear and what
// they do to the App. The wide toolbar has three levels of detail: everything, no tool labels, and
// no labels, merge, print or export. It picks one from the row widths it measured earlier and
// keeps in the App, so a level's width is known only after a frame has drawn it, and a change may
// take more frames to settle. Below a window width of 760 a compact header and a tool palette take
// its place. Rotation runs on a real PDF; the other tests use a made-up document.
class Toolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    ui.app().document = test::fake_document({{595, 842}, {595, 842}, {595, 842}}, "report.pdf");
  }
  WatchedUi ui;
};

TEST_F(Toolbar, NarrowingDropsTheToolLabelsThenMergePrintAndExportAndWideningBringsThemBack) {
  App& app = ui.app();
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##tool_V"), "Select") << "the first frame tries the widest form";
  // This width was measured while everything was drawn. Later frames compare the room they have
  // with it, so it must survive the narrower levels or the labels could not return.
  const float full = app.toolbar_full_width;
  EXPECT_GT(full, 0);
  EXPECT_EQ(app.toolbar_reduced_width, 0);

  // Narrow enough that the labels do not fit, wide enough for the tools without them.
  ui.resize(full + 380);
  ui.frames(3);
  EXPECT_EQ(ui.watch.text("##tool_V"), "") << "level 1: glyphs only";
  EXPECT_TRUE(ui.watch.seen("##merge_files"));
  EXPECT_TRUE(ui.watch.seen("##print_file"));
  // Measured only now, because level 1 had not been drawn before.
  const float reduced = app.toolbar_reduced_width;
  EXPECT_GT(reduced, 0);
  EXPECT_LT(reduced, full);
  EXPECT_EQ(app.toolbar_full_width, full) << "a level that was not drawn keeps its width";

  // The narrowest window that still gets the wide toolbar, so the tightest case for it.
  ui.resize(760);
  ui.frames(3);
  EXPECT_FALSE(ui.watch.seen("##merge_files")) << "level 2";
  EXPECT_FALSE(ui.watch.seen("##print_file"));
  EXPECT_FALSE(ui.watch.seen("##export_file"));
  EXPECT_TRUE(ui.watch.seen("##save_file"));
  EXPECT_TRUE(ui.watch.seen("##open_file"));
  EXPECT_TRUE(ui.watch.seen("##tool_W"));
  EXPECT_EQ(app.toolbar_full_width, full);
  EXPECT_EQ(app.toolbar_reduced_width, reduced);

  ui.resize(1320);
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##tool_V"), "Select");
  EXPECT_TRUE(ui.watch.seen("##merge_files"));
}

TEST_F(Toolbar, TheLabelsComeBackWhenAToolWithWideOptionsIsLeft) {
  App& app = ui.app();
  ui.frames(2);
  // The row with no options beside the tools. The colours of the Highlight tool make the same
  // level wider, and the test needs a window between the two.
  const float select_full = app.toolbar_full_width;
  app.tool = Tool::Highlight;
  ui.frames(2);
  const float highlight_full = app.toolbar_full_width;
  // The difference of 20 keeps the window chosen below clear of both limits, so rounding cannot
  // decide the result.
  ASSERT_GT(highlight_full, select_full + 20) << "the colour row widens the toolbar";

  // Wide enough for the labels beside the tools alone, not beside the colours.
  ui.resize(1320);
  ui.frames(2);
  const float spare = 1320 - app.toolbar_full_width;  // what the window adds beyond the row
  // Halfway between the two rows. With rows of 700 and 900 and a spare of 420 the window is 1220:
  // the labels fit beside the tools alone but not beside the colours.
  ui.resize((select_full + highlight_full) / 2 + spare);
  ui.frames(3);
  EXPECT_EQ(ui.watch.text("##tool_V"), "") << "the colours push the labels out";
  app.tool = Tool::Select;
  ui.frames(3);
  EXPECT_EQ(ui.watch.text("##tool_V"), "Select");
  // Coming back to the colours, the toolbar knows their widths: no frame tries the labels.
  app.tool = Tool::Highlight;
  // Just one frame, since a second would hide a first attempt with the labels. The widths must
  // therefore be remembered for the options shown and not just for the last row drawn.
  ui.frame();
  EXPECT_EQ(ui.watch.text("##tool_V"), "");
}

// What a still window draws after an event: the shell's settling frames (three, counting the
// frame that took the event; a click's press and release come in one frame each) and then only
// the frames the interface asks for, so a form left for a later frame stays on screen.
void settle_after_event(WatchedUi& ui, int event_frames) {
  constexpr int SHELL_SETTLING_FRAMES = 3;
  // The event's own frames count towards the three, so a click leaves one more to draw and a key
  // press two.
  ui.frames(SHELL_SETTLING_FRAMES - event_frames);
  for (int i = 0; i < 8; ++i) {
    // Only a request without delay means another frame at once; a later repaint would leave the
    // present form on screen.
    const bool asked = std::ranges::count(ui.ui.shell.repaints, std::chrono::milliseconds(0)) > 0;
    // Emptied before the next frame, so each pass sees only what that frame asked for.
    ui.ui.shell.repaints.clear();
    if (!asked) return;
    ui.frame();
  }
  // Reached when eight more frames still ask for another, as two forms replacing each other in
  // turn would.
  ADD_FAILURE() << "the toolbar does not settle";
}

// Nothing of the left-hand part lies under the right-hand group.
void expect_left_part_unclipped(const test::ItemWatch& watch) {
  // The organiser button is taken as the start of the right-hand group, so its left edge is the
  // limit for everything before it.
  const float right_group = watch.rect("##organiser").min.x;
  EXPECT_LE(watch.rect("##image").max.x, right_group);
  // Without colour options the count is 0 and the loop does nothing, so the check suits every
  // tool.
  for (std::size_t i = 0; i < watch.count("##swatch"); ++i)
    EXPECT_LE(watch.rect("##swatch", i).max.x, right_group) << "colour " << i;
}

// Goes through the menu as a user would. The language entries exist only while their submenu is
// open, so frames run after the click and again after the hover.
void choose_language(WatchedUi& ui, const char* entry) {
  ui.click("menu_button");
  ui.frames(2);
  ui.hover("##language");
  ui.frames(2);
  ui.click(entry);
  settle_after_event(ui, 2);
}

TEST_F(Toolbar, AChangeInTheMiddleOfAFrameSettlesUnclippedAndTheLabelsComeBack) {
  struct Case {
    const char* name;
    // Both steps settle before they return, so the checks see the form that would stay on screen
    // and not one in passing.
    std::function<void(WatchedUi&)> change, back;
  };
  const std::vector<Case> cases{
      {"a tool with options clicked, then V",
       [](WatchedUi& u) {
         u.click("##tool_H");
         settle_after_event(u, 2);
       },
       [](WatchedUi& u) {
         u.press(Key::V);
         settle_after_event(u, 1);
       }},
      {"the language from the menu and back", [](WatchedUi& u) { choose_language(u, "##lang_de"); },
       [](WatchedUi& u) { choose_language(u, "##lang_en"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new interface for each case, so that no widths measured in the case before help this one.
    WatchedUi fresh;
    fresh.app().document = test::fake_document({{595, 842}, {595, 842}, {595, 842}}, "report.pdf");
    set_ui_language(Lang::En);
    fresh.frames(3);
    ASSERT_EQ(fresh.watch.text("##tool_V"), "Select") << "at 1320 the labels fit beside the tools alone";

    // The new options or the longer words arrive after the level for that frame was chosen. The
    // row may be too wide for a moment, but once settled nothing may lie under the right-hand
    // group.
    c.change(fresh);
    expect_left_part_unclipped(fresh.watch);
    c.back(fresh);
    EXPECT_EQ(fresh.watch.text("##tool_V"), "Select");
    expect_left_part_unclipped(fresh.watch);
  }
}

// A width of 0 means not measured yet, and the fuller level is tried. An exact fit counts: 500
// keeps level 0, 499 drops to level 1, and 299 is below 300 and drops to level 2. NaN fits nowhere
// and gives the smallest form.
TEST(ToolbarDetailLevel, FollowsTheRememberedWidths) {
  EXPECT_EQ(toolbar_detail_level(500, 0, 0), 0);
  EXPECT_EQ(toolbar_detail_level(500, 500, 300), 0);
  EXPECT_EQ(toolbar_detail_level(499, 500, 300), 1);
  EXPECT_EQ(toolbar_detail_level(299, 500, 300), 2);
  EXPECT_EQ(toolbar_detail_level(NAN, 0, 0), 2);
}

TEST_F(Toolbar, TheRightHandGroupDropsItsLabelsBelow1180) {
  // The row is the window less the panel's 10 logical pixels on either side.
  ui.resize(1200);
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##organiser"), "Pages");
  EXPECT_EQ(ui.watch.text("##rotate_90"), "90°");
  // 1200 less 20 is exactly 1180 and keeps the labels; one pixel less gives 1179 and drops them.
  ui.resize(1199);
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##organiser"), "");
  EXPECT_EQ(ui.watch.text("##rotate_90"), "");
  // The page count is no label and stays in the short form.
  EXPECT_EQ(ui.watch.text("##page_count"), "/ 3");
}

TEST_F(Toolbar, ThePageFieldHoldsTheHighestPageNumber) {
  App& app = ui.app();
  for (const std::uint64_t pages : {3ull, 10000ull}) {
    app.document = test::fake_document(std::vector<std::pair<float, float>>(pages, {595, 842}), "long.pdf");
    // Goes to the last page, because the field shows the current number and the highest one needs
    // the most room.
    scroll_to_page(app, pages - 1, 0);
    ui.frames(3);
    ASSERT_EQ(ui.watch.text("##page_field"), std::to_string(pages));
    const float needed = ImGui::CalcTextSize(std::to_string(pages).c_str()).x + 2 * 4.0f;  // text and margins
    EXPECT_GE(ui.watch.rect("##page_field").width(), needed) << pages << " pages";
    // For three pages the digit alone would make a tiny field, so the minimum of 36 counts; for
    // 10000 the text may need more.
    EXPECT_GE(ui.watch.rect("##page_field").width(), 36.0f);
  }
}

TEST_F(Toolbar, WithTheOrganiserOpenOnlyDoneUndoAndRedoStandAtTheRight) {
  ui.app().organiser_open = true;
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##organiser"), "Done");
  EXPECT_FALSE(ui.watch.seen("##find"));
  EXPECT_FALSE(ui.watch.seen("##page_field"));
  EXPECT_FALSE(ui.watch.seen("##rotate_90"));
  EXPECT_FALSE(ui.watch.seen("##tool_V")) << "the organiser's tools replace the tool row";
  EXPECT_TRUE(ui.watch.seen("##undo"));
  // The same button carries both texts, so a click on "Done" closes the organiser.
  ui.click("##organiser");
  EXPECT_FALSE(ui.app().organiser_open);
}

TEST_F(Toolbar, WithoutADocumentOnlyTheFileButtonsAndMergeShow) {
  ui.app().document.reset();
  ui.frames(2);
  EXPECT_FALSE(ui.watch.seen("##find"));
  EXPECT_FALSE(ui.watch.seen("##undo"));
  EXPECT_FALSE(ui.watch.seen("##tool_V"));
  EXPECT_TRUE(ui.watch.seen("##save_file"));
  // The button is drawn but disabled, so only the missing dialog request shows that the click did
  // nothing.
  ui.click("##save_file");
  EXPECT_TRUE(ui.ui.dialogs.save_requests.empty()) << "Save is disabled";
  ui.click("##merge_files");
  EXPECT_TRUE(ui.app().merge_list) << "merging works without a document";
}

TEST_F(Toolbar, TheFindButtonTogglesTheSearchBarAndAsksForItsFocus) {
  ui.frames(2);
  ui.click("##find");
  EXPECT_TRUE(ui.app().search_open);
  // Cleared by hand, so a focus request made by the closing click would show below.
  ui.app().focus_search = false;
  ui.click("##find");
  EXPECT_FALSE(ui.app().search_open);
  EXPECT_FALSE(ui.app().focus_search);
}

TEST_F(Toolbar, ToolButtonsChooseTheToolAndOnlySelectKeepsTheSelection) {
  ui.frames(2);
  // No element has this number. Only whether it is kept or cleared matters: Select leaves it alone
  // and Highlight drops it.
  ui.app().selected_element = 7;
  ui.click("##tool_V");
  EXPECT_EQ(ui.app().tool, Tool::Select);
  EXPECT_EQ(ui.app().selected_element, 7u);
  ui.click("##tool_H");
  EXPECT_EQ(ui.app().tool, Tool::Highlight);
  EXPECT_FALSE(ui.app().selected_element);
  ui.frames(3);  // the highlight colours may change the toolbar's level
  EXPECT_TRUE(ui.watch.seen("##swatch"));
  ui.click("##tool_W");
  EXPECT_EQ(ui.app().tool, Tool::Cover);
}

TEST_F(Toolbar, TheExportButtonOpensTheDialogWithItsDefaults) {
  ui.frames(2);
  ui.app().export_options = ExportOptions{5, 1, 600, PageChoice::Range, ExportFormat::Jpg};
  ui.app().export_options.reset();  // the dialog would cover the toolbar
  ui.frame();
  ui.click("##export_file");
  ASSERT_TRUE(ui.app().export_options);
  const ExportOptions& o = *ui.app().export_options;
  // The range covers the whole document of three pages, counted from 1, although the choice is the
  // current page.
  EXPECT_EQ(o.range_from, 1u);
  EXPECT_EQ(o.range_to, 3u);
  EXPECT_EQ(o.dpi, 150u);
  EXPECT_EQ(o.pages, PageChoice::Current);
  EXPECT_EQ(o.format, ExportFormat::Png);
  // With a single page the preset choice is all pages instead.
  EXPECT_EQ(default_export_options(1).pages, PageChoice::All);
}

TEST(PageNumberField, ReadsOnlyPlainUnsignedNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> number;
  };
  // Spaces around the number and a plus sign are allowed; a minus, inner spaces and other
  // characters are not. 18446744073709551615 is the largest value of 64 bits, and one more must be
  // refused instead of wrapping round to 0.
  for (const Case& c : {Case{"0", 0}, Case{"999", 999}, Case{"  +3 ", 3}, Case{"-2", std::nullopt}, Case{"+", std::nullopt},
                        Case{"3a", std::nullopt}, Case{"", std::nullopt}, Case{"18446744073709551615", 18446744073709551615u},
                        Case{"18446744073709551616", std::nullopt}, Case{"1 2", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_page_number(c.text), c.number);
  }
}

TEST_F(Toolbar, TypingAPageNumberAndEnterGoesThereAndInvalidTextIsDropped) {
  ui.frames(2);
  auto enter = [&](const char* text) {
    ui.click("##page_field");
    // Ctrl+A selects the number already in the field, so the new text replaces it. Otherwise 999
    // would join the old digit and make a different number.
    ImGui::GetIO().KeysDown[ImGuiKey_A] = true;
    ImGui::GetIO().KeyCtrl = true;
    ui.frame();
    ImGui::GetIO().KeysDown[ImGuiKey_A] = false;
    ImGui::GetIO().KeyCtrl = false;
    ui.type(text);
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    ui.frame();
    // Released so that the next call gives a new press of Enter, with frames for the jump and the
    // field to catch up.
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
    ui.frames(2);
  };
  enter("999");
  EXPECT_EQ(ui.app().current_page, 2u) << "beyond the last page means the last";
  EXPECT_EQ(ui.app().page_field, "3");
  enter("0");
  // 0 is a valid number below the first page, so it goes to page 1, just as 999 went to the last.
  EXPECT_EQ(ui.app().current_page, 0u);
  enter("-2");
  EXPECT_EQ(ui.app().current_page, 0u);
  // Page 1 was already current, so the field going back to "1" is what shows that "-2" was
  // dropped.
  EXPECT_EQ(ui.app().page_field, "1") << "the field shows the current page again";

  // Typing and clicking elsewhere discards the text.
  ui.click("##page_field");
  ui.type("2");
  // Leaves the field without Enter; the typed 2 must neither move the page nor stay in the field.
  ui.click("##tool_V");
  EXPECT_EQ(ui.app().current_page, 0u);
  EXPECT_EQ(ui.app().page_field, "1");
}

class ToolbarWithPdf : public test::PdfiumTest {
 protected:
  void SetUp() override {
    // The base class makes PDFium ready, so it must run before the document is opened.
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
    ui.app().document = test::open_fixture(test::sized_pages_pdf({{595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}}));
    // The second page, so a rotation that wrongly took the first page would be noticed.
    ui.app().current_page = 1;
    ui.frames(2);
  }
  WatchedUi ui;
};

TEST_F(ToolbarWithPdf, RotateAllPagesLeftTurnsEveryPageInOneStepAndClosesTheDropDown) {
  ui.click("##rotate_more");
  ASSERT_TRUE(ui.watch.seen("##rotate_all_pages_left"));
  ui.click("##rotate_all_pages_left");
  // The click's own frames may still have drawn the drop-down, so one more is needed before
  // checking that it is gone.
  ui.frame();
  const Document& document = *ui.app().document;
  // The pages are 595 by 842, so a quarter turn swaps the sides and makes the width 842.
  for (const PageInfo& page : document.pages) EXPECT_EQ(page.width, 842);
  EXPECT_EQ(ui.app().undo.size(), 1u);
  EXPECT_FALSE(ui.watch.seen("##rotate_all_pages_left")) << "the drop-down closed";
  EXPECT_FALSE(ui.app().error);

  ui.click("##undo");
  // One undo must bring the pages back, and one redo must turn them again, because all five turns
  // make up a single step.
  EXPECT_EQ(ui.app().document->pages[0].width, 595);
  ui.click("##redo");
  EXPECT_EQ(ui.app().document->pages[0].width, 842);
}

TEST_F(ToolbarWithPdf, TheNinetyDegreeButtonTurnsTheCurrentPageOnly) {
  ui.click("##rotate_90");
  const Document& document = *ui.app().document;
  for (std::size_t i = 0; i < document.pages.size(); ++i)
    EXPECT_EQ(document.pages[i].width, i == ui.app().current_page ? 842 : 595) << i;
  EXPECT_EQ(ui.app().undo.size(), 1u);
}

class CompactLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    // Without a name the document appears as "Untitled" in the header.
    ui.app().document = test::fake_document({{595, 842}}, std::nullopt);
  }
  // 759 is one below the limit at which the wide toolbar returns.
  WatchedUi ui{{759, 880}};
};

TEST_F(CompactLayout, TheHeaderShowsTheTitleWithTheModifiedBulletAndThePaletteTheTools) {
  ui.app().modified = true;
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##title"), "Untitled \u2022");
  EXPECT_FALSE(ui.watch.seen("##tool_V")) << "no wide toolbar";
  EXPECT_TRUE(ui.watch.seen("##compact_undo"));
  // Choosing another tool from the palette must drop the selection, as the wide toolbar's buttons
  // do.
  ui.app().selected_element = 3;
  ui.click("##palette_tool_P");
  EXPECT_EQ(ui.app().tool, Tool::Pen);
  EXPECT_FALSE(ui.app().selected_element);
  // The pen's options appear only in a frame drawn with the new tool, so the click alone is not
  // enough.
  ui.frame();
  EXPECT_TRUE(ui.watch.seen("##stroke_width")) << "the pen's options stand above the buttons";
  const Rect select = ui.watch.rect("##palette_tool_V");
  // Of the 759 across, 36 go to margins and gaps, and seven buttons share the other 723, about
  // 103.3 each. The 1 taken off allows for rounding.
  EXPECT_GE(select.width(), (759 - 12 - 24) / 7.0f - 1);
  EXPECT_EQ(select.height(), 46);
}

TEST_F(CompactLayout, AtSevenHundredSixtyTheWideToolbarReturns) {
  // One pixel more than the fixture's window, so this test fixes the limit from the other side.
  ui.resize(760);
  ui.frames(2);
  EXPECT_TRUE(ui.watch.seen("##tool_V"));
  EXPECT_FALSE(ui.watch.seen("##palette_tool_V"));
}

TEST_F(CompactLayout, WithoutADocumentTheHeaderHoldsOnlyTheMenuButton) {
  ui.app().document.reset();
  ui.frames(2);
  EXPECT_TRUE(ui.watch.seen("menu_button"));
  EXPECT_FALSE(ui.watch.seen("##find"));
  EXPECT_FALSE(ui.watch.seen("##palette_tool_V"));
}

TEST_F(CompactLayout, TheOrganiserToggleOpensTheOrganiserAndHidesFind) {
  ui.frames(2);
  ui.click("##organiser");
  EXPECT_TRUE(ui.app().organiser_open);
  // Draws the header and the palette with the organiser open, which the frame of the click may not
  // have done yet.
  ui.frame();
  EXPECT_FALSE(ui.watch.seen("##find"));
  EXPECT_FALSE(ui.watch.seen("##palette_tool_V"));
}

}  // namespace
}  // namespace qv
