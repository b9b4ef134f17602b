// The export job on real PDFium, its files read back with stb_image.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <stb_image.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <thread>

#include "export/export_job.hpp"
#include "export/image_encode.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::PageSpec;

// Runs the export job on PDFs built in memory and checks the outcome, the page count and the files
// that land in a temporary folder. The fixture's run() starts a fresh BackgroundJob, passes its
// report end to run_export_job on the calling thread and takes the outcome back. Two tests go
// through spawn_export_job and WorkerThreads instead, to see progress and an early end. The
// pictures are read back with decode(), png_chunks() and first_quantisers(), so the checks look at
// stored bytes. Files stay in dir_ between runs of one test, while job_ describes the latest run.
struct Decoded {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> pixels;  // as stored: `channels` bytes per pixel
};

// The last argument 0 asks stb_image for the channels as stored, so a test can tell RGB from RGBA.
// A file it cannot read gives empty pixels.
Decoded decode(const Bytes& file) {
  Decoded d;
  unsigned char* data = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &d.width, &d.height,
                                              &d.channels, 0);
  if (!data) return d;
  // The cast comes first so that the whole product is computed in std::size_t rather than int.
  d.pixels.assign(data, data + static_cast<std::size_t>(d.width) * d.height * d.channels);
  stbi_image_free(data);
  return d;
}

// The chunk types of a PNG file, in order, a run of one type counted once.
std::vector<std::string> png_chunks(const Bytes& file) {
  std::vector<std::string> types;
  // Offset 8 skips the PNG signature. The bound keeps the four length bytes and four type bytes
  // read below inside the file.
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::size_t length = (std::size_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (types.empty() || types.back() != type) types.push_back(std::move(type));
    // A chunk is length (4), type (4), data and checksum (4). IHDR has 13 data bytes, so the walk
    // goes from 8 to 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return types;
}

// The first two entries (zigzag order) of the JPEG file's first quantisation table.
std::pair<int, int> first_quantisers(const Bytes& file) {
  // FF DB marks a quantisation table. Two length bytes and one byte for precision and table number
  // follow, so the entries start at offset 5 from the marker.
  for (std::size_t at = 2; at + 6 < file.size(); ++at)
    if (file[at] == 0xFF && file[at + 1] == 0xDB) return {file[at + 5], file[at + 6]};
  // No byte can be negative, so a file without a table cannot match an expected pair.
  return {-1, -1};
}

class ExportJobTest : public test::PdfiumTest {
 protected:
  // The language is global and outlives a test. Without this reset, a test that chose German would
  // change the file names and messages the next one expects.
  void TearDown() override { set_ui_language(Lang::En); }

  JobOutcome run(ExportTarget target, const Bytes& pdf, std::vector<std::size_t> pages, float dpi = 72,
                 ExportFormat format = ExportFormat::Png, std::optional<std::string> password = std::nullopt) {
    // The size is read here because `pages` is moved away in the next statement. A new job also
    // resets the page count when a test calls run() twice.
    job_ = BackgroundJob::start(JobKind::Export, pages.size());
    run_export_job({std::move(target), pdf, std::move(password), std::move(pages), "report", dpi, format,
                    job_.report()});
    // The job ran on this thread, so it must have finished by the time the call returns.
    EXPECT_TRUE(job_.finished());
    std::optional<JobOutcome> outcome = job_.take_outcome();
    EXPECT_TRUE(outcome);
    // EXPECT does not stop the function, so a missing outcome is turned into an error instead of
    // dereferencing an empty optional.
    return outcome ? *outcome : JobOutcome(std::unexpected("no outcome"));
  }

  ExportTarget folder() const { return {ExportTarget::Folder, dir_.path()}; }

  // Folders are left out, so a directory placed as an obstacle does not show up in the lists.
  // Sorting is needed because directory iteration has no fixed order.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  BackgroundJob job_;
};

std::vector<PageSpec> small_pages(std::size_t count) { return std::vector<PageSpec>(count, {.width = 72, .height = 72}); }

TEST_F(ExportJobTest, PngPagesIntoAFolder) {
  PageSpec marked;
  // PDF coordinates start at the bottom left: 742 + 100 reaches the top of an A4 page, 842 points
  // high. The red square therefore appears in the top left corner of the picture.
  marked.rects.push_back({.x = 0, .y = 742, .width = 100, .height = 100, .color = {255, 0, 0}});
  const Bytes pdf = test::build_pdf({marked, PageSpec{.width = 300, .height = 200}, PageSpec{}});
  test::write_file(dir_.path() / "report_Page_01.png", Bytes{'o', 'l', 'd'});  // overwritten without a question

  JobOutcome outcome = run(folder(), pdf, {0, 1, 2}, 150);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, path_display_text(dir_.path()));
  EXPECT_EQ(job_.pages_done(), 3u);
  EXPECT_EQ(files(), (std::vector<std::string>{"report_Page_01.png", "report_Page_02.png", "report_Page_03.png"}));

  const Bytes first = test::read_file(dir_.path() / "report_Page_01.png");
  EXPECT_EQ(png_chunks(first), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Guards the two fixed offsets below. Signature (8), chunk length (4), type (4), width (4) and
  // height (4) put the bit depth at byte 24.
  ASSERT_GT(first.size(), 26u);
  EXPECT_EQ(first[24], 8);  // bit depth
  EXPECT_EQ(first[25], 6);  // colour type RGBA
  const Decoded page = decode(first);
  EXPECT_EQ(page.width, 1240);  // A4 at 150 dpi
  ASSERT_EQ(page.channels, 4);
  bool opaque = true;
  // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < page.pixels.size(); i += 4) opaque = opaque && page.pixels[i] == 255;
  EXPECT_TRUE(opaque);
  // Column 20, row 20 lies inside the red square, which is 100 * 150 / 72, about 208 pixels wide.
  // The sample at column 620, row 900 lies well outside it.
  const std::uint8_t* corner = &page.pixels[(20 * 1240 + 20) * 4];
  EXPECT_GT(corner[0], 200);
  EXPECT_LT(corner[1], 60);
  const std::uint8_t* middle = &page.pixels[(900 * 1240 + 620) * 4];
  // The AND of the three bytes is 255 only if all of them are 255, that is, if the pixel is white.
  EXPECT_EQ(middle[0] & middle[1] & middle[2], 255);

  EXPECT_EQ(decode(test::read_file(dir_.path() / "report_Page_02.png")).width, 625);  // 300 pt at 150 dpi
}

TEST_F(ExportJobTest, JpegPagesCarryNoAlphaAndUseQuality92) {
  // The word for the page in the file name follows this setting: "Seite" here, "Page" in the
  // English tests.
  set_ui_language(Lang::De);
  JobOutcome outcome = run(folder(), test::build_pdf({PageSpec{}}), {0}, 150, ExportFormat::Jpg);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(files(), (std::vector<std::string>{"report_Seite_01.jpg"}));
  const Bytes file = test::read_file(dir_.path() / "report_Seite_01.jpg");
  const Decoded page = decode(file);
  EXPECT_EQ(page.width, 1240);
  EXPECT_EQ(page.channels, 3);
  // the standard's luminance table starts 16, 11; scaled to 16 % and rounded that is 3, 2
  EXPECT_EQ(first_quantisers(file), std::make_pair(3, 2));
}

TEST_F(ExportJobTest, AFileTargetIsWrittenExactlyThere) {
  const fs::path chosen = dir_.path() / "my picture.image";
  // Page numbers count from 0, so this exports the second page. The chosen name is kept although
  // its extension is not that of a PNG.
  JobOutcome outcome = run({ExportTarget::File, chosen}, test::build_pdf({PageSpec{}, PageSpec{}}), {1});
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, path_display_text(chosen));
  EXPECT_EQ(files(), (std::vector<std::string>{"my picture.image"}));
  EXPECT_EQ(decode(test::read_file(chosen)).width, 595);
}

TEST_F(ExportJobTest, ARenderFailureOnPageThreeOfFiveKeepsTheFirstTwo) {
  // five pages claimed, two there
  const Bytes pdf = test::build_pdf(small_pages(2), {.page_count_override = 5});
  JobOutcome outcome = run(folder(), pdf, {0, 1, 2, 3, 4});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not render page");
  // Pages 0 and 1 exist and are written; index 2 is the first one without a page behind it. The
  // total stays at the five requested.
  EXPECT_EQ(job_.pages_done(), 2u);
  EXPECT_EQ(job_.total, 5u);
  EXPECT_EQ(files(), (std::vector<std::string>{"report_Page_01.png", "report_Page_02.png"}));
}

TEST_F(ExportJobTest, AWriteFailureOnPageThreeOfFiveNamesThePath) {
  fs::create_directory(dir_.path() / "report_Page_03.png");  // no file can be made there
  JobOutcome outcome = run(folder(), test::build_pdf(small_pages(5)), {0, 1, 2, 3, 4});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), path_display_text(dir_.path() / "report_Page_03.png") + ": Is a directory");
  EXPECT_EQ(job_.pages_done(), 2u);
  EXPECT_EQ(files(), (std::vector<std::string>{"report_Page_01.png", "report_Page_02.png"}));
}

// A page of many small squares in many colours: its image compresses far worse than a blank one.
PageSpec busy_page() {
  PageSpec page;
  // 50 columns by 40 rows: the last square ends at 583.1 + 9 = 592.1 across and 819 + 17 = 836 up,
  // still on an A4 page. The casts wrap the colour products to 0..255.
  for (int i = 0; i < 2000; ++i)
    page.rects.push_back({.x = (i % 50) * 11.9, .y = (i / 50) * 21.0, .width = 9, .height = 17,
                          .color = {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                                    static_cast<std::uint8_t>(i * 53)}});
  return page;
}

TEST_F(ExportJobTest, AFileThatDoesNotFitLeavesNothingOfItAndTheOlderFileWhole) {
  // The disk fills up while the third picture is written: the file size limit makes the
  // kernel refuse the write part-way, as a full disk does.
  const PageSpec blank{.width = 72, .height = 72};
  const Bytes pdf = test::build_pdf({blank, blank, busy_page(), blank});
  // A first run without a limit measures the file sizes from which the limit is chosen.
  ASSERT_TRUE(run(folder(), pdf, {0, 1, 2, 3}));
  const std::uintmax_t small = fs::file_size(dir_.path() / "report_Page_01.png");
  const std::uintmax_t busy = fs::file_size(dir_.path() / "report_Page_03.png");
  // The limit is the mean of both sizes, so a wide gap is needed: blank pages must fit below it
  // and the busy one must not.
  ASSERT_GT(busy, 4 * small);
  const Bytes older{'o', 'l', 'd', 'e', 'r'};
  for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove(entry.path());
  test::write_file(dir_.path() / "report_Page_03.png", older);

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with EFBIG, whose text is the "File too large" expected below.
  const auto no_signal = std::signal(SIGXFSZ, SIG_IGN);
  // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  rlimit limited = before;
  limited.rlim_cur = static_cast<rlim_t>((small + busy) / 2);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // No ASSERT stands between setting and restoring the limit: an early return would leave it in
  // force for the rest of the test program.
  JobOutcome outcome = run(folder(), pdf, {0, 1, 2, 3});
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, no_signal);

  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), path_display_text(dir_.path() / "report_Page_03.png") + ": File too large");
  EXPECT_EQ(job_.pages_done(), 2u);
  // The exact list also rules out a partial file left under some other name.
  EXPECT_EQ(files(), (std::vector<std::string>{"report_Page_01.png", "report_Page_02.png", "report_Page_03.png"}));
  EXPECT_EQ(test::read_file(dir_.path() / "report_Page_03.png"), older);
}

TEST_F(ExportJobTest, NoPageAfterAFailureIsWrittenInALongExport) {
  // Later pages are rendered and encoded while earlier ones are written; none of them may
  // reach the disk once page 25 has failed.
  fs::create_directory(dir_.path() / "report_Page_25.png");
  std::vector<std::size_t> pages(40);
  std::iota(pages.begin(), pages.end(), 0);
  JobOutcome outcome = run(folder(), test::build_pdf(small_pages(40)), pages);
  ASSERT_FALSE(outcome);
  // The obstacle is page 25, index 24, so exactly the 24 pages before it count as done.
  EXPECT_EQ(job_.pages_done(), 24u);
  std::vector<std::string> expected;
  for (int i = 1; i <= 24; ++i) expected.push_back(fmt::format("report_Page_{:02}.png", i));
  EXPECT_EQ(files(), expected);

  // without the obstacle every page is written, in any page order given
  fs::remove(dir_.path() / "report_Page_25.png");
  std::reverse(pages.begin(), pages.end());
  // JPEG sets this run's files apart from the 24 PNG files still in the folder. Counting 40 of
  // them also shows that no two pages shared a name.
  outcome = run(folder(), test::build_pdf(small_pages(40)), pages, 72, ExportFormat::Jpg);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(job_.pages_done(), 40u);
  const auto names = files();
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".jpg"); }), 40);
}

TEST_F(ExportJobTest, AFolderThatCannotBeWrittenFailsAtTheFirstPage) {
  const fs::path missing = dir_.path() / "gone";
  JobOutcome outcome = run({ExportTarget::Folder, missing}, test::build_pdf({PageSpec{}}), {0});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), path_display_text(missing / "report_Page_01.png") + ": No such file or directory");
  EXPECT_EQ(job_.pages_done(), 0u);
}

TEST_F(ExportJobTest, ADocumentThatDoesNotOpenWritesNothing) {
  JobOutcome outcome = run(folder(), test::protected_pdf(), {0}, 72, ExportFormat::Png, "wrong");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not load document");
  EXPECT_TRUE(files().empty());

  // The same document opens with the right password, so the failure above came from the password
  // and not from the file.
  outcome = run(folder(), test::protected_pdf(), {0}, 72, ExportFormat::Png, test::PROTECTED_PASSWORD);
  EXPECT_TRUE(outcome) << outcome.error();
}

TEST_F(ExportJobTest, SpawnedJobReportsThroughItsSlot) {
  WorkerThreads threads;
  BackgroundJob job = spawn_export_job(threads, folder(), test::build_pdf(small_pages(6)), std::nullopt,
                                       {0, 1, 2, 3, 4, 5}, "report", 72, ExportFormat::Png);
  EXPECT_EQ(job.kind, JobKind::Export);
  EXPECT_EQ(job.total, 6u);
  std::size_t last_seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The deadline keeps a stuck job from hanging the test; the loop also checks that progress never
  // goes backwards.
  while (!job.finished() && std::chrono::steady_clock::now() < deadline) {
    const std::size_t now = job.pages_done();
    EXPECT_GE(now, last_seen);
    last_seen = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(job.finished());
  std::optional<JobOutcome> outcome = job.take_outcome();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(*outcome);
  EXPECT_EQ(job.pages_done(), 6u);
  EXPECT_EQ(files().size(), 6u);
}

TEST_F(ExportJobTest, AnExportStoppedPartWayLeavesOnlyWholeFiles) {
  std::vector<std::size_t> pages(30);
  std::iota(pages.begin(), pages.end(), 0);
  // Declared outside the block so that the job can still be read after the workers are gone.
  BackgroundJob job;
  {
    WorkerThreads threads;
    job = spawn_export_job(threads, folder(), test::build_pdf(std::vector<PageSpec>(30)), std::nullopt, pages,
                           "report", 150, ExportFormat::Png);
    while (job.pages_done() == 0 && !job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // the program ends
  // Destroying WorkerThreads must leave the job finished, with an outcome to take, even if it was
  // interrupted.
  ASSERT_TRUE(job.finished());
  std::optional<JobOutcome> outcome = job.take_outcome();
  ASSERT_TRUE(outcome);
  const std::vector<std::string> written = files();
  // The count and the files must agree: if 7 pages are reported, exactly report_Page_01 to
  // report_Page_07 exist.
  EXPECT_EQ(written.size(), job.pages_done());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], fmt::format("report_Page_{:02}.png", i + 1));
    EXPECT_EQ(decode(test::read_file(dir_.path() / written[i])).width, 1240);
  }
  // The job may complete all 30 pages before the workers end, so the error is expected only if
  // some are missing.
  if (job.pages_done() < pages.size()) {
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), "The job was stopped.");
  }
}

TEST(ImageEncode, ReportsTheEncodersOwnMessages) {
  const RgbaImage empty;
  auto png = encode_png(empty);
  ASSERT_FALSE(png);
  EXPECT_FALSE(png.error().empty());
  // The buffer has the 70000 * 4 bytes the size calls for, so the width alone is refused: it
  // exceeds the encoder's limit of 65500.
  auto jpeg = encode_jpeg(RgbaImage{70000, 1, Bytes(70000 * 4, 255)});
  ASSERT_FALSE(jpeg);
  EXPECT_NE(jpeg.error().find("65500"), std::string::npos) << jpeg.error();
  // 4 * 4 pixels of 4 bytes need 64 bytes, and 10 are given.
  EXPECT_FALSE(encode_png(RgbaImage{4, 4, Bytes(10, 0)}));  // fewer pixels than the size needs
}

}  // namespace
}  // namespace qv
