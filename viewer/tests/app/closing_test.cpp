#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/closing.hpp"
#include "app/editing.hpp"
#include "app/tabs.hpp"
#include "app_fakes.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::AppHarness;

class Closing : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    // Questions, status lines and titles are compared as English text, so the language is fixed
    // before each test.
    set_ui_language(Lang::En);
  }

  // Tabs with real documents named after `names`, each saved in the temporary folder (or, for
  // a name starting with "!", at a path whose folder does not exist); `modified` by index.
  void open_tabs(const std::vector<std::string>& names, const std::vector<bool>& modified, std::uint64_t active) {
    App& app = h.app;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A fresh App already has one empty tab, which the first document fills. For later ones the
      // live state is parked in its own slot before a new slot becomes active; otherwise the next
      // document would overwrite the previous one.
      if (app.document) {
        app.tabs[app.active_tab] = take_tab_state(app);
        app.tabs.emplace_back();
        app.active_tab = app.tabs.size() - 1;
      }
      const bool broken = names[i].starts_with("!");
      const std::string name = broken ? names[i].substr(1) : names[i];
      app.document = test::open_fixture(test::text_pdf({name}));
      app.document->name = name;
      // Only the path is set and nothing is written, so a file found there later must come from a
      // save.
      app.document->path = broken ? dir.path() / "missing" / name : dir.path() / name;
      // Indexed together with names, so modified needs at least as many entries.
      app.modified = modified[i];
    }
    // The document built last is still live in the App; switching parks it and brings the wanted
    // tab's state back.
    switch_tab(app, active);
  }

  // The user closes the window; the frames that follow run the questions to their end.
  void close_window() {
    h.input.close_requested = true;
    // One close can need two questions, each preceded by a frame that shows its tab, so a single
    // frame would not be enough.
    for (int i = 0; i < 6; ++i) h.frame();
  }

  // Goes through tab_titles because the active tab's flag lives in the App while the others are
  // parked; the result is in tab order.
  std::vector<bool> modified_flags() const {
    std::vector<bool> flags;
    for (const TabTitle& t : tab_titles(h.app)) flags.push_back(t.modified);
    return flags;
  }

  AppHarness h;
  test::TempDir dir;
};

// Records which tab each frame's panels showed.
class ShownTabs final : public FrameDrawer {
 public:
  // Keeps a reference, so the list must live as long as frames are drawn with this drawer.
  explicit ShownTabs(std::vector<std::string>& shown) : shown_(shown) {}
  void draw_panels(App& app, FrameInput&, ShellPort&) override {
    shown_.push_back(app.document ? document_title(*app.document) : "no document");
  }

 private:
  std::vector<std::string>& shown_;
};

TEST_F(Closing, EachTabIsShownBeforeTheQuestionAboutIt) {
  open_tabs({"a.pdf", "b.pdf", "c.pdf"}, {true, true, false}, 2);
  std::vector<std::string> shown, asked_over;
  h.app.drawer = std::make_unique<ShownTabs>(shown);
  // Puts c.pdf into the list before the close starts. This makes shown.back() valid in the
  // callback, and a question asked too early would be recorded as c.pdf.
  h.frame();
  h.dialogs.on_message = [&](const MessageRequest&) { asked_over.push_back(shown.back()); };
  h.dialogs.answers = {MessageAnswer::No, MessageAnswer::No};
  close_window();
  EXPECT_EQ(asked_over, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  // The user's own close was held back for the questions, so the app has to close the window
  // itself once both are answered.
  EXPECT_EQ(h.shell.closes, 1);
}

TEST_F(Closing, NoModifiedTabClosesAtOnce) {
  open_tabs({"a.pdf", "b.pdf"}, {false, false}, 1);
  close_window();
  EXPECT_TRUE(h.dialogs.messages.empty());
  EXPECT_EQ(h.shell.cancelled_closes, 0);
  EXPECT_EQ(h.shell.closes, 0);  // the shell goes ahead with its own close
}

TEST_F(Closing, OnlyTheModifiedTabIsShownAndAsked) {
  open_tabs({"a.pdf", "b.pdf", "c.pdf"}, {false, true, false}, 2);
  h.dialogs.answers = {MessageAnswer::No};
  close_window();
  EXPECT_EQ(h.dialogs.messages.size(), 1u);
  EXPECT_EQ(h.dialogs.messages[0].text, "The document has changed. Save changes?");
  EXPECT_EQ(h.app.active_tab, 1u);
  // The counters differ: the first counts the user's close being stopped, the second the close the
  // app starts after the answer. close_confirmed lets a later close through.
  EXPECT_EQ(h.shell.cancelled_closes, 1);
  EXPECT_EQ(h.shell.closes, 1);
  EXPECT_TRUE(h.app.close_confirmed);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.pdf"));

  // The close that follows passes without asking again.
  close_window();
  EXPECT_EQ(h.dialogs.messages.size(), 1u);
  EXPECT_EQ(h.shell.cancelled_closes, 1);
}

TEST_F(Closing, NoThenCancelKeepsTheWindowAndEveryChange) {
  // A No means "drop the changes when the window closes": the window stays, so they stay.
  open_tabs({"a.pdf", "b.pdf", "c.pdf"}, {true, true, true}, 0);
  h.dialogs.answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::Cancel};
  close_window();
  EXPECT_EQ(h.dialogs.messages.size(), 3u);
  EXPECT_EQ(h.shell.closes, 0);
  EXPECT_FALSE(h.app.close_confirmed);
  EXPECT_EQ(h.app.active_tab, 2u);
  EXPECT_EQ(modified_flags(), (std::vector<bool>{true, true, true}));

  // Closing the first tab later asks about it again; No then drops it.
  h.dialogs.answers = {MessageAnswer::No};
  h.input.keys = {test::key(Key::W, true)};
  switch_tab(h.app, 0);
  h.frame();
  EXPECT_EQ(h.dialogs.messages.size(), 4u) << "the tab answered No before was closed without a question";
  EXPECT_EQ(test::titles(h.app), (std::vector<std::string>{"b.pdf", "c.pdf"}));

  // The next close asks about every tab still modified; Yes saves in place.
  h.dialogs.answers = {MessageAnswer::Yes, MessageAnswer::No};
  close_window();
  EXPECT_EQ(h.dialogs.messages.size(), 6u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "b.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "c.pdf"));
  EXPECT_EQ(h.shell.closes, 1);
  EXPECT_TRUE(h.app.close_confirmed);
}

TEST_F(Closing, AFailedOrCancelledSaveKeepsTheWindow) {
  // The folder of this path does not exist, so the Yes below leads to a save that fails.
  open_tabs({"!a.pdf"}, {true}, 0);
  h.dialogs.answers = {MessageAnswer::Yes};
  close_window();
  EXPECT_EQ(h.shell.closes, 0);
  EXPECT_TRUE(h.app.modified);
  ASSERT_TRUE(h.app.error);  // the writer's message

  // An untitled document: Yes opens the Save dialog, which the user cancels.
  h.app.error.reset();
  h.app.document->path.reset();
  // No save answer is queued, which stands for a cancelled Save dialog.
  h.dialogs.answers = {MessageAnswer::Yes};
  close_window();
  EXPECT_EQ(h.dialogs.save_requests.size(), 1u);
  EXPECT_EQ(h.dialogs.save_requests[0].suggested_name, "a.pdf");
  EXPECT_EQ(h.shell.closes, 0);
  EXPECT_TRUE(h.app.modified);
}

TEST_F(Closing, AnOpenTextBoxEditCountsAsAChange) {
  // The tab starts unmodified, so a question can come only from the open edit.
  open_tabs({"a.pdf"}, {false}, 0);
  add_text_element(h.app, 0, 10, 10, "typed", true);
  h.app.modified = false;  // as if the box were made before the last save
  TextEditSession edit;
  // The fixture uses the file name as page text, so the session describes a line that is on the
  // page.
  edit.line.text = "a.pdf";
  edit.edited = "a.pdf changed";
  edit.line.objects = {0};
  h.app.text_edit = edit;
  h.dialogs.answers = {MessageAnswer::Cancel};
  close_window();
  EXPECT_EQ(h.dialogs.messages.size(), 1u) << "the pending edit was applied before the flags were read";
  EXPECT_EQ(h.shell.closes, 0);
}

TEST_F(Closing, ClosingAModifiedTabAsks) {
  struct Case {
    const char* what;
    MessageAnswer answer;
    bool writable;
    // Whether the tab should be gone after the answer.
    bool closed;
  };
  for (const Case& c : std::vector<Case>{{"No closes without saving", MessageAnswer::No, true, true},
                                         {"Cancel keeps it", MessageAnswer::Cancel, true, false},
                                         {"Yes saves, then closes", MessageAnswer::Yes, true, true},
                                         {"Yes with a failing save keeps it", MessageAnswer::Yes, false, false}}) {
    SCOPED_TRACE(c.what);
    h.app.error.reset();
    h.dialogs.messages.clear();
    // All cases share one harness, so the tabs of the previous case are closed until a single
    // empty one is left. Each pass clears the flag of the tab that is live now, or close_tab would
    // ask about it.
    while (h.app.tabs.size() > 1 || h.app.document) {
      h.app.modified = false;
      close_tab(h.app, h.app.active_tab);
    }
    // The third case saves this file; left in place, it would make the fourth case look as if its
    // failing save had written it.
    std::filesystem::remove(dir.path() / "b.pdf");
    open_tabs({"a.pdf", c.writable ? "b.pdf" : "!b.pdf", "c.pdf"}, {false, true, false}, 0);
    h.dialogs.answers = {c.answer};

    // Tab 0 is active, so the question concerns a tab in the background, which has to be brought
    // forward first.
    close_tab(h.app, 1);
    EXPECT_EQ(h.dialogs.messages.size(), 1u);
    EXPECT_EQ(h.app.tabs.size(), c.closed ? 2u : 3u);
    if (!c.closed) {
      EXPECT_EQ(h.app.active_tab, 1u);  // the asked tab is now the active one
      EXPECT_TRUE(h.app.modified);
    }
    EXPECT_EQ(std::filesystem::exists(dir.path() / "b.pdf"), c.answer == MessageAnswer::Yes && c.writable);
    EXPECT_EQ(h.app.error.has_value(), c.answer == MessageAnswer::Yes && !c.writable);
  }
}

TEST_F(Closing, SavingRecordsTheFileAndClearsTheModifiedFlag) {
  open_tabs({"a.pdf"}, {true}, 0);
  h.app.document->path.reset();
  // Given without an extension: the save adds .pdf, and the name, path, status and recent list all
  // use the completed name.
  h.dialogs.save_answers = {dir.path() / "Renamed"};
  h.input.keys = {test::key(Key::S, true)};
  h.frame();
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "Renamed.pdf"));
  EXPECT_EQ(h.app.document->name, "Renamed.pdf");
  EXPECT_EQ(h.app.document->path, dir.path() / "Renamed.pdf");
  EXPECT_FALSE(h.app.modified);
  EXPECT_EQ(h.app.status, "Saved: Renamed.pdf");
  ASSERT_FALSE(h.app.settings.recent.empty());
  EXPECT_EQ(h.app.settings.recent.front(), (dir.path() / "Renamed.pdf").string());
  h.frame();  // the title follows in the next frame
  EXPECT_EQ(h.shell.titles.back(), "Renamed.pdf – Quillvane");
}

TEST_F(Closing, PrintingHandsTheMarkedBytesAndStemToTheJob) {
  App& app = h.app;
  print_document(app);
  EXPECT_TRUE(h.jobs.print_dialogs.empty());  // no document

  app.document = test::open_fixture(test::text_pdf({"one"}));
  app.document->name = "Report.pdf";
  app.elements.push_back(Element{1, 0, Element::Cover{{{10, 10}, {50, 50}}}});
  app.current_page = 0;
  print_document(app);  // cancelled dialog
  // The pair matches the page count 1 and the current page 0. No page choice is set in the fake
  // yet, so the dialog counts as cancelled and no job starts.
  EXPECT_EQ(h.jobs.print_dialogs, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}}));
  EXPECT_FALSE(app.job);

  // The same page twice must stay two entries, so the job's total is 2 although the document has
  // one page.
  h.jobs.print_pages = std::vector<std::size_t>{0, 0};
  print_document(app);
  ASSERT_EQ(h.jobs.printed.size(), 1u);
  EXPECT_EQ(h.jobs.printed[0].title, "Report");
  EXPECT_EQ(h.jobs.printed[0].pages, (std::vector<std::size_t>{0, 0}));
  EXPECT_NE(h.jobs.printed[0].bytes, *app.document->bytes);  // the cover is written in
  ASSERT_TRUE(app.job);
  EXPECT_EQ(app.job->kind, JobKind::Print);
  EXPECT_EQ(app.job->total, 2u);

  print_document(app);  // a job runs: nothing, not even the dialog
  // One cancelled and one accepted dialog; the third call added none.
  EXPECT_EQ(h.jobs.print_dialogs.size(), 2u);
}

}  // namespace
}  // namespace qv
