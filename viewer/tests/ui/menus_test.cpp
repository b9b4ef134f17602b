// The main menu with its submenus, and the welcome screen, in headless frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <fstream>

#include "app/settings.hpp"
#include "app/ui/menus.hpp"
#include "fixtures/test_files.hpp"
#include "item_watch.hpp"
#include "platform/settings_store.hpp"

namespace qv {
namespace {

using test::WatchedUi;

// Drives the menus and the welcome screen by item name: a helper clicks or hovers an item where
// its last drawing left it, the frames that follow let the interface react, and the checks read
// the app state, the recorded dialog requests and the items of the newest frame. Clicks and
// visibility both come from the last frame, so a change needs a drawn frame before a test looks
// for an item or aims at it. DocumentMenu adds a document to this fixture; the Escape cases and
// the welcome screen build their own interface. The interface language outlives a test, so the
// setups begin with English.
class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    ui.app().is_default_app = true;  // the default-app entry would start the desktop's settings
    // The first click needs the button's rectangle, which exists only once a frame has drawn it.
    ui.frames(2);
  }
  // The entry "##open" stands for the whole menu. A failed assertion here ends only this helper,
  // so the calling test runs on with the menu closed.
  void open_menu() {
    ui.click("menu_button");
    ui.frames(2);
    ASSERT_TRUE(ui.watch.seen("##open")) << "the menu is open";
  }
  // Submenus open by hovering, not by a click. Nothing is checked here, so a caller that relies on
  // the submenu asserts one of its entries itself.
  void open_submenu(const char* entry) {
    ui.hover(entry);
    ui.frames(2);
  }
  // Tells what the last frame drew. Right after a click that frame may still hold the menu, which
  // is why the tests draw one more before they expect it gone.
  bool menu_open() const { return ui.watch.seen("##open"); }
  WatchedUi ui;
};

// Starts from German in both the interface and the settings, so that choosing English is a real
// change in each of them.
TEST_F(MainMenu, ChoosingALanguageSwitchesAtOnceStoresTheSettingsResendsTheTitleAndCloses) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "app.json");
  ui.ui.shell.settings_store = &store;
  set_ui_language(Lang::De);
  ui.app().settings.lang = Lang::De;
  ui.frames(2);
  // Counted after the frames that follow the switch to German, so that the one title expected
  // later can only come from the choice.
  const std::size_t titles = ui.ui.shell.titles.size();
  ui.app().status = "Text kopiert";

  open_menu();
  open_submenu("##language");
  ASSERT_TRUE(ui.watch.seen("##lang_en"));
  EXPECT_EQ(ui.watch.text("##lang_system"), "Wie das System");
  ui.click("##lang_en");
  EXPECT_EQ(ui.app().settings.lang, Lang::En);
  EXPECT_EQ(ui_language(), Lang::En);
  // No frame is drawn between the click and this check: storing must not wait for a later one.
  ASSERT_TRUE(store.text(SETTINGS_KEY)) << "the settings were stored in the frame of the choice";
  EXPECT_EQ(parse_settings_text(*store.text(SETTINGS_KEY))->lang, Lang::En);
  EXPECT_FALSE(ui.app().settings_dirty) << "the update stored them and cleared the flag";
  EXPECT_EQ(ui.app().status, "") << "the message was in the language that went";
  ui.frame();
  EXPECT_EQ(ui.ui.shell.titles.size(), titles + 1) << "the title went out again although its text is the same";
  EXPECT_FALSE(menu_open());
}

// The setting is already empty, which is what this entry chooses. The choice must still read the
// desktop's language again and send the title.
TEST_F(MainMenu, SameAsWindowsFollowsTheDesktopAndAChoiceAlreadyMadeCountsAgain) {
  const char* before = std::getenv("LANGUAGE");
  // A copy is needed because setenv may invalidate the text getenv returned; afterwards the
  // pointer only tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  setenv("LANGUAGE", "de_AT", 1);
  ui.app().settings.lang = std::nullopt;
  open_menu();
  open_submenu("##language");
  // A marker that no real title equals; if it survives the click, the title was not renewed.
  ui.app().window_title = "kept";
  ui.click("##lang_system");
  EXPECT_EQ(ui.app().settings.lang, std::nullopt);
  EXPECT_EQ(ui_language(), Lang::De) << "the desktop asks for German";
  EXPECT_NE(ui.app().window_title, "kept") << "emptied, then sent again";
  // An unset variable and an empty one are different states, so each is put back as it was. The
  // checks above do not end the test, so this also runs after one of them fails.
  if (before) setenv("LANGUAGE", saved.c_str(), 1);
  else unsetenv("LANGUAGE");
  set_ui_language(Lang::En);
}

// The fixture has no document. A click on a grey entry runs nothing but closes the menu, so the
// menu is opened anew before each entry.
TEST_F(MainMenu, WithoutADocumentSaveAndTheDocumentMenuAreGreyAndTheRestWorks) {
  open_menu();
  ui.click("##save");
  EXPECT_TRUE(ui.ui.dialogs.save_requests.empty());
  ui.frame();
  EXPECT_FALSE(menu_open()) << "a click inside closes the menu all the same";
  open_menu();
  ui.click("##export");
  EXPECT_FALSE(ui.app().export_options);
  open_menu();
  ui.click("##about");
  EXPECT_TRUE(ui.app().about_open);
}

// The requests pile up in order: index 0 belongs to opening, index 1 to converting. Only the
// difference of their filters is checked, not their content.
TEST_F(MainMenu, OpenAndConvertAskForFilesWithTheirPurposes) {
  open_menu();
  ui.click("##open");
  ASSERT_EQ(ui.ui.dialogs.open_requests.size(), 1u);
  EXPECT_TRUE(ui.ui.dialogs.open_requests[0].multiple);
  open_menu();
  ui.click("##convert");
  ASSERT_EQ(ui.ui.dialogs.open_requests.size(), 2u);
  EXPECT_NE(ui.ui.dialogs.open_requests[1].filters, ui.ui.dialogs.open_requests[0].filters);
}

// The entry speaks of showing and the setting of hiding, so one click on it has to leave
// hide_sidebar true.
TEST_F(MainMenu, TheSidebarSwitchShowsTheInverseOfTheSettingAndClosesTheMenu) {
  open_menu();
  ui.click("##show_sidebar");
  EXPECT_TRUE(ui.app().settings.hide_sidebar);
  EXPECT_FALSE(ui.app().settings_dirty);
  ui.frame();
  EXPECT_FALSE(menu_open());
}

// The list keeps the order of the settings and does not sort: b.pdf stays before a.pdf, so index 1
// is a.pdf from the subfolder.
TEST_F(MainMenu, RecentFilesListsTheFileNamesOrSaysThereAreNone) {
  open_menu();
  open_submenu("##recent");
  EXPECT_EQ(ui.watch.text("##no_recent_files"), "No files yet");
  ui.ui.click({1200, 860});  // outside the menu
  ui.frame();
  // open_menu clicks the menu button, so the second opening has to start from a closed menu.
  ASSERT_FALSE(menu_open());

  ui.app().settings.recent = {"/nowhere/b.pdf", "/nowhere/sub/a.pdf"};
  open_menu();
  open_submenu("##recent");
  EXPECT_EQ(ui.watch.texts("##recent_entry"), (std::vector<std::string>{"b.pdf", "a.pdf"}));
  // Empties the queue, so that the single message counted below comes from the click.
  drain_ui_messages();
  ui.click("##recent_entry", 1);
  const std::vector<UiMessage> messages = drain_ui_messages();
  ASSERT_EQ(messages.size(), 1u) << "the file is read and reported";
  EXPECT_TRUE(std::holds_alternative<ShowError>(messages[0])) << "it does not exist";
  ui.frame();
  EXPECT_FALSE(menu_open());
}

// The text follows the flag while the menu stays open: one frame after the change it already
// offers the action. The entry is read but not clicked.
TEST_F(MainMenu, TheDefaultAppEntryNamesTheState) {
  open_menu();
  EXPECT_EQ(ui.watch.text("##default_app"), "Quillvane is the default PDF app");
  ui.app().is_default_app = false;
  ui.frame();
  EXPECT_EQ(ui.watch.text("##default_app"), "Set as default PDF app …");
}

// Adds a two-page document after the base setup and draws again, so that the rectangles used for
// clicks belong to the layout with a document.
class DocumentMenu : public MainMenu {
 protected:
  void SetUp() override {
    MainMenu::SetUp();
    ui.app().document = test::fake_document({{595, 842}, {595, 842}}, "two.pdf");
    ui.frames(2);
  }
};

// The text is typed without clicking a field first, so it lands in new_password only if the dialog
// gave that field the focus by itself.
TEST_F(DocumentMenu, PasswordProtectionOpensTheDialogEmptyWithTheFocusInItsFirstField) {
  open_menu();
  ui.click("##password");
  ASSERT_TRUE(ui.app().password_form);
  ui.frames(2);  // the focus arrives a frame later
  ui.type("abc");
  EXPECT_EQ(ui.app().password_form->new_password, "abc");
  EXPECT_EQ(ui.app().password_form->repeat, "");
}

// The range ends at 2 because the fixture's document has two pages.
TEST_F(DocumentMenu, ExportOpensTheDialogWithCurrentPageForALongerDocument) {
  open_menu();
  ui.click("##export");
  ASSERT_TRUE(ui.app().export_options);
  EXPECT_EQ(ui.app().export_options->pages, PageChoice::Current);
  EXPECT_EQ(ui.app().export_options->range_to, 2u);
}

// The entry sets the flag instead of toggling it: a second choice with the organiser already open
// leaves it open.
TEST_F(DocumentMenu, SortPagesOpensTheOrganiserButNeverClosesIt) {
  open_menu();
  ui.click("##sort_pages");
  EXPECT_TRUE(ui.app().organiser_open);
  open_menu();
  ui.click("##sort_pages");
  EXPECT_TRUE(ui.app().organiser_open);
}

TEST_F(DocumentMenu, TheCurrentPageMenuRunsItsCommandAtOnce) {
  open_menu();
  open_submenu("##current_page");
  ASSERT_TRUE(ui.watch.seen("##insert_pdf"));
  ui.click("##insert_pdf");
  ASSERT_EQ(ui.ui.dialogs.open_requests.size(), 1u) << "ChooseInsertFile asks for one PDF";
  EXPECT_FALSE(ui.ui.dialogs.open_requests[0].multiple);
  ui.frame();
  EXPECT_FALSE(menu_open());
}

// Escape over an open menu closes it and does nothing else in that press: the tool, the mark
// selection, the search bar and the organiser stay as they were.
TEST(EscapeOverAMenu, ClosesTheMenuAndNothingElse) {
  // Each case names a menu, says whether the organiser is open beneath it, and holds the gesture
  // that opens it.
  struct Case {
    const char* name;
    bool organiser;
    std::function<void(WatchedUi&)> open;
  };
  const auto right_click = [](WatchedUi& u, Point at) { u.ui.click(at, ImGuiMouseButton_Right); };
  const std::vector<Case> cases{
      {"main menu", false, [](WatchedUi& u) { u.click("menu_button"); }},
      {"a submenu of the main menu", false,
       [](WatchedUi& u) {
         u.click("menu_button");
         u.frames(2);
         u.hover("##language");
       }},
      {"rotate drop-down", false, [](WatchedUi& u) { u.click("##rotate_more"); }},
      {"page context menu", false, [&](WatchedUi& u) { right_click(u, u.app().view_rect.center()); }},
      {"sidebar tile menu", false, [&](WatchedUi& u) { right_click(u, u.watch.rect("thumb1").center()); }},
      {"organiser tile menu", true, [&](WatchedUi& u) { right_click(u, u.watch.rect("orgpage1").center()); }},
  };
  // An entry on the popup stack has no window until the popup is first drawn, hence the null
  // check. WasActive is copied from Active when a new frame begins and so lags one frame behind,
  // which is why two frames pass before each call.
  const auto popup_shown = [] {
    return std::ranges::any_of(GImGui->OpenPopupStack,
                               [](const ImGuiPopupData& p) { return p.Window && p.Window->WasActive; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_ui_language(Lang::En);
    // A new interface for every case, so that no popup, tool or selection carries over from the
    // one before.
    WatchedUi ui;
    App& app = ui.app();
    app.document = test::fake_document({{595, 842}, {595, 842}, {595, 842}}, "three.pdf");
    app.organiser_open = c.organiser;
    app.tool = Tool::Highlight;
    app.search_open = true;
    ui.frames(3);
    app.selected_element = 7;
    c.open(ui);
    ui.frames(2);
    ASSERT_TRUE(popup_shown());

    // The key as the window delivers it: to the shortcuts and to the toolkit's widgets.
    ImGui::GetIO().KeysDown[ImGuiKey_Escape] = true;
    ui.press(Key::Escape);
    // Released after a single frame, so the toolkit does not see the key as held in the frames
    // that follow.
    ImGui::GetIO().KeysDown[ImGuiKey_Escape] = false;
    ui.frames(2);
    EXPECT_FALSE(popup_shown());
    EXPECT_EQ(app.tool, Tool::Highlight);
    EXPECT_EQ(app.selected_element, 7u);
    EXPECT_TRUE(app.search_open);
    EXPECT_EQ(app.organiser_open, c.organiser);

    // Shows that the first press was used up by the menu and that Escape is not simply dead. With
    // the organiser open this press closes it; otherwise it returns the tool from Highlight to
    // Select.
    ui.press(Key::Escape);
    EXPECT_EQ(app.organiser_open, false) << "with no menu open, Escape acts again";
    if (!c.organiser) {
      EXPECT_EQ(app.tool, Tool::Select);
    }
  }
}

// Draws nothing in its setup, so each test can fill the settings before the first frame.
class WelcomeScreen : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_language(Lang::En); }
  WatchedUi ui;
};

// Eight files are stored and the first six shown in stored order, so row 2 is file2.pdf. The file
// does not exist, and the error that names it proves which row was opened.
TEST_F(WelcomeScreen, ShowsAtMostSixRecentFilesAndAClickOpensOne) {
  for (int i = 0; i < 8; ++i) ui.app().settings.recent.push_back("/nowhere/file" + std::to_string(i) + ".pdf");
  ui.frames(2);
  EXPECT_EQ(ui.watch.count("##recent_row"), 6u);
  EXPECT_EQ(ui.watch.text("##recent_row", 0), "file0.pdf");
  drain_ui_messages();
  ui.click("##recent_row", 2);
  const std::vector<UiMessage> messages = drain_ui_messages();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<ShowError>(messages[0]));
  EXPECT_NE(std::get<ShowError>(messages[0]).text.find("file2.pdf"), std::string::npos);
}

TEST_F(WelcomeScreen, WithoutRecentFilesAndAsTheDefaultAppNothingFollowsTheHint) {
  ui.app().is_default_app = true;
  ui.frames(2);
  EXPECT_TRUE(ui.watch.seen("##drop_hint"));
  EXPECT_FALSE(ui.watch.seen("##recent_box"));
  EXPECT_FALSE(ui.watch.seen("##make_default"));
  ui.app().is_default_app = false;
  ui.frame();
  // Allows one unit of rounding: with the hint ending at y 500, the button may start at 525 or
  // lower.
  EXPECT_GE(ui.watch.rect("##make_default").min.y, ui.watch.rect("##drop_hint").max.y + 26 - 1);
}

// One click does both: the merge dialog exists with no rows, and the request for several files is
// already recorded. The empty-list text needs one more frame to be drawn.
TEST_F(WelcomeScreen, MergeOpensTheDialogAndAsksForFilesAtOnce) {
  ui.frames(2);
  ui.click("##welcome_merge");
  ASSERT_TRUE(ui.app().merge_list);
  EXPECT_TRUE(ui.app().merge_list->rows.empty());
  ASSERT_EQ(ui.ui.dialogs.open_requests.size(), 1u);
  EXPECT_TRUE(ui.ui.dialogs.open_requests[0].multiple);
  ui.frame();
  EXPECT_EQ(ui.watch.text("##merge_empty"), "No files yet – add at least two.");
}

// The title must not depend on the logo: with the logo gone its item is not drawn, yet the title
// still is.
TEST_F(WelcomeScreen, WithoutALogoTheTitleFollowsTheTopSpace) {
  ui.app().logo.reset();
  ui.frames(2);
  EXPECT_FALSE(ui.watch.seen("##welcome_logo"));
  EXPECT_TRUE(ui.watch.seen("##welcome_title"));
}

}  // namespace
}  // namespace qv
