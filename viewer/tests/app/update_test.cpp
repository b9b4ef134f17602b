/*
 * Checks what a single frame does with queued messages, dropped files, background jobs, the window
 * title and changed settings, using fake documents instead of real PDFs. Tests set App fields or
 * queue messages, call h.frame(), and read the outcome from App or from what the fake shell and
 * job runner recorded. Work passed to the background shows its result a frame later, so several
 * tests run two frames. The last test needs no frame at all: it asks plan_panels directly which
 * panels a given width and state lead to.
 */
#include <gtest/gtest.h>

#include "app/open_documents.hpp"
#include "app/panel_plan.hpp"
#include "app_fakes.hpp"
#include "export/image_encode.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/ui_language.hpp"
#include "platform/settings_store.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::png;
using test::fake_document;


struct Update : ::testing::Test {
  // Set before each test because the expected texts are English and the language is not part of
  // App.
  Update() { set_ui_language(Lang::En); }
  AppHarness h;
  App& app = h.app;
  test::TempDir dir;
};

TEST_F(Update, TextScaleIsMeasuredOnceAndIsOneWithoutArial) {
  h.frame();
  EXPECT_EQ(app.text_scale, 1.0f);

  // A harness that has not run a frame yet, so the font flag and the width are in place before its
  // first measurement.
  AppHarness other;
  other.app.arial_loaded = true;
  other.layouter.width_factor = 833.0078125f / 500.0f;  // ten M at size 100 as wide as Arial's
  other.frame();
  EXPECT_FLOAT_EQ(other.app.text_scale, 1.0f);
  // Twice the width would give another scale if it were measured again, so an unchanged 1 shows
  // that the first result is kept.
  other.layouter.width_factor = 2 * 833.0078125f / 500.0f;
  other.frame();
  EXPECT_FLOAT_EQ(other.app.text_scale, 1.0f);  // not measured again
}

TEST_F(Update, MessagesAreHandledInQueueOrder) {
  post_ui_message(ShowError{"first"});
  post_ui_message(RaiseWindow{});
  post_ui_message(ShowError{"second"});
  // A string as the third value means failure; a successful conversion carries the bytes of the
  // PDF there.
  post_ui_message(ConversionDone{"letter.docx", "letter.pdf", std::string("could not convert")});
  h.frame();
  EXPECT_EQ(h.shell.focus_requests, 1);
  // There is one error slot and each failure overwrites it, so the text of the last message shows
  // that the queue was handled from front to back.
  EXPECT_EQ(app.error, "letter.docx\ncould not convert");
  EXPECT_EQ(app.running_conversions, 0u);  // stays at 0

  app.running_conversions = 2;
  post_ui_message(ConversionDone{"a.doc", "a.pdf", std::string("x")});
  h.frame();
  EXPECT_EQ(app.running_conversions, 1u);
}

TEST_F(Update, AFailedConversionNoLongerSaysItIsRunning) {
  // A status still naming the failed conversion goes; one that has moved on stays.
  std::vector<LoadedFile> word;
  word.push_back({"letter.docx", {'P', 'K'}, std::nullopt});
  // Sets the status that the failure below has to clear.
  open_loaded_files(app, std::move(word));
  EXPECT_EQ(app.status, "letter.docx is being converted to PDF …");
  post_ui_message(ConversionDone{"letter.docx", "letter.pdf", std::string("could not convert")});
  h.frame();
  EXPECT_EQ(app.status, "");
  EXPECT_EQ(app.error, "letter.docx\ncould not convert");

  app.running_conversions = 1;
  // This status does not name the conversion, so neither failure may clear it, though both still
  // report their error.
  app.status = "Saved: other.pdf";
  post_ui_message(ConversionDone{"letter.docx", "letter.pdf", std::string("could not convert")});
  post_ui_message(ImagesConverted{"scan.pdf", 2, std::string("scan.png: broken")});
  h.frame();
  EXPECT_EQ(app.status, "Saved: other.pdf");
  // Both messages fail in the same frame, and the later one, for the images, is the error left
  // standing.
  EXPECT_EQ(app.error, "The images could not be converted:\nscan.png: broken");

  app.status = "2 images are being converted to PDF …";
  // The running text for images gives their number instead of a file name, and the message carries
  // the same number, 2.
  post_ui_message(ImagesConverted{"scan.pdf", 2, std::string("scan.png: broken")});
  h.frame();
  EXPECT_EQ(app.status, "");
}

TEST_F(Update, MergeAddOpensTheDialogOrAppends) {
  post_ui_message(FilesLoaded{LoadPurpose::merge_add(), {{"a.pdf", {1}, "/p/a.pdf"}, {"b.pdf", {2}, std::nullopt}}});
  h.frame();
  // There is no merge list until files arrive. ASSERT is used because the lines below dereference
  // it.
  ASSERT_TRUE(app.merge_list);
  EXPECT_FALSE(app.merge_list->moved_row);
  ASSERT_EQ(app.merge_list->rows.size(), 2u);
  EXPECT_EQ(app.merge_list->rows[0].path, "/p/a.pdf");
  // Rows from added files start out included in the merge, and they are not marked as open tabs.
  EXPECT_TRUE(app.merge_list->rows[1].include);
  EXPECT_FALSE(app.merge_list->rows[1].open_tab);

  app.merge_list->moved_row = 1;
  app.merge_list.reset();  // the dialog is open again with one row of its own
  app.merge_list = MergeList{0, {MergeEntry{"tab", {}, std::nullopt, false, true}}};
  post_ui_message(FilesLoaded{LoadPurpose::merge_add(), {{"c.pdf", {3}, std::nullopt}}});
  h.frame();
  // The open list is extended, not rebuilt: the row "tab" stays in front and c.pdf follows at
  // index 1.
  ASSERT_EQ(app.merge_list->rows.size(), 2u);
  EXPECT_EQ(app.merge_list->rows[1].name, "c.pdf");
  EXPECT_EQ(app.merge_list->moved_row, 0u);
}

TEST_F(Update, InsertedImagesGoToTheInsertPointAndFailuresReplaceEachOther) {
  app.document = fake_document({{600, 900}});
  // The two broken files sit between the good ones, so b.png also shows that a failure does not
  // stop those after it.
  post_ui_message(FilesLoaded{LoadPurpose::insert_image(),
                              {{"a.png", png(40, 40), std::nullopt}, {"bad.png", {1, 2, 3}, std::nullopt},
                               {"worse.png", {4}, std::nullopt}, {"b.png", png(20, 20), std::nullopt}}});
  h.frame();
  // All four count as running, the broken ones too, since decoding has not been tried yet.
  EXPECT_EQ(app.running_conversions, 4u);  // read in the background, placed as they come
  h.frame();
  EXPECT_EQ(app.running_conversions, 0u);
  ASSERT_EQ(app.elements.size(), 2u);
  // Half of the width 600 and a third of the height 900 both come to 300. Pictures of different
  // size share this centre.
  for (const Element& e : app.elements) EXPECT_EQ(element_bounds(e).center(), (Point{300, 300}));
  ASSERT_TRUE(app.error);
  EXPECT_TRUE(app.error->starts_with("The image could not be loaded:\n"));

  // A page that is not a page of the document gets no mark (none could be seen or written).
  app.current_page = 5;
  post_ui_message(FilesLoaded{LoadPurpose::insert_image(), {{"c.png", png(20, 20), std::nullopt}}});
  h.frame();
  h.frame();
  EXPECT_EQ(app.elements.size(), 2u);
  EXPECT_EQ(app.status, "The image was not inserted: the document or page it was meant for is gone.");
}

TEST_F(Update, JobProgressAndResult) {
  BackgroundJob job = BackgroundJob::start(JobKind::Print, 10);
  JobReport report = job.report();
  // The copy in app.job shares its state with job and report: progress added after this line still
  // shows up in app.
  app.job = job;
  for (int i = 0; i < 3; ++i) report.add_progress();
  h.frame();
  EXPECT_EQ(app.status, "Printing … 3/10");
  // A running job asks for another frame in 100 ms, so its progress is redrawn without any input
  // from the user.
  EXPECT_EQ(h.shell.repaints, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)});

  report.finish(JobOutcome{"10 page(s) sent to the printer."});
  // The frame that sees the finished job takes its outcome and clears app.job. The text of a print
  // job becomes the status unchanged, while an export puts "Images saved: " before it.
  h.frame();
  EXPECT_FALSE(app.job);
  EXPECT_EQ(app.status, "10 page(s) sent to the printer.");

  BackgroundJob exported = BackgroundJob::start(JobKind::Export, 2);
  exported.report().finish(JobOutcome{"/tmp/out"});
  app.job = exported;
  h.frame();
  EXPECT_EQ(app.status, "Images saved: /tmp/out");

  BackgroundJob failed = BackgroundJob::start(JobKind::Export, 2);
  failed.report().finish(std::unexpected(std::string("Could not render page")));
  app.job = failed;
  // A failure goes to app.error and must leave the status alone; this text would reveal a change.
  app.status = "kept";
  h.frame();
  EXPECT_EQ(app.error, "Could not render page");
  EXPECT_EQ(app.status, "kept");
  EXPECT_FALSE(app.job);

  BackgroundJob silent = BackgroundJob::start(JobKind::Export, 2);
  silent.done->store(true);  // done without an outcome
  app.job = silent;
  // The error of the failed job above is still set and would hide whether this job adds one.
  app.error.reset();
  h.frame();
  EXPECT_FALSE(app.job);
  EXPECT_EQ(app.status, "kept");
  EXPECT_FALSE(app.error);
}

TEST_F(Update, TitleIsSentOnlyWhenItChanges) {
  h.frame();
  h.frame();
  // Two frames with the same title send it once.
  EXPECT_EQ(h.shell.titles, std::vector<std::string>{"Quillvane"});
  app.document = fake_document({{1, 1}}, "Report.pdf");
  app.modified = true;
  h.frame();
  EXPECT_EQ(h.shell.titles.back(), "Report.pdf \u2022 \u2013 Quillvane");
  app.modified = false;
  // Without a name the title falls back to "Untitled"; with modified cleared, the bullet goes too.
  app.document->name.reset();
  h.frame();
  EXPECT_EQ(h.shell.titles.back(), "Untitled \u2013 Quillvane");
  // window_title holds the title sent last, which each frame compares with the new one. Emptying
  // it makes the next frame send the same text again, the fourth in all.
  app.window_title.clear();  // the language menu asks for the title again
  h.frame();
  EXPECT_EQ(h.shell.titles.size(), 4u);
}

TEST_F(Update, ChangedSettingsAreStoredAtOnceOnlyWhenMarkedDirty) {
  SettingsStore store(dir.path() / "app.json");
  h.shell.settings_store = &store;
  // A changed setting alone writes nothing; settings_dirty is what makes a frame store it.
  app.settings.hl_color = 3;
  h.frame();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app.json"));  // waits for the regular save

  app.settings.lang = Lang::De;
  app.settings_dirty = true;
  h.frame();
  EXPECT_FALSE(app.settings_dirty);
  // A second store reads the file itself, so the check does not rest on what the first one holds
  // in memory.
  SettingsStore reread(dir.path() / "app.json");
  ASSERT_TRUE(reread.text("settings"));
  EXPECT_EQ(*reread.text("settings"), settings_text(app.settings));

  // Without a store there is nothing to write to, yet the flag must still be cleared, or it would
  // stay set in every later frame.
  h.shell.settings_store = nullptr;
  app.settings_dirty = true;
  h.frame();
  EXPECT_FALSE(app.settings_dirty);

  SettingsStore saved(dir.path() / "other.json");
  app.save(saved);
  EXPECT_EQ(saved.text("settings"), settings_text(app.settings));
  // The language outlives this test, and a test outside this fixture does not set it itself.
  set_ui_language(Lang::En);
}

TEST_F(Update, DroppedImagesWithADocumentBecomeMarks) {
  app.document = fake_document({{600, 900}});
  // The empty path in the middle is skipped: three paths give two marks and no stop before b.png.
  h.input.dropped_paths = {dir.write("a.png", png(10, 10)).string(), "", dir.write("b.png", png(30, 10)).string()};
  h.frame();
  h.frame();
  ASSERT_EQ(app.elements.size(), 2u);
  EXPECT_EQ(element_bounds(app.elements[0]).center(), element_bounds(app.elements[1]).center());

  // A file named only ".pdf" is no PDF: tried as an image, the decoder's error is shown.
  h.input.dropped_paths = {dir.write(".pdf", {'x'}).string()};
  h.frame();
  h.frame();
  ASSERT_TRUE(app.error);
  EXPECT_TRUE(app.error->starts_with("The image could not be loaded:\n"));
  EXPECT_EQ(app.elements.size(), 2u);
}

TEST_F(Update, ADroppedWordFileIsConvertedAndAnUnreadableOneReported) {
  app.document = fake_document();
  // gone.doc is never written, so reading it fails. That must not keep letter.docx, dropped with
  // it, from being converted.
  h.input.dropped_paths = {dir.write("a.png", png(4, 4)).string(), dir.write("letter.docx", {'P', 'K'}).string(),
                           (dir.path() / "gone.doc").string()};
  h.frame();
  // The fake runner records the conversion without finishing it, which is why one is still counted
  // as running below.
  ASSERT_EQ(h.jobs.conversions.size(), 1u);
  EXPECT_EQ(h.jobs.conversions[0].name, "letter.docx");
  EXPECT_EQ(app.running_conversions, 1u);
  EXPECT_TRUE(app.elements.empty());  // the image of a drop holding a Word file is ignored
  ASSERT_TRUE(app.error);
  EXPECT_TRUE(app.error->starts_with((dir.path() / "gone.doc").string() + "\n")) << *app.error;
}

TEST(PanelPlan, LayoutsAndTheirPanels) {
  AppHarness h;
  App& app = h.app;
  // Widths below 760 get the narrow layout; 760 itself is already wide, as the next plan shows.
  PanelPlan plan = plan_panels(app, 759.9f);
  EXPECT_TRUE(plan.narrow && plan.compact_header);
  EXPECT_FALSE(plan.tool_palette || plan.tab_strip || plan.status_bar || plan.sidebar || plan.toolbar);
  plan = plan_panels(app, 760);
  EXPECT_TRUE(plan.toolbar && plan.status_bar);
  EXPECT_FALSE(plan.narrow || plan.tab_strip || plan.sidebar || plan.dark_central);

  app.document = fake_document();
  plan = plan_panels(app, 760);
  EXPECT_TRUE(plan.tab_strip && plan.sidebar && plan.dark_central);  // one tab with a document
  plan = plan_panels(app, 700);
  EXPECT_TRUE(plan.tool_palette);
  EXPECT_FALSE(plan.tab_strip || plan.sidebar || plan.status_bar);  // one tab in the narrow layout
  // The narrow layout shows the tab strip from two tabs on. The new slot is empty, as its number
  // alone matters here.
  app.tabs.emplace_back();
  EXPECT_TRUE(plan_panels(app, 700).tab_strip);

  app.search_open = true;
  EXPECT_TRUE(plan_panels(app, 1000).search_bar);
  // search_open is still set, so this shows that the organiser takes the place of the search bar
  // and the sidebar.
  app.organiser_open = true;
  plan = plan_panels(app, 1000);
  EXPECT_FALSE(plan.search_bar || plan.sidebar);
  // Closed again so that the missing sidebar below can be due to the setting alone.
  app.organiser_open = false;
  app.settings.hide_sidebar = true;
  EXPECT_FALSE(plan_panels(app, 1000).sidebar);

  EXPECT_FLOAT_EQ(snapped_content_width(0.01f, 760.01f), 760.0f);
  // 759.99 × 32 is 24319.68, which rounds to 24320, and 24320 / 32 is 760. Unsnapped, a tiny
  // rounding error in the width would fall below the limit of 760 and choose the narrow layout.
  EXPECT_FLOAT_EQ(snapped_content_width(0, 759.99f), 760.0f);  // snapped to 1/32 first
}

}  // namespace
}  // namespace qv
