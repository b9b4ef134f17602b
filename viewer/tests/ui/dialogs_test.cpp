// The modal dialogs in headless frames: what each answer does, and their failures.

#include <gtest/gtest.h>

#include <functional>

#include "app/exporting.hpp"
#include "app/merging.hpp"
#include "app/toolbar_actions.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "item_watch.hpp"

namespace qv {
namespace {

using test::WatchedUi;

// Runs the modal dialogs in headless frames against a real App. A test loads a document, opens a
// dialog through its opener or by filling the App field that gates it, draws a few frames, and
// then clicks or types by item id. Results are read from the App, from the texts the item watch
// saw, and from the requests kept by the scripted file dialogs. A dialog is open while its field
// is set, so closing shows as that field going empty. The interface language outlives a test and
// is therefore put back to English.
class Dialogs : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
    ui.app().is_default_app = true;
  }
  void TearDown() override { set_ui_language(Lang::En); }

  // A real document in the active tab.
  void open(const Bytes& bytes, const char* name, std::optional<std::string> password = std::nullopt) {
    ui.app().document = test::open_fixture(bytes, std::move(password));
    ui.app().document->name = name;
  }
  // A real document in a parked tab after the active one.
  void park(const Bytes& bytes, const char* name) {
    // The tab is appended but not made active, so app.document stays the one that open() put
    // there.
    TabState parked = TabState::new_tab();
    parked.document = test::open_fixture(bytes);
    parked.document->name = name;
    ui.app().tabs.push_back(std::move(parked));
  }
  // The last two values give a row that is ticked and that, unlike a row from a tab, can be
  // removed.
  MergeEntry added_file(const char* name, Bytes bytes) { return {name, std::move(bytes), std::nullopt, true, false}; }

  WatchedUi ui;
};

TEST_F(Dialogs, MergingTwoTabsOpensTheResultAsANewModifiedTab) {
  open(test::sized_pages_pdf({{595, 842}, {595, 842}}), "one.pdf");
  park(test::text_pdf({"second"}), "two.pdf");
  open_merge_dialog(ui.app());
  EXPECT_TRUE(ui.ui.dialogs.open_requests.empty()) << "two rows: no file dialog";
  ui.frames(2);
  // The texts come in drawing order, so this checks the order of the rows as well: the active tab,
  // then the parked one.
  EXPECT_EQ(ui.watch.texts("##merge_row"), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  EXPECT_EQ(ui.watch.texts("##position"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ui.watch.texts("##origin"), (std::vector<std::string>{"tab", "tab"}));
  EXPECT_FALSE(ui.watch.seen("##remove")) << "rows from tabs can only be unticked";
  EXPECT_EQ(ui.watch.text("##merge"), "Merge (2)");

  ui.click("##merge");
  App& app = ui.app();
  EXPECT_FALSE(app.merge_list);
  EXPECT_FALSE(app.error);
  // The merge leaves its two source tabs alone and adds the result as a third, which becomes the
  // active one.
  EXPECT_EQ(test::titles(app), (std::vector<std::string>{"one.pdf", "two.pdf", "Merged.pdf"}));
  ASSERT_TRUE(app.document);
  // Two pages from one.pdf and one from two.pdf.
  EXPECT_EQ(app.document->pages.size(), 3u);
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.status, "2 PDFs merged – remember to save.");
}

TEST_F(Dialogs, AProtectedFileMakesTheMergeFailAndTheDialogStaysWithItsRows) {
  open(test::text_pdf({"first"}), "one.pdf");
  open_merge_dialog(ui.app());
  ASSERT_EQ(ui.ui.dialogs.open_requests.size(), 1u) << "one row: more files are asked for at once";
  EXPECT_TRUE(ui.ui.dialogs.open_requests[0].multiple);
  // The scripted file dialog returned no files, so the second row is put in by hand.
  ui.app().merge_list->rows.push_back(added_file("locked.pdf", test::protected_pdf()));
  ui.frames(2);
  ui.click("##merge");
  ASSERT_TRUE(ui.app().error);
  EXPECT_EQ(*ui.app().error,
            "Merging failed:\nlocked.pdf: password protected – open it on its own first and save it without a password.");
  // The merge is all or nothing: no tab is added, and both rows are kept so that the offending one
  // can be unticked or removed.
  ASSERT_TRUE(ui.app().merge_list);
  EXPECT_EQ(ui.app().merge_list->rows.size(), 2u);
  EXPECT_EQ(test::titles(ui.app()).size(), 1u);

  // OK closes the error only; Escape then answers the merge dialog.
  ui.frames(2);
  ui.click("##error_ok");
  EXPECT_FALSE(ui.app().error);
  EXPECT_TRUE(ui.app().merge_list);
  // Puts the error back while the merge dialog is still open, so that both are drawn when Escape
  // is pressed.
  ui.app().error = "again";
  ui.frames(2);
  ui.press(Key::Escape);
  EXPECT_FALSE(ui.app().error);
  EXPECT_FALSE(ui.app().merge_list) << "one Escape answers both dialogs";
}

TEST_F(Dialogs, AProtectedTabMergesWithItsProtectionRemoved) {
  open(test::protected_pdf(), "secret.pdf", test::PROTECTED_PASSWORD);
  park(test::text_pdf({"open"}), "open.pdf");
  open_merge_dialog(ui.app());
  ASSERT_EQ(ui.app().merge_list->rows.size(), 2u);
  // Loading without a password succeeds only if the row holds an unprotected copy. A protected
  // file added from disk, by contrast, makes the merge fail.
  EXPECT_TRUE(load_document(share_bytes(ui.app().merge_list->rows[0].bytes), std::nullopt, std::nullopt));
}

TEST_F(Dialogs, RowsMoveAreUntickedAndRemovedInsideTheDialog) {
  // The rows carry no PDF bytes, which is enough because nothing in this test gets as far as
  // merging.
  ui.app().merge_list = MergeList{std::nullopt,
                                  {added_file("a.pdf", {}), added_file("b.pdf", {}), added_file("c.pdf", {})}};
  ui.frames(2);
  // The second argument picks among items with the same id, counted from 0 in drawing order: this
  // is the down button of a.pdf.
  ui.click("##down", 0);
  ui.frame();
  EXPECT_EQ(ui.watch.texts("##merge_row"), (std::vector<std::string>{"b.pdf", "a.pdf", "c.pdf"}));
  EXPECT_EQ(ui.app().merge_list->moved_row, 1u) << "the moved row is highlighted where it now stands";

  ui.click("##include", 0);
  ui.frame();
  // The unticked b.pdf keeps its place but loses its number, and the rows after it close the gap.
  // The button counts ticked rows only.
  EXPECT_EQ(ui.watch.texts("##position"), (std::vector<std::string>{"–", "1", "2"}));
  EXPECT_EQ(ui.watch.text("##merge"), "Merge (2)");

  ui.click("##remove", 1);
  ui.frame();
  EXPECT_EQ(ui.watch.texts("##merge_row"), (std::vector<std::string>{"b.pdf", "c.pdf"}));
  // The highlight is a row index, and after a removal it could point at a different file.
  EXPECT_FALSE(ui.app().merge_list->moved_row);
  // Two rows are left, but b.pdf is still unticked, so only c.pdf counts.
  EXPECT_EQ(ui.watch.text("##merge"), "Merge (1)");
  ui.click("##merge");
  EXPECT_TRUE(ui.app().merge_list) << "below two rows the merge button does nothing";
  EXPECT_FALSE(ui.app().error);

  ui.click("##merge_row", 1);
  // A click on a row sets the same highlight that moving a row does.
  EXPECT_EQ(ui.app().merge_list->moved_row, 1u);
  ui.press(Key::Enter);
  EXPECT_TRUE(ui.app().merge_list) << "Enter does not merge";
  ui.click("##add_files");
  EXPECT_EQ(ui.ui.dialogs.open_requests.size(), 1u);
  EXPECT_TRUE(ui.app().merge_list);
}

TEST_F(Dialogs, MatchingPasswordsAndEnterSetTheProtectionAndRemoveTakesItOff) {
  open(test::text_pdf({"plain"}), "doc.pdf");
  open_password_form(ui.app());
  // No field is clicked before typing, so these frames also give the first entry time to take the
  // keyboard focus.
  ui.frames(3);
  EXPECT_EQ(ui.watch.text("##first_label"), "Password");
  EXPECT_FALSE(ui.watch.seen("##remove_protection"));
  ui.type("pw-1");
  ui.click("##repeat_password");
  ui.type("pw-2");
  EXPECT_TRUE(ui.watch.seen("##mismatch"));
  ui.press(Key::Enter);
  EXPECT_TRUE(ui.app().password_form) << "Enter does nothing while the entries differ";
  // The button has to refuse as Enter does; the two ways of confirming are checked separately.
  ui.click("##set_password");
  EXPECT_TRUE(ui.app().password_form);
  EXPECT_FALSE(ui.app().document->encrypted);

  ui.click("##repeat_password");
  // Turns "pw-2" into "pw-1": Backspace takes off the 2 and the 1 is typed in its place.
  ui.widget_key(ImGuiKey_Backspace);
  ui.type("1");
  EXPECT_FALSE(ui.watch.seen("##mismatch"));
  ui.press(Key::Enter);
  EXPECT_FALSE(ui.app().password_form);
  // Only the document in memory is marked here; as the status says, the protection takes effect on
  // saving.
  EXPECT_TRUE(ui.app().document->encrypted);
  EXPECT_EQ(ui.app().document->password, "pw-1");
  EXPECT_EQ(ui.app().status, "Password set – applied when you save");

  open_password_form(ui.app());
  ui.frames(3);
  // The form now opens on a protected document, so the labels speak of a change and the remove
  // button exists.
  EXPECT_EQ(ui.watch.text("##first_label"), "New password");
  EXPECT_EQ(ui.watch.text("##set_password"), "Change password");
  ui.click("##remove_protection");
  EXPECT_FALSE(ui.app().password_form);
  EXPECT_FALSE(ui.app().document->encrypted);
  EXPECT_EQ(ui.app().status, "Password removed – applied when you save");
  // Setting and removing the password are one undo step each; the refused attempts left none.
  EXPECT_EQ(ui.app().undo.size(), 2u);
}

TEST_F(Dialogs, ThePasswordFormIsDroppedWithoutADocumentAndEscapeCancelsIt) {
  open_password_form(ui.app());
  ui.frame();
  // One frame is enough to drop the form, so it never waits for a document to appear.
  EXPECT_FALSE(ui.app().password_form);
  EXPECT_FALSE(ui.watch.seen("##new_password"));

  open(test::text_pdf({"plain"}), "doc.pdf");
  open_password_form(ui.app());
  ui.frames(3);
  ui.type("x");
  ui.press(Key::Escape);
  EXPECT_FALSE(ui.app().password_form);
  // What was typed before Escape is thrown away.
  EXPECT_FALSE(ui.app().document->encrypted);
}

TEST_F(Dialogs, ExportingOnePageProposesItsFileNameAndStartsTheJob) {
  open(test::sized_pages_pdf({{595, 842}, {595, 842}, {595, 842}}), "report.pdf");
  // From and to are page numbers counted from 1, so 3 to 3 is the last page of this document.
  ui.app().export_options = ExportOptions{3, 3, 150, PageChoice::Range, ExportFormat::Png};
  ui.frames(2);
  ui.click("##export_start");
  EXPECT_FALSE(ui.app().export_options);
  ASSERT_EQ(ui.ui.dialogs.save_requests.size(), 1u);
  // The name is built from the document's name without ".pdf", the page number as the user counts
  // it, and the extension of the chosen format.
  EXPECT_EQ(ui.ui.dialogs.save_requests[0].suggested_name, "report_Page_3.png");
  EXPECT_FALSE(ui.app().job) << "the Save dialog was cancelled";

  set_ui_language(Lang::De);
  ui.app().export_options = ExportOptions{3, 3, 150, PageChoice::Range, ExportFormat::Jpg};
  // Answers are queued for the next Save dialog; with none queued, as above, the dialog counts as
  // cancelled.
  ui.ui.dialogs.save_answers.push_back("/tmp/unused.jpg");
  ui.frames(2);
  ui.click("##export_start");
  // The word for the page follows the interface language. at() throws if the second request was
  // never made, where [] would read past the end.
  EXPECT_EQ(ui.ui.dialogs.save_requests.at(1).suggested_name, "report_Seite_3.jpg");
  ASSERT_TRUE(ui.app().job);
  EXPECT_EQ(ui.app().job->kind, JobKind::Export);
  EXPECT_EQ(ui.app().job->total, 1u);

  // While that job runs another export does nothing.
  ui.app().export_options = default_export_options(3);
  ui.frames(2);
  ui.click("##export_start");
  // Still two requests: the export is turned away before a file name is asked for.
  EXPECT_EQ(ui.ui.dialogs.save_requests.size(), 2u);
}

TEST_F(Dialogs, MarksThatCannotBeWrittenInStopTheExportWithTheirError) {
  ui.app().document = test::fake_document({{595, 842}}, "broken.pdf");  // bytes PDFium cannot read
  ui.app().export_options = default_export_options(1);
  ui.ui.dialogs.save_answers.push_back("/tmp/unused.png");
  ui.frames(2);
  ui.click("##export_start");
  // The Save dialog is asked and answered before the unreadable document is noticed, so the
  // failure arrives as an error after a file was chosen, and no job is started.
  EXPECT_EQ(ui.ui.dialogs.save_requests.at(0).suggested_name, "broken_Page_1.png") << "one page: All";
  EXPECT_TRUE(ui.app().error);
  EXPECT_FALSE(ui.app().job);
}

TEST_F(Dialogs, TheExportDialogShowsTheDpiAndThePageCountAndEscapeClosesIt) {
  ui.app().export_options = default_export_options(0);
  ui.frames(2);
  EXPECT_EQ(ui.watch.text("##dpi"), "150 dpi");
  EXPECT_EQ(ui.watch.text("##pages_all"), "All (1)") << "without a document the page count is 1";
  ui.click("##export_start");
  EXPECT_FALSE(ui.app().export_options);
  EXPECT_TRUE(ui.ui.dialogs.save_requests.empty()) << "and the export does nothing";

  ui.app().export_options = default_export_options(0);
  ui.frames(2);
  ui.press(Key::Enter);
  EXPECT_TRUE(ui.app().export_options) << "Enter means nothing here";
  ui.press(Key::Escape);
  EXPECT_FALSE(ui.app().export_options);
}

TEST(ExportPages, TheRangeWorksEitherWayRoundAndIsPulledIntoTheDocument) {
  // The range runs from 1, while the current page and the returned indices run from 0.
  auto pages = [](PageChoice choice, std::uint64_t from, std::uint64_t to, std::uint64_t count, std::uint64_t current) {
    return export_page_list(ExportOptions{from, to, 150, choice, ExportFormat::Png}, count, current);
  };
  using V = std::vector<std::size_t>;
  // The ends are swapped to 3 to 7 and cut at page 5, which gives pages 3 to 5 and so the indices
  // 2, 3 and 4.
  EXPECT_EQ(pages(PageChoice::Range, 7, 3, 5, 0), (V{2, 3, 4}));
  // Page 0 does not exist and is raised to page 1, index 0.
  EXPECT_EQ(pages(PageChoice::Range, 0, 0, 5, 0), (V{0}));
  // The range 1 to 5 is ignored; the current page is already an index and passes through
  // unchanged.
  EXPECT_EQ(pages(PageChoice::Current, 1, 5, 5, 3), (V{3}));
  EXPECT_EQ(pages(PageChoice::All, 2, 2, 3, 1), (V{0, 1, 2}));
  EXPECT_EQ(pages(PageChoice::All, 1, 1, 0, 0), V{}) << "nothing to export from a document without pages";
}

TEST_F(Dialogs, AWrongPasswordBringsThePromptBackWithItsWarning) {
  // The prompt is filled in by hand with the protected bytes already in memory, so no file has to
  // be opened first.
  ui.app().password_prompt = PendingPassword{"", std::nullopt, "secret.pdf", share_bytes(test::protected_pdf()), false};
  ui.frames(3);
  EXPECT_FALSE(ui.watch.seen("##wrong_password")) << "not on the first prompt";
  ui.type("nope");
  ui.press(Key::Enter);
  ui.frames(2);
  // A wrong password does not end the attempt: the prompt is set again, this time with its
  // warning.
  ASSERT_TRUE(ui.app().password_prompt);
  EXPECT_EQ(ui.watch.text("##wrong_password"), "Wrong password. Please try again.");
  set_ui_language(Lang::De);
  // The warning is worded anew when it is drawn, so one frame after the language switch shows it
  // in German.
  ui.frame();
  EXPECT_EQ(ui.watch.text("##wrong_password"), "Das Passwort stimmt nicht. Bitte erneut versuchen.");
  ui.click("##password_cancel");
  EXPECT_FALSE(ui.app().password_prompt);
  EXPECT_FALSE(ui.app().document);
}

TEST_F(Dialogs, TheAboutBoxNamesTheKeysInTheInterfaceLanguageAndEscapeClosesIt) {
  // The box has to draw without its logo image too, simply leaving that item out.
  ui.app().logo.reset();
  ui.app().about_open = true;
  ui.frames(2);
  EXPECT_FALSE(ui.watch.seen("##about_logo"));
  EXPECT_EQ(ui.watch.text("##about_title"), "Quillvane 1.6.4");
  EXPECT_EQ(ui.watch.texts("##shortcut_keys"),
            (std::vector<std::string>{"Ctrl+O / S / P", "Ctrl+F", "Ctrl+Z / Y", "Ctrl+C / X / V", "Del", "Ctrl+wheel",
                                      "Ctrl+0", "V H T P W"}));
  // Counted from 0, row 4 is the one for "Del"; row 5, checked in German below, is the mouse
  // wheel.
  EXPECT_EQ(ui.watch.text("##shortcut_description", 4), "Delete element or pages");
  set_ui_language(Lang::De);
  ui.frame();
  EXPECT_EQ(ui.watch.texts("##shortcut_keys"),
            (std::vector<std::string>{"Strg+O / S / P", "Strg+F", "Strg+Z / Y", "Strg+C / X / V", "Entf", "Strg+Mausrad",
                                      "Strg+0", "V H T P W"}));
  EXPECT_EQ(ui.watch.text("##shortcut_description", 5), "Zoomen");
  ui.press(Key::Escape);
  EXPECT_FALSE(ui.app().about_open);
  // The key names go in as German and come out part by part in the requested language: Strg as
  // Ctrl, Entf as Del, Mausrad as wheel.
  EXPECT_EQ(shortcut_keys_text("Strg+Entf+Mausrad", Lang::En), "Ctrl+Del+wheel");
}

TEST_F(Dialogs, TheDialogOfTheHostsFirstGateLiesInFrontAndTheBackdropTakesNoClicks) {
  ui.app().merge_list = MergeList{};
  ui.app().error = "first";
  ui.frames(2);
  ImGuiWindow* error = ImGui::FindWindowByName(ERROR_DIALOG_ID);
  ImGuiWindow* merge = ImGui::FindWindowByName(MERGE_DIALOG_ID);
  ASSERT_TRUE(error && merge);
  // ImGui keeps its windows in display order from back to front, so the larger index lies further
  // forward.
  const ImVector<ImGuiWindow*>& windows = GImGui->Windows;
  EXPECT_GT(windows.index_from_ptr(std::find(windows.begin(), windows.end(), error)),
            windows.index_from_ptr(std::find(windows.begin(), windows.end(), merge)));
  // A click on the backdrop beside the dialogs must not dismiss either of them or reach what lies
  // behind.
  ui.ui.click({5, 870});
  EXPECT_TRUE(ui.app().error);
  EXPECT_TRUE(ui.app().merge_list);
}

TEST_F(Dialogs, TheOrganisersKeysDoNothingWhileAnyDialogIsOpen) {
  struct Gate {
    const char* what;
    std::function<void(App&)> open;
  };
  // One entry for each field that can open a dialog here. A new modal dialog needs an entry too,
  // and its field belongs in the resets at the end of the loop.
  const Gate gates[] = {
      {"error", [](App& app) { app.error = "Something failed."; }},
      {"enter password", [](App& app) { app.password_prompt = PendingPassword{}; }},
      {"password protection", [](App& app) { app.password_form = PasswordForm{}; }},
      {"export", [](App& app) { app.export_options = ExportOptions{}; }},
      {"merge", [](App& app) { app.merge_list = MergeList{}; }},
      {"about", [](App& app) { app.about_open = true; }},
  };
  for (const Gate& gate : gates) {
    for (const auto& [key, name] : {std::pair{Key::Delete, "Delete"}, {Key::Escape, "Escape"}, {Key::Enter, "Enter"}}) {
      SCOPED_TRACE(::testing::Message() << gate.what << " dialog, " << name);
      App& app = ui.app();
      // Each pass starts with three pages, one of them selected, so that a Delete leaking through
      // would really remove something and Escape would have an organiser to close.
      open(test::sized_pages_pdf({{595, 842}, {595, 842}, {595, 842}}), "pages.pdf");
      app.modified = false;
      app.organiser_open = true;
      app.selected_pages = {1};
      gate.open(app);
      ui.frames(3);
      ui.press(key);
      EXPECT_TRUE(app.organiser_open) << "the organiser closed behind the dialog";
      EXPECT_EQ(app.document->pages.size(), 3u) << "pages were deleted behind the dialog";
      EXPECT_FALSE(app.modified);
      // Clears all the gates, not just the one opened: some keys leave their dialog standing, and
      // it would still be there in the next pass.
      app.error.reset();
      app.password_prompt.reset();
      app.password_form.reset();
      app.export_options.reset();
      app.merge_list.reset();
      app.about_open = false;
    }
  }
  // With the dialogs gone the same keys act again.
  ui.frames(2);
  // Without this counter-check the loop would also pass if the organiser never reacted to keys.
  // The selection from the last pass still stands, so one of three pages goes.
  ui.press(Key::Delete);
  EXPECT_EQ(ui.app().document->pages.size(), 2u);
  ui.press(Key::Escape);
  EXPECT_FALSE(ui.app().organiser_open);
}

}  // namespace
}  // namespace qv
