// The search bar in headless frames: the keyboard in its query field and its buttons.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/search.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"
#include "page_tiles_probe.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

// Drives the search bar through whole headless frames and checks the App's search state against
// what the bar shows. The fixture puts ready-made characters into the page cache, so searches have
// known hits without reading a PDF: three for "alpha", one for "beta" and one for "gamma". Keys
// and typed text go in through ImGui and the frame input, while button clicks and label checks go
// through an item recorder that draws its frames with the same harness. The bar has to be drawn
// before its field can be looked up or focused, so SetUp opens it first and asks for the focus
// afterwards.
std::vector<PageChar> page_text(std::string_view utf8) {
  std::vector<PageChar> chars;
  float x = 10;
  for (char32_t c : utf32_from_utf8(utf8)) {
    PageChar pc;
    append_utf8(pc.text, c);
    pc.rect = {{x, 100}, {x + 5, 110}};
    x += 6;
    chars.push_back(std::move(pc));
  }
  return chars;
}

class SearchBar : public ::testing::Test {
 protected:
  // The tab comes before the document and the cached text because those belong to the tab in use.
  // Focus is requested only after two frames with the bar open, and two more let the request take
  // effect, so each test starts with the caret in the query field.
  void SetUp() override {
    set_ui_language(Lang::En);
    App& app = ui.app();
    test::give_tabs(app, 1);
    app.document = test::fake_document({{595, 842}, {595, 842}});
    app.page_char_cache[0] = std::make_shared<const std::vector<PageChar>>(page_text("alpha beta alpha"));
    app.page_char_cache[1] = std::make_shared<const std::vector<PageChar>>(page_text("gamma alpha"));
    app.search_open = true;
    ui.frames(2);
    app.focus_search = true;  // as Ctrl+F or the find button set it
    ui.frames(2);
  }
  std::string label() const {
    const auto shown = items.item("search_result");
    return shown ? shown->text : "<none>";
  }

  ImGuiWindow* bar() { return ImGui::FindWindowByName("##search_bar"); }
  // ImGui hashes the label together with the window's own ID, so the lookup must go through the
  // bar's window, and the bar must have been drawn at least once.
  ImGuiID field() { return bar()->GetID("##search_query"); }
  // A text field is ImGui's active item while it is being edited, so this holds only while typing
  // would reach the query.
  bool field_has_focus() { return GImGui->ActiveId == field(); }

  // One press of a key, seen by the GUI and by the App's shortcuts, then its release.
  void press(ImGuiKey_ gui_key, Key key, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[gui_key] = true;
    io.KeyShift = shift;
    // ImGui's key state drives the text field, while the App's shortcuts read this event list.
    // Filling just one of them would test half of a real key press.
    ui.input.keys.push_back(test::key(key, false, shift));
    ui.frame();
    // The key goes up before the next press: ImGui reports a press when a key changes from up to
    // down, so two Enters in a row need a released frame between them.
    io.KeysDown[gui_key] = false;
    io.KeyShift = false;
    ui.frames(2);
  }
  // ImGui hands queued characters to the active text field in the next frame and then drops them,
  // so this has an effect only while the field has the focus.
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    ui.frame();
  }
  test::UiHarness ui;
  // Declared after ui, so the harness exists before the recorder and outlives it.
  test::ItemRecorder items{[this] { ui.frame(); }};
};

TEST_F(SearchBar, TypingDoesNotSearchEnterSearchesAndThenStepsWithShiftGoingBack) {
  App& app = ui.app();
  ASSERT_NE(bar(), nullptr);
  ASSERT_TRUE(field_has_focus()) << "focus_search gives the field the focus";
  EXPECT_FALSE(app.focus_search);

  type("Alpha");
  EXPECT_EQ(app.search_query, "Alpha");
  EXPECT_TRUE(app.search_hits.empty()) << "no search while typing";
  EXPECT_EQ(label(), "<none>");

  press(ImGuiKey_Enter, Key::Enter);
  // "Alpha" finds "alpha", so case does not count. The hits start at characters 0 and 11 of page 0
  // and at character 6 of page 1.
  EXPECT_EQ(app.search_hits.size(), 3u);
  EXPECT_EQ(app.searched_query, "Alpha");
  EXPECT_EQ(app.current_hit, 0u);
  EXPECT_EQ(label(), "1 of 3");
  EXPECT_TRUE(field_has_focus()) << "the field takes the focus back after Enter";

  press(ImGuiKey_Enter, Key::Enter);
  EXPECT_EQ(app.current_hit, 1u);
  press(ImGuiKey_Enter, Key::Enter, true);
  EXPECT_EQ(app.current_hit, 0u);
  press(ImGuiKey_Enter, Key::Enter, true);
  // The steps so far run 0, 1, 0, and going back from 0 wraps to 2, the last of three.
  EXPECT_EQ(app.current_hit, 2u) << "Shift+Enter on the first hit goes to the last";
  EXPECT_EQ(label(), "3 of 3");
  // The last hit lies on the second page, so stepping to a hit also changes the page.
  EXPECT_EQ(app.current_page, 1u);
  EXPECT_TRUE(app.search_open);

  type(" x");
  EXPECT_EQ(app.search_query, "Alpha x") << "typing goes on after the text";
  EXPECT_EQ(label(), "<none>") << "the count hides while the query differs";
  // ImGui keeps the keypad's Enter apart from the main one, while the App has a single Enter key,
  // so the field must accept both.
  press(ImGuiKey_KeyPadEnter, Key::Enter);
  EXPECT_EQ(app.searched_query, "Alpha x") << "a changed query searches anew";
  EXPECT_TRUE(app.search_hits.empty());
  EXPECT_EQ(label(), "No matches");
}

TEST_F(SearchBar, EscapeLeavesTheFieldKeepingTheQueryAndASecondEscapeClosesTheBar) {
  App& app = ui.app();
  type("beta");
  press(ImGuiKey_Enter, Key::Enter);
  ASSERT_EQ(app.search_hits.size(), 1u);
  // Leaves the query changed but not searched, which shows below whether Escape keeps an edit or
  // restores earlier text. ImGui's text field restores it by default.
  type("x");
  press(ImGuiKey_Escape, Key::Escape);
  EXPECT_FALSE(field_has_focus());
  EXPECT_EQ(app.search_query, "betax") << "Escape does not put the old text back";
  EXPECT_TRUE(app.search_open) << "the first Escape only leaves the field";

  press(ImGuiKey_Escape, Key::Escape);
  EXPECT_FALSE(app.search_open);
  EXPECT_EQ(app.search_hits.size(), 1u) << "the hits stay for when the bar opens again";
}

TEST_F(SearchBar, TheArrowButtonsStepOrSearchAnewAndTheCloseButtonClosesTheBar) {
  App& app = ui.app();
  type("alpha");
  items.click("search_next");
  EXPECT_EQ(app.search_hits.size(), 3u) << "the first press with a new query searches";
  EXPECT_EQ(app.current_hit, 0u);
  items.click("search_next");
  EXPECT_EQ(app.current_hit, 1u);
  items.click("search_previous");
  items.click("search_previous");
  // From hit 1 the two clicks go to 0 and then wrap to 2.
  EXPECT_EQ(app.current_hit, 2u);

  // Setting the query directly is enough: a button compares it with the last searched one, so even
  // "previous" starts a new search here instead of stepping.
  app.search_query = "gamma";
  items.click("search_previous");
  EXPECT_EQ(app.searched_query, "gamma");
  // The hit is on page 1, starts at character 0 and covers the five letters of "gamma".
  EXPECT_EQ(app.search_hits, (std::vector<SearchHit>{{1, 0, 5}}));

  items.click("search_close");
  EXPECT_FALSE(app.search_open);
  EXPECT_EQ(app.search_hits.size(), 1u);
}

TEST_F(SearchBar, TheRowRunsFromTheFieldToTheCloseButtonAtTheRightEnd) {
  const ImRect bar_rect = bar()->Rect();
  const Rect field = items.rect("search_query");
  const Rect previous = items.rect("search_previous");
  const Rect next = items.rect("search_next");
  const Rect close = items.rect("search_close");
  EXPECT_EQ(field.width(), 280);
  // The strict comparisons here and below demand a gap between neighbours, not just the right
  // order.
  EXPECT_LT(field.max.x, previous.min.x);
  EXPECT_LT(previous.max.x, next.min.x);
  EXPECT_FLOAT_EQ(close.max.x, bar_rect.Max.x - 12) << "the bar's right margin is 12";
  EXPECT_FLOAT_EQ(field.center().y, close.center().y) << "the row's parts are centred on one line";
}

}  // namespace
}  // namespace qv
