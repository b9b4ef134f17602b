// The print job on real PDFium with a recording printer.

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/ui_language.hpp"
#include "print/print_job.hpp"
#include "print_test_doubles.hpp"

namespace qv {
namespace {

using test::PageSpec;

// A4 paper at 72 dpi: one device pixel per point, so bitmaps stay small.
constexpr DeviceGeometry A4_AT_72{595, 842, 72, 72};

const test::Rgb RED{255, 0, 0};

// A page with a red square in its top-left corner.
PageSpec marked_page(double width, double height) {
  PageSpec page{.width = width, .height = height};
  // PDF y grows upward from the bottom edge, so height - 100 puts the square against the top: on
  // an 842-point page it spans y 742 to 842.
  page.rects.push_back({.x = 0, .y = height - 100, .width = 100, .height = 100, .color = RED});
  return page;
}

// Both colour tests leave a margin instead of asking for exact values. Red needs low g and b while
// white needs them above 240, so no pixel passes both.
bool is_red(Rgba c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool is_white(Rgba c) { return c.r > 240 && c.g > 240 && c.b > 240; }

// Runs one print job at a time and keeps what the printer saw. Every print() starts a fresh job_
// but writes to the same record_, so a test that prints twice and compares events has to clear
// them in between.
class PrintJobTest : public test::PdfiumTest {
 protected:
  // The interface language outlives the fixture, so a test that switches to German would otherwise
  // change the messages the next test expects.
  void TearDown() override { set_ui_language(Lang::En); }

  // Runs the job on this thread; returns the outcome as the slot sees it.
  JobOutcome print(Bytes bytes, std::vector<std::size_t> pages, DeviceGeometry geometry, bool accept_start = true,
                   bool accept_end = true, std::optional<std::string> password = std::nullopt) {
    // Has to come first: pages.size() is read before pages is moved into the job below, and
    // job_.report() needs the started slot.
    job_ = BackgroundJob::start(JobKind::Print, pages.size());
    // The device gets its own shared pointer to record_, so the record is still readable after the
    // job has destroyed the device.
    PrintJob job{std::move(bytes), std::move(password), std::move(pages),
                 std::make_unique<test::RecordingPrintDevice>(record_, geometry, accept_start, accept_end), "report",
                 job_.report()};
    // Runs to the end before returning. The job and its device are gone by the time print()
    // returns, so the tests can expect "release" as the last event.
    run_print_job(std::move(job));
    EXPECT_TRUE(job_.finished());
    std::optional<JobOutcome> outcome = job_.take_outcome();
    EXPECT_TRUE(outcome);
    // A missing outcome has already been reported above. Returning an error value lets the
    // caller's ASSERT stop the test instead of dereferencing an empty optional.
    return outcome ? *outcome : JobOutcome(std::unexpected("no outcome"));
  }

  std::shared_ptr<test::PrintRecord> record_ = std::make_shared<test::PrintRecord>();
  BackgroundJob job_;
};

TEST_F(PrintJobTest, PortraitAndLandscapePagesPrintUprightOnPortraitPaper) {
  const Bytes pdf = test::build_pdf({marked_page(595, 842), marked_page(842, 595)});
  JobOutcome outcome = print(pdf, {0, 1}, A4_AT_72);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "2 page(s) sent to the printer.");
  EXPECT_EQ(job_.pages_done(), 2u);
  EXPECT_EQ(record_->title, "report");
  EXPECT_EQ(record_->events, (std::vector<std::string>{"start", "page", "page", "end", "release"}));
  ASSERT_EQ(record_->pages.size(), 2u);

  const auto& portrait = record_->pages[0];
  // The expected placement comes from the same place_page, so this shows that the job hands it on
  // unchanged; the size and pixel checks below test the result independently.
  EXPECT_EQ(portrait.placement, place_page(595, 842, A4_AT_72));
  EXPECT_FALSE(portrait.placement.turned);
  EXPECT_EQ(portrait.image.width, 595u);
  EXPECT_EQ(portrait.image.height, 842u);
  // At one pixel per point the square covers columns and rows 0 to 99, counted from the top left:
  // (10, 10) is inside it, (585, 10) is not.
  EXPECT_TRUE(is_red(portrait.image.pixel(10, 10)));
  EXPECT_TRUE(is_white(portrait.image.pixel(585, 10)));

  // turned a quarter clockwise: its top-left corner is now at the top-right
  const auto& landscape = record_->pages[1];
  EXPECT_EQ(landscape.placement, place_page(842, 595, A4_AT_72));
  EXPECT_TRUE(landscape.placement.turned);
  EXPECT_EQ(landscape.image.width, 595u);
  EXPECT_EQ(landscape.image.height, 842u);
  // A clockwise quarter turn takes (x, y) of the 595-point-high page to about (595 - y, x), so
  // (10, 10) of the square lands at (585, 10).
  EXPECT_TRUE(is_red(landscape.image.pixel(585, 10)));
  EXPECT_TRUE(is_white(landscape.image.pixel(10, 10)));
  // No rectangle covers this point, so it shows that the page background is painted opaque.
  EXPECT_EQ(landscape.image.pixel(300, 400).a, 255);
}

TEST_F(PrintJobTest, APageThatDoesNotLoadIsSkippedButCounted) {
  // four pages claimed, three there
  const Bytes pdf = test::build_pdf({PageSpec{}, PageSpec{}, PageSpec{}}, {.page_count_override = 4});
  JobOutcome outcome = print(pdf, {0, 1, 2, 3}, A4_AT_72);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "4 page(s) sent to the printer.");
  // Index 3 does not load. The progress counts the 3 pages that were printed, while the message
  // and the total keep the 4 that were asked for.
  EXPECT_EQ(job_.pages_done(), 3u);
  EXPECT_EQ(job_.total, 4u);
  EXPECT_EQ(record_->pages.size(), 3u);

  record_->events.clear();
  set_ui_language(Lang::De);
  // Index 5 lies outside the document and only index 0 can print, yet the message again counts
  // both requested pages.
  outcome = print(pdf, {5, 0}, A4_AT_72);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, "2 Seite(n) an den Drucker gesendet.");
}

TEST_F(PrintJobTest, ARenderFailureEndsTheJobAfterClosingTheDocument) {
  // Page 3 is 200 inches square: at 300 dpi its bitmap cannot be made.
  const PageSpec small{.width = 72, .height = 72};
  // 14400 points are 200 inches, or 60000 pixels a side at 300 dpi: 3.6 billion pixels, about 14.4
  // GB at four bytes each. The small pages need only 300 by 300.
  const Bytes pdf = test::build_pdf({small, small, PageSpec{.width = 14400, .height = 14400}, small, small});
  const DeviceGeometry huge_paper{100000, 100000, 300, 300};
  // Guards the set-up: if the placement lowered the resolution, the bitmap might be made after all
  // and the failure would never happen.
  ASSERT_EQ(place_page(14400, 14400, huge_paper).render_dpi, 300.0f);

  JobOutcome outcome = print(pdf, {0, 1, 2, 3, 4}, huge_paper);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not render page");
  EXPECT_EQ(job_.pages_done(), 2u);
  // The document is closed with "end", not "cancel", so the two finished pages still go to the
  // printer. The two pages after the failing one never reach the device.
  EXPECT_EQ(record_->events, (std::vector<std::string>{"start", "page", "page", "end", "release"}));
}

TEST_F(PrintJobTest, FailuresBeforeAnyPageReleaseThePrinter) {
  const Bytes pdf = test::build_pdf({PageSpec{}});

  JobOutcome refused = print(pdf, {0}, A4_AT_72, /*accept_start=*/false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not start the print job.");
  // A refused start is followed by neither "end" nor "cancel", as no document was opened on the
  // printer.
  EXPECT_EQ(record_->events, (std::vector<std::string>{"start", "release"}));

  record_->events.clear();
  JobOutcome garbage = print(Bytes{'n', 'o', 'p', 'e'}, {0}, A4_AT_72);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), "Could not load document");
  // There is no "start" here: the PDF is loaded before the printer is asked to begin, so an
  // unreadable file leaves no empty print document.
  EXPECT_EQ(record_->events, (std::vector<std::string>{"release"}));

  record_->events.clear();
  JobOutcome wrong_password = print(test::protected_pdf(), {0}, A4_AT_72, true, true, "wrong");
  ASSERT_FALSE(wrong_password);
  EXPECT_EQ(wrong_password.error(), "Could not load document");

  record_->events.clear();
  set_ui_language(Lang::De);
  JobOutcome refused_de = print(pdf, {0}, A4_AT_72, false);
  ASSERT_FALSE(refused_de);
  EXPECT_EQ(refused_de.error(), "Druckauftrag konnte nicht gestartet werden.");
}

TEST_F(PrintJobTest, APrinterThatDropsTheDocumentIsAFailure) {
  JobOutcome outcome = print(test::build_pdf({PageSpec{}}), {0}, A4_AT_72, true, /*accept_end=*/false);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "The printer did not take the print job.");
  // The page had been handed over before end_document refused, so the progress stays at 1 although
  // the job fails.
  EXPECT_EQ(job_.pages_done(), 1u);
}

TEST_F(PrintJobTest, ProtectedDocumentsPrintWithTheirPassword) {
  JobOutcome outcome = print(test::protected_pdf(), {0}, A4_AT_72, true, true, test::PROTECTED_PASSWORD);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(record_->pages.size(), 1u);
}

TEST_F(PrintJobTest, AStopWithdrawsTheDocumentAndPrintsNoFurtherPage) {
  std::stop_source stop;
  auto device = std::make_unique<test::RecordingPrintDevice>(record_, A4_AT_72);
  // The hook runs inside print_page, so the stop is already requested when the job comes to decide
  // about page 3. It captures stop by reference, which holds because the job runs on this thread.
  device->after_page = [&](std::size_t pages) {
    if (pages == 2) stop.request_stop();  // the program ends while page 2 goes out
  };
  job_ = BackgroundJob::start(JobKind::Print, 5);
  // Builds the job directly, since print() offers no way to set a hook on the device or to pass a
  // stop token.
  run_print_job({test::build_pdf(std::vector<PageSpec>(5)), std::nullopt, {0, 1, 2, 3, 4}, std::move(device), "report",
                 job_.report()},
                stop.get_token());
  ASSERT_TRUE(job_.finished());
  std::optional<JobOutcome> outcome = job_.take_outcome();
  // Two conditions: the slot holds an outcome, and that outcome is an error.
  ASSERT_TRUE(outcome && !*outcome);
  EXPECT_EQ(outcome->error(), "The job was stopped.");
  EXPECT_EQ(job_.pages_done(), 2u);
  // withdrawn at once, never closed as a document to print
  EXPECT_EQ(record_->events, (std::vector<std::string>{"start", "page", "page", "cancel", "release"}));
}

TEST_F(PrintJobTest, SpawnedJobReportsThroughItsSlot) {
  auto system = test::FakePrintSystem({{"p", "", "", true}}, record_, A4_AT_72);
  test::ScriptedPrintDialog dialog(PrintDialogAnswer{0, false, 1, 1, 2});
  std::optional<PrintSelection> selection = show_print_dialog(dialog, system, 2, 0);
  ASSERT_TRUE(selection);

  WorkerThreads threads;
  BackgroundJob job = spawn_print_job(threads, test::build_pdf({PageSpec{}, PageSpec{}}), std::nullopt,
                                      std::move(*selection), "My document");
  EXPECT_EQ(job.kind, JobKind::Print);
  // The document has 2 pages but the job counts 4, because the scripted answer asks for them
  // twice.
  EXPECT_EQ(job.total, 4u);
  // Bounds the wait, so a job that never finishes fails the ASSERT below instead of hanging the
  // test run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!job.finished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(job.finished());
  std::optional<JobOutcome> outcome = job.take_outcome();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, "4 page(s) sent to the printer.");
  EXPECT_FALSE(job.take_outcome());  // taken once
  EXPECT_EQ(job.pages_done(), 4u);
  EXPECT_EQ(record_->title, "My document");
  // The device must be destroyed before the job reads as finished. Otherwise this event could be
  // missing, or the worker could still be writing to record_ while this thread reads it.
  EXPECT_EQ(record_->events.back(), "release");
}

}  // namespace
}  // namespace qv
