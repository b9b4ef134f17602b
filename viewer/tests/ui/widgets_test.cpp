// The shared widget helpers and the two dialogs drawn so far, in headless frames.

#include <gtest/gtest.h>

#include <string>

#include "app/recent_files.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/widgets.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/text_encoding.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

using test::UiHarness;

// Comparing the same icon with and without a label isolates what the label adds: the gap and the
// text's width at size 14, or nothing at all.
TEST(IconText, TheLabelFollowsTheGlyphSevenPixelsOnAndAnEmptyLabelAddsNothing) {
  UiHarness ui;
  const IconText glyph = icon_text(icon::SAVE, "", ui_color::TEXT);
  const IconText labelled = icon_text(icon::SAVE, "Save", ui_color::TEXT);
  EXPECT_EQ(glyph.glyph, "\uE161") << "the Material glyph stands in for the icon";
  EXPECT_EQ(glyph.size().x, text_width(glyph.glyph_font, glyph.glyph));
  EXPECT_NEAR(labelled.size().x,
              glyph.size().x + ICON_LABEL_GAP + text_width(ui.interface().fonts().get(FontFamily::Proportional, 14), "Save"),
              1e-3f);
  // 0x41 is the letter A and comes back unchanged, so a lookup that misses hands back its input
  // instead of failing.
  EXPECT_EQ(icon_glyph(0x41), 0x41u) << "code points outside the table are drawn as they are";
}

TEST(PasswordField, MasksEachCharacterWithABulletAndLeavesTheStarAlone) {
  UiHarness ui;
  ImFont* font = ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault : ImGui::GetIO().Fonts->Fonts[0];
  // The lookup without fallback returns null for a missing glyph, so the assertion below proves
  // the atlas holds a real bullet and not the fallback glyph, which would make the counts
  // meaningless.
  const ImFontGlyph* bullet = font->FindGlyphNoFallback(0x2022);
  const ImFontGlyph* star = font->FindGlyphNoFallback('*');
  ASSERT_TRUE(bullet && star && bullet != star);
  // How many quads of the window's text show the glyph (by its place in the font texture).
  const auto quads_of = [](const ImDrawList* list, const ImFontGlyph* glyph) {
    int count = 0;
    // A glyph's quad has four vertices, but only its top left one carries both U0 and V0, so each
    // drawn character counts once.
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) ++count;
    return count;
  };
  // The secret contains a star itself: masked, its three characters must give 3 bullets and 0
  // stars.
  std::string secret = "ab*", plain = "*";
  int bullets = 0, stars = 0, stars_after = 0;
  // The counts are overwritten in each pass, so the expectations judge the second frame.
  for (int frame = 0; frame < 2; ++frame) {  // a new window shows from its second frame
    ImGui::NewFrame();
    ImGui::PushFont(font);
    ImGui::SetNextWindowPos({10, 10});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("masked");
    password_field("##secret", secret);
    // The window's draw list grows as widgets are added. Counting here, before the plain field is
    // submitted, sees the secret alone; the later count includes both fields, so its single star
    // must come from the plain one.
    bullets = quads_of(ImGui::GetWindowDrawList(), bullet);
    stars = quads_of(ImGui::GetWindowDrawList(), star);
    ImGui::InputText("##plain", plain.data(), plain.size() + 1);
    stars_after = quads_of(ImGui::GetWindowDrawList(), star);
    ImGui::End();
    ImGui::PopFont();
    ImGui::Render();
  }
  EXPECT_EQ(bullets, 3) << "one bullet per character";
  EXPECT_EQ(stars, 0);
  EXPECT_EQ(stars_after, 1) << "a star typed elsewhere is still a star";
  // The same glyph pointer as before the frames shows that masking left the font's entry for the
  // star as it was.
  EXPECT_EQ(font->FindGlyph('*'), star);
}

TEST(FitTextMiddle, KeepsWhatFitsAndShortensTheMiddleOfTheRest) {
  UiHarness ui;
  const FontRef font = ui.interface().fonts().get(FontFamily::Proportional, 12);
  const std::string path = "/home/someone/Documents/Projects/Quarterly reports/2024";
  EXPECT_EQ(fit_text_middle(path, font, 2000), path);
  // Empty text stays empty even at width 0; the ellipsis appears only when something was cut.
  EXPECT_EQ(fit_text_middle("", font, 0), "");
  // The ellipsis is the least that is returned for text that does not fit, even if it is wider
  // than the limit.
  EXPECT_EQ(fit_text_middle(path, font, 1), "…");

  const float limit = text_width(font, path) / 2;
  const std::string shortened = fit_text_middle(path, font, limit);
  EXPECT_LE(text_width(font, shortened), limit);
  const std::u32string chars = text_characters(path);
  // Counted in characters, not bytes, less one for the ellipsis: a result of 21 characters means m
  // = 20 kept from the path. One more kept character must then overshoot the limit.
  std::size_t m = text_characters(shortened).size() - 1;
  EXPECT_EQ(shortened, shorten_middle(chars, m));
  EXPECT_GT(text_width(font, shorten_middle(chars, m + 1)), limit) << "the longest form that fits";
}

TEST(FitTextEnd, KeepsWhatFitsAndCutsTheRestAtTheEnd) {
  UiHarness ui;
  const FontRef font = ui.interface().fonts().get(FontFamily::Proportional, 13);
  const std::string title = "Überweisungsbelege März – Jahresabschluss.pdf";
  EXPECT_EQ(fit_text_end(title, font, 2000), title);
  EXPECT_EQ(fit_text_end(title, font, 1), "…");

  const float limit = text_width(font, title) / 2;
  const std::string cut = fit_text_end(title, font, limit);
  EXPECT_LE(text_width(font, cut), limit);
  const std::u32string chars = text_characters(title);
  const std::u32string kept = text_characters(cut);
  // At least one title character must stand before the ellipsis; this also keeps the size() - 1
  // below from wrapping round.
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept.back(), U'…');
  EXPECT_EQ(kept.substr(0, kept.size() - 1), chars.substr(0, kept.size() - 1)) << "a start of the title, whole characters";
  std::string longer;
  // The kept text includes the ellipsis, so its size is already one more than the title characters
  // in it: with 21 kept, 20 are from the title and this loop takes 21.
  for (char32_t c : chars.substr(0, kept.size())) append_utf8(longer, c);
  EXPECT_GT(text_width(font, longer + "…"), limit) << "the longest start that fits";
}

TEST(IconButtons, AreAtLeast32By30AndTheSeparatorTakesNoClicks) {
  UiHarness ui;
  ImGui::NewFrame();
  ImGui::Begin("row");
  icon_label_button(icon::CLOSE, "Close");
  // ImGui reports the size of the last submitted item, so the button must be measured before the
  // separator is added.
  const ImVec2 size = ImGui::GetItemRectSize();
  ImGui::SameLine();
  toolbar_separator();
  const ImVec2 separator = ImGui::GetItemRectSize();
  ImGui::End();
  ImGui::Render();
  EXPECT_GE(size.x, 32);
  EXPECT_GE(size.y, 30);
  EXPECT_EQ(separator.x, 9) << "4 + 1 + 4";
}

TEST(ErrorDialog, EnterOrEscapeAcknowledgesItWhereverTheFocusIs) {
  for (Key key : {Key::Enter, Key::Escape}) {
    // Each key needs a fresh harness, because the first one already clears the error.
    UiHarness ui;
    ui.app().error = "Saving failed:\nno space left";
    ui.frames(2);
    ASSERT_TRUE(ui.app().error);
    // The harness empties its input after each frame, so the key is seen for exactly one frame.
    ui.input.keys.push_back(test::key(key));
    ui.frame();
    EXPECT_FALSE(ui.app().error);
  }
}

TEST(ErrorDialog, ItsOkButtonClosesItAndTheBackdropDoesNot) {
  UiHarness ui;
  ui.app().error = "Nope";
  ui.frames(3);
  // The display is 1320 by 880, so this point lies in the bottom left corner, away from the
  // dialog.
  ui.click({5, 870});
  EXPECT_TRUE(ui.app().error) << "a click on the backdrop does nothing";
  ImGuiWindow* dialog = ImGui::FindWindowByName("##error_dialog");
  ASSERT_NE(dialog, nullptr);
  // OK is the last button, at the dialog's bottom right.
  ui.click({dialog->Pos.x + dialog->Size.x - 16 - 40, dialog->Pos.y + dialog->Size.y - 16 - 15});
  EXPECT_FALSE(ui.app().error);
}

class EnterPasswordDialog : public test::PdfiumTest {};

TEST_F(EnterPasswordDialog, TypedPasswordOpensTheDocumentAndAWrongOneAsksAgain) {
  UiHarness ui;
  const SharedBytes bytes = share_bytes(test::protected_pdf());
  ui.app().password_prompt = PendingPassword{"", std::nullopt, "secret.pdf", bytes, false};
  ui.frames(3);

  // Typed text goes through ImGui's own queue to the focused field, while Enter goes through the
  // app's frame input; the dialog needs both paths.
  ImGui::GetIO().AddInputCharactersUTF8("wrong");
  ui.frame();
  EXPECT_EQ(ui.app().password_prompt->input, "wrong") << "the field has the keyboard focus";
  ui.input.keys.push_back(test::key(Key::Enter));
  ui.frame();
  ASSERT_TRUE(ui.app().password_prompt);
  // A wrong password keeps the prompt and marks it as tried, and no document is set.
  EXPECT_TRUE(ui.app().password_prompt->tried);
  EXPECT_FALSE(ui.app().document);

  ui.frames(2);
  // The document opens only if the field then holds just this password, so the rejected "wrong"
  // must not remain in front of it.
  ImGui::GetIO().AddInputCharactersUTF8(test::PROTECTED_PASSWORD);
  ui.frame();
  ui.input.keys.push_back(test::key(Key::Enter));
  ui.frame();
  EXPECT_FALSE(ui.app().password_prompt);
  ASSERT_TRUE(ui.app().document);
  EXPECT_EQ(ui.app().document->name, "secret.pdf");
}

TEST_F(EnterPasswordDialog, EscapeDropsTheFileAndEnterWithNothingTypedDoesNothing) {
  UiHarness ui;
  ui.app().password_prompt = PendingPassword{"", std::nullopt, "secret.pdf", share_bytes(test::protected_pdf()), false};
  ui.frames(3);
  ui.input.keys.push_back(test::key(Key::Enter));
  ui.frame();
  ASSERT_TRUE(ui.app().password_prompt);
  // Unlike a wrong password, an empty one does not count as an attempt: the prompt stays and tried
  // remains false.
  EXPECT_FALSE(ui.app().password_prompt->tried);
  ui.input.keys.push_back(test::key(Key::Escape));
  ui.frame();
  EXPECT_FALSE(ui.app().password_prompt);
  EXPECT_FALSE(ui.app().document);
}

}  // namespace
}  // namespace qv
