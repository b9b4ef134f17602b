/*
 * Runs the app frame by frame on generated PDFs and pictures and checks the document, tabs, status
 * and undo list that result. A test puts a message in the UI queue or paths in the harness's
 * input, and h.frame() then handles them. Pictures and dropped files need two frames: the first
 * starts the work and the second takes in its result. The state of the shown tab lives directly in
 * App, while app.tabs[slot] holds that of a tab in the background, so checks on a tab must first
 * ask whether it is active.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/open_documents.hpp"
#include "app/tabs.hpp"
#include "app_fakes.hpp"
#include "export/image_encode.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/ui_language.hpp"
#include "../pdf/test_images.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::png;
using test::titles;



class UpdateWithPdfs : public test::PdfiumTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called here by hand.
    PdfiumTest::SetUp();
    // The expected status texts below are the English ones.
    set_ui_language(Lang::En);
  }
  // Sets the document directly, without open_document, so no tab is added and nothing is marked as
  // modified.
  void open_one(const char* name) {
    app.document = test::open_fixture(test::text_pdf({name}));
    app.document->name = name;
  }
  // Must stay declared before app, which is a reference into it: members are initialised in
  // declaration order.
  AppHarness h;
  App& app = h.app;
  test::TempDir dir;
};

TEST_F(UpdateWithPdfs, InsertPdfUsesOnlyTheFirstFileAsOneUndoableCommand) {
  open_one("base.pdf");
  app.page_textures[0] = PageTexture{h.textures.create("page0", {}), 10};
  app.image_textures[5] = h.textures.create("img5", {});
  // The files have 2, 3 and 1 pages. With the one page of base.pdf, taking just the first gives 3
  // pages; taking all would give 7.
  post_ui_message(FilesLoaded{LoadPurpose::insert_pdf(0),
                              {{"two.pdf", test::sized_pages_pdf({{595, 842}, {595, 842}}), std::nullopt},
                               {"three.pdf", test::sized_pages_pdf({{1, 1}, {1, 1}, {1, 1}}), std::nullopt},
                               {"four.pdf", test::text_pdf({"x"}), std::nullopt}}});
  h.frame();
  EXPECT_EQ(app.document->pages.size(), 3u);
  EXPECT_EQ(app.undo.size(), 1u);
  EXPECT_TRUE(app.modified);
  // The command cleared the App's own caches too; picture textures stay.
  EXPECT_TRUE(app.page_textures.empty());
  // The page texture must be freed as well as dropped from the map, so the set of live textures is
  // compared too.
  EXPECT_EQ(h.textures.live, std::set<TextureId>{app.image_textures.at(5)});
}

TEST_F(UpdateWithPdfs, PageSizesThatOpeningLeftUnreadAreReadOverTheNextFrames) {
  std::vector<std::pair<double, double>> sizes;
  // Widths run from 300 to 599, so each page can be told by its size; the last one, index 299, is
  // 599 wide.
  for (int i = 0; i < 300; ++i) sizes.emplace_back(300 + i, 400);
  app.document = test::open_fixture(test::sized_pages_pdf(sizes, false));
  ASSERT_FALSE(page_infos_complete(*app.document));
  // The bound of 300 frames ends the loop if reading makes no progress; the ASSERT after it then
  // fails.
  for (int frames = 0; !page_infos_complete(*app.document) && frames < 300; ++frames) {
    // Cleared so that a request left from an earlier frame cannot satisfy the check below.
    h.shell.repaints.clear();
    h.frame();
    if (!page_infos_complete(*app.document)) {
      EXPECT_NE(std::find(h.shell.repaints.begin(), h.shell.repaints.end(), std::chrono::milliseconds(0)),
                h.shell.repaints.end())
          << "a frame that left sizes unread asks for the next one";
    }
  }
  ASSERT_TRUE(page_infos_complete(*app.document));
  EXPECT_EQ(app.document->pages[299].width, 599);
}

TEST_F(UpdateWithPdfs, TurningAPageRefitsTheWidthOnlyInFitToWidthMode) {
  for (bool fit : {true, false}) {
    app.document = test::open_fixture(test::sized_pages_pdf({{595, 842}, {595, 842}}));
    app.fit_width = fit;
    app.refit_pending = false;
    // Page 1 turns from 595 × 842 to 842 × 595, which raises the widest page from 595 to 842.
    run_document_command(app, RotatePages{{0}, true});
    EXPECT_EQ(app.document->pages[0].width, 842);
    EXPECT_EQ(app.refit_pending, fit) << "the widest page is now the turned one";
    // Cleared again so that the next check sees just what undo_redo sets: the widest page goes
    // back from 842 to 595, which calls for a refit as well.
    app.refit_pending = false;
    undo_redo(app, true);
    EXPECT_EQ(app.refit_pending, fit);
  }
}

TEST_F(UpdateWithPdfs, AConvertedWordDocumentOpensAsAModifiedTab) {
  open_one("first.pdf");
  // Stands for the conversion that the message below reports as finished; handling it counts this
  // down to 0.
  app.running_conversions = 1;
  post_ui_message(ConversionDone{"letter.docx", "letter.pdf", test::text_pdf({"converted"})});
  h.frame();
  EXPECT_EQ(titles(app), (std::vector<std::string>{"first.pdf", "letter.pdf"}));
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.status, "letter.docx converted to PDF – not saved yet");
  EXPECT_EQ(app.running_conversions, 0u);
  // A filled slot means that first.pdf was put away when the new tab was shown. Its own modified
  // flag must not pick up that of letter.pdf.
  ASSERT_TRUE(app.tabs[0]);
  EXPECT_FALSE(app.tabs[0]->modified);
}

TEST_F(UpdateWithPdfs, WithADocumentADroppedPdfOpensNextFrameAndItsImagesAreIgnored) {
  open_one("open.pdf");
  h.input.dropped_paths = {dir.write("a.png", png(5, 5)).string(), dir.write("new.pdf", test::text_pdf({"n"})).string(),
                           dir.write("b.png", png(5, 5)).string()};
  // The first frame just reads the files, so the tab count is still 1; the PDF opens in the
  // second.
  h.frame();
  EXPECT_TRUE(app.elements.empty());
  EXPECT_EQ(app.tabs.size(), 1u);
  h.frame();
  EXPECT_EQ(titles(app), (std::vector<std::string>{"open.pdf", "new.pdf"}));
  EXPECT_TRUE(app.elements.empty());
  EXPECT_FALSE(app.tabs[0]->elements.size());
}

TEST_F(UpdateWithPdfs, WithoutADocumentDroppedImagesBecomeOneNewPdfAndBesideAPdfAreIgnored) {
  h.input.dropped_paths = {dir.write("one.png", png(5, 5)).string(), dir.write("two.png", png(5, 5)).string()};
  h.frame();
  h.frame();
  // One PDF is made for the whole drop, with a page for each picture, and it takes its name from
  // the first.
  EXPECT_EQ(titles(app), std::vector<std::string>{"one.pdf"});
  EXPECT_EQ(app.document->pages.size(), 2u);
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.status, "2 images converted to PDF – not saved yet");

  // A new harness is needed because app now has a document, and a drop is treated differently
  // then.
  AppHarness fresh;
  fresh.input.dropped_paths = {dir.write("doc.pdf", test::text_pdf({"d"})).string(), dir.write("pic.png", png(5, 5)).string()};
  fresh.frame();
  fresh.frame();
  EXPECT_EQ(titles(fresh.app), std::vector<std::string>{"doc.pdf"});
  EXPECT_FALSE(fresh.app.modified);
}

TEST_F(UpdateWithPdfs, ALargeImageIsConvertedWhileFramesGoOn) {
  // 64 million grey pixels take a good part of a second to become a PDF: the frame that starts
  // the conversion ends long before it does, and frames go on until its PDF opens.
  h.jobs.image_threads = true;
  std::vector<LoadedFile> files;
  files.push_back({"large.png", test::grey_png(8000, 8000, 90), std::nullopt});
  post_ui_message(FilesLoaded{LoadPurpose::open(), std::move(files)});
  h.frame();
  EXPECT_FALSE(app.document) << "converted inside the frame";
  EXPECT_EQ(app.status, "1 image is being converted to PDF …");
  EXPECT_EQ(app.running_conversions, 1u);

  int frames = 0;
  // A conversion that never finishes fails the ASSERT after two minutes instead of hanging the
  // test run.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!app.document && std::chrono::steady_clock::now() < give_up) {
    h.frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.document);
  EXPECT_GT(frames, 1);
  EXPECT_EQ(titles(app), std::vector<std::string>{"large.pdf"});
  EXPECT_EQ(app.document->pages.size(), 1u);
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.status, "1 image converted to PDF – not saved yet");
  EXPECT_EQ(app.running_conversions, 0u);
}

TEST_F(UpdateWithPdfs, AnImageMarkLandsInTheTabAndPageItWasAskedForOrNowhere) {
  // Each picture is asked for on page 2 of a.pdf; what the user does before it arrives varies.
  struct Case {
    const char* what;
    // Runs between the frame that asks for the picture and the frame in which it arrives.
    std::function<void()> meanwhile;
    bool placed;
  };
  const Case cases[] = {
      {"another tab is shown", [&] { switch_tab(app, 1); }, true},
      {"nothing", [] {}, true},
      {"the tab is closed", [&] { close_tab(app, 0); }, false},
      {"the page is deleted", [&] { run_document_command(app, DeletePages{{1}}); }, false},
      {"the tab is closed and another document opens in its slot",
       [&] {
         // Slot 1 goes first, since closing slot 0 would move b.pdf down. c.pdf then takes slot 0
         // and also has a second page, so slot and page number alone would wrongly match.
         close_tab(app, 1);
         close_tab(app, 0);
         open_document(app, share_bytes(test::sized_pages_pdf({{595, 842}, {595, 842}})), std::nullopt, std::nullopt,
                       "c.pdf");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.dialogs.answers.assign(8, MessageAnswer::No);  // closing a changed tab drops its changes
    while (app.tabs.size() > 1 || app.document) close_tab(app, app.active_tab);
    open_document(app, share_bytes(test::sized_pages_pdf({{595, 842}, {400, 600}})), std::nullopt, std::nullopt, "a.pdf");
    open_document(app, share_bytes(test::sized_pages_pdf({{595, 842}, {595, 842}})), std::nullopt, std::nullopt, "b.pdf");
    // Opening b.pdf made it the active tab, so a.pdf has to be shown again before the picture is
    // asked for.
    switch_tab(app, 0);
    app.current_page = 1;
    app.modified = false;
    app.status.clear();
    post_ui_message(FilesLoaded{LoadPurpose::insert_image(), {{"pic.png", png(40, 20), std::nullopt}}});
    h.frame();  // the picture is asked for; it arrives in the next frame
    c.meanwhile();
    // Taken after the user's action, which may itself change the active tab.
    const std::uint64_t shown = app.active_tab;
    h.frame();
    EXPECT_EQ(app.running_conversions, 0u);
    EXPECT_EQ(app.active_tab, shown) << "the arriving picture changed the tab shown";
    for (std::uint64_t slot = 0; slot < app.tabs.size(); ++slot) {
      const bool active = slot == app.active_tab;
      const std::vector<Element>& marks = active ? app.elements : app.tabs[slot]->elements;
      const std::string title = titles(app)[slot];
      const bool here = c.placed && title == "a.pdf";
      SCOPED_TRACE(title);
      ASSERT_EQ(marks.size(), here ? 1u : 0u);
      // The second half covers the deleted page: a.pdf is then modified by the deletion though it
      // gets no mark. In the other cases without a mark, a.pdf is no longer open.
      EXPECT_EQ(active ? app.modified : app.tabs[slot]->modified, here || (title == "a.pdf" && !c.placed));
      if (!here) continue;
      EXPECT_EQ(marks[0].page, 1u);
      // Centred at half the width and a third of the height of page 2 (400 × 600), at 0.75 point a pixel.
      EXPECT_EQ(std::get<Element::Image>(marks[0].kind).rect, (Rect{{185, 192.5f}, {215, 207.5f}}));
      EXPECT_EQ((active ? app.undo : app.tabs[slot]->undo).size(), 1u);
    }
    EXPECT_EQ(app.status.starts_with("The image was not inserted"), !c.placed) << app.status;
  }
}

}  // namespace
}  // namespace qv
