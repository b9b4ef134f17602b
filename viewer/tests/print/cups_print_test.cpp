// Printing for real: a private CUPS scheduler (its own folders and socket, so a system
// scheduler is left alone) with a cups-pdf queue, fed by the print job; the PDF that cups-pdf
// writes is read back. Needs root (the cups-pdf backend runs only as root), cupsd and cups-pdf.

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/page_render.hpp"
#include "print/cups_printer.hpp"
#include "print/print_job.hpp"
#include "print_test_doubles.hpp"

// Sends small PDFs through spawn_print_job into a real scheduler and checks both what the job
// reports and what the scheduler did with it. One PrivateScheduler serves the whole suite: the
// suite set-up starts it, and where it cannot run each test is skipped with the reason. start()
// points CUPS_SERVER at its socket, and through that variable the CUPS calls here and the
// command-line tools reach the same scheduler. The queue and its job history are therefore shared
// state, so a test that changes the queue must put it back.
extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// start() checks for these before it touches anything, so a system that keeps them elsewhere skips
// the tests instead of failing them.
const fs::path CUPSD = "/usr/sbin/cupsd";
const fs::path CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";
const fs::path CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
const fs::path CUPS_CONFIG = "/etc/cups";  // cups-pdf reads its per-queue settings only from here

// A failed open already puts the stream in its failed state, so the one check after the write also
// catches a missing folder.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A socket file can exist before anybody listens on it, so only a successful connection counts as
// an answer.
bool socket_answers(const fs::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy is bounded because sun_path is a short fixed array, 108 bytes on Linux. The path used
  // here, such as /tmp/qv-cups-AbC123/cups.sock, has 29 characters.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A cupsd of our own in a temporary folder, with one cups-pdf queue writing into `out`.
class PrivateScheduler {
 public:
  // Empty when it can be started; otherwise why not.
  std::string start() {
    // All the reasons to skip that can be known beforehand are tested first, while there is still
    // nothing to clean up.
    if (::geteuid() != 0) return "printing to cups-pdf needs root: its backend runs only as root";
    for (const fs::path& needed : {CUPSD, CUPS_PDF_BACKEND, CUPS_PDF_PPD})
      if (!fs::exists(needed)) return needed.string() + " is missing (install cups and printer-driver-cups-pdf)";
    if (::access(CUPS_CONFIG.c_str(), W_OK) != 0) return CUPS_CONFIG.string() + " is not writable";

    // mkdtemp writes the chosen name over the X's, so this must be a writable array. The folder
    // comes out with mode 0700, and is then opened to 0755 so that processes not running as root
    // can pass through it.
    char pattern[] = "/tmp/qv-cups-XXXXXX";
    if (!::mkdtemp(pattern)) return "no temporary folder";
    // Set only once the folder exists, because the destructor deletes whatever root_ names.
    root_ = pattern;
    ::chmod(root_.c_str(), 0755);
    // The log folder has to exist before the spawn below, which opens cupsd.out inside it.
    for (const char* sub : {"spool", "cache", "state", "log", "out", "ppd"}) fs::create_directory(root_ / sub);
    // filters run as the lp user and need the temporary folder
    fs::create_directory(root_ / "tmp");
    // Root stays the owner and the lp group gets in through mode 01770: owner and group may write,
    // others have no access, and the sticky bit keeps users from deleting each other's files.
    if (const group* lp = ::getgrnam("lp")) (void)::chown((root_ / "tmp").c_str(), 0, lp->gr_gid);
    ::chmod((root_ / "tmp").c_str(), 01770);

    socket_ = root_ / "cups.sock";
    // The scheduler listens on the socket alone, with no network port. The policy asks for no
    // login, so lpadmin, cupsreject and cupsaccept run without a password prompt.
    write_text(root_ / "cupsd.conf", fmt::format("Listen {}\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                                 "DefaultAuthType None\n"
                                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 "  </Limit>\n</Policy>\n",
                                                 socket_.string()));
    // Everything the scheduler writes goes under the temporary root, while ServerBin and DataDir
    // stay with the system so that the installed filters and backends are used.
    write_text(root_ / "cups-files.conf",
               fmt::format("ServerRoot {0}\nRequestRoot {0}/spool\nTempDir {0}/tmp\nCacheDir {0}/cache\n"
                           "StateDir {0}/state\nAccessLog {0}/log/access_log\nErrorLog {0}/log/error_log\n"
                           "PageLog {0}/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                           "FileDevice No\n",
                           root_.string()));

    std::string conf = (root_ / "cupsd.conf").string(), files = (root_ / "cups-files.conf").string();
    // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and can be waited for
    // and signalled. The list points into conf and files, which must live until posix_spawn
    // returns, and it must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(CUPSD.c_str()), const_cast<char*>("-f"), const_cast<char*>("-c"),
                            conf.data(), const_cast<char*>("-s"), files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (root_ / "log" / "cupsd.out").c_str(), O_WRONLY | O_CREAT, 0644);
    // Must follow the opening of descriptor 1, so that error output joins the same cupsd.out that
    // log_text() reads.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, CUPSD.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      // posix_spawn returns its error number instead of setting errno, and pid_ has no dependable
      // value after a failure; -1 keeps the destructor from signalling it.
      pid_ = -1;
      return "cupsd could not be started: " + std::string(std::strerror(spawned));
    }
    // Tries every 50 ms for up to 15 s, and gives up early if the process has already ended.
    for (auto deadline = std::chrono::steady_clock::now() + 15s; !socket_answers(socket_);) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // waitpid has collected the child, so its number may be given to another process;
        // forgetting it stops the destructor from killing a stranger.
        pid_ = -1;
        return "cupsd stopped at once: " + log_text();
      }
      if (std::chrono::steady_clock::now() > deadline) return "cupsd did not answer: " + log_text();
      std::this_thread::sleep_for(50ms);
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);

    // The process id keeps runs at the same time apart, which matters because the settings file
    // lies in the shared /etc/cups. Process 4321 gets quillvane_test_4321 and
    // cups-pdf-quillvane_test_4321.conf.
    queue_ = fmt::format("quillvane_test_{}", ::getpid());
    queue_config_ = CUPS_CONFIG / ("cups-pdf-" + queue_ + ".conf");
    // Both output folders are the same, so the PDF lands in out() whether or not cups-pdf knows
    // the job's user.
    write_text(queue_config_, fmt::format("Out {0}/out\nAnonDirName {0}/out\nLabel 0\n", root_.string()));
    // abort-job makes a job whose backend fails end as aborted, where another policy could stop
    // the queue and leave the job waiting in it.
    const test::CommandResult added =
        test::run_command({"lpadmin", "-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P", CUPS_PDF_PPD.string(),
                           "-o", "PageSize=A4", "-o", "printer-error-policy=abort-job"});
    if (added.exit_code != 0) throw std::runtime_error("lpadmin failed: " + added.err);
    return {};
  }

  ~PrivateScheduler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      // Allows 100 × 50 ms, about 5 s, for an orderly end. If the loop collected the child, the
      // next waitpid returns -1 and not 0, so SIGKILL is sent only to one still running.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    ::unsetenv("CUPS_SERVER");
    // The error_code overloads keep a failed removal from throwing out of the destructor. The
    // settings file needs its own removal since it lies outside root_.
    std::error_code ignored;
    if (!queue_config_.empty()) fs::remove(queue_config_, ignored);
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  const std::string& queue() const { return queue_; }
  fs::path out() const { return root_ / "out"; }

  std::string log_text() const {
    std::string text;
    for (const char* name : {"cupsd.out", "error_log"}) {
      std::ifstream in(root_ / "log" / name);
      text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the last 4000 characters. error_log is read second, so with 1000 characters of
    // cupsd.out and 5000 of error_log only the end of error_log remains.
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  }

  // The queue's jobs that have not ended (pending, held, being received or processed).
  int active_jobs() const {
    cups_job_t* jobs = nullptr;
    // The 0 asks for every user's jobs. A failed request gives -1, so it cannot pass for an empty
    // queue.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
  }

  // The newest job of the queue once it has ended: its state, or none after `limit`.
  std::optional<ipp_jstate_t> wait_for_last_job(std::chrono::seconds limit) const {
    // Call this only once the print job has reached the scheduler; before that, an older job that
    // has ended would be taken for the newest. A failed request finds no state and is simply tried
    // again.
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
      std::optional<ipp_jstate_t> state;
      int newest = 0;
      for (int i = 0; i < count; ++i)
        if (jobs[i].id > newest) {
          newest = jobs[i].id;
          state = jobs[i].state;
        }
      cupsFreeJobs(count, jobs);
      // The states are ordered numbers: pending 3, held 4 and processing 5 keep the loop going,
      // while stopped 6, cancelled 7, aborted 8 and completed 9 end it.
      if (state && *state >= IPP_JSTATE_STOPPED) return state;
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

 private:
  fs::path root_, socket_, queue_config_;
  std::string queue_;
  // Above zero only while there is a child to stop and collect.
  pid_t pid_ = -1;
};

// A page filled light grey, with a red square in its top-left corner.
test::PageSpec marked_page(double width, double height) {
  test::PageSpec page{.width = width, .height = height};
  page.rects.push_back({.x = 0, .y = 0, .width = width, .height = height, .color = {200, 200, 200}});
  // PDF coordinates start at the bottom left, so the top-left mark of a page 400 high spans 340 to
  // 400. It comes after the grey so that it is painted over it.
  page.rects.push_back({.x = 0, .y = height - 60, .width = 60, .height = 60, .color = {230, 0, 0}});
  return page;
}

// Edges are inclusive, so a width is right - left + 1. The starting values are inside out, which
// lets the first pixel found set all four sides.
struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
};

// The box of the pixels that are not white.
Box content_box(const PageBitmap& page) {
  Box box;
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x) {
      const Rgba c = page.pixel(x, y);
      // One channel at 245 or below makes a pixel count as content, so both the grey (200) and the
      // red mark do, while slight off-white does not.
      if (c.r > 245 && c.g > 245 && c.b > 245) continue;
      box.left = std::min<int>(box.left, static_cast<int>(x));
      box.right = std::max<int>(box.right, static_cast<int>(x));
      box.top = std::min<int>(box.top, static_cast<int>(y));
      box.bottom = std::max<int>(box.bottom, static_cast<int>(y));
    }
  return box;
}

// The limits are loose because colours may shift on the way through the print filters. The mark
// (230, 0, 0) passes and the grey fails on green.
bool reddish(Rgba c) { return c.r > 180 && c.g < 90 && c.b < 90; }

// Passes everything on to the printer, but after the third page waits until it is cancelled,
// as the job does while a page takes long to render.
class SlowPrinter final : public PrintDevice {
 public:
  SlowPrinter(std::unique_ptr<PrintDevice> printer, std::shared_ptr<std::atomic<bool>> waiting)
      : printer_(std::move(printer)), waiting_(std::move(waiting)) {}
  bool start_document(const std::string& title) override { return printer_->start_document(title); }
  DeviceGeometry geometry() const override { return printer_->geometry(); }
  void print_page(const PageBitmap& image, const PagePlacement& placement) override {
    printer_->print_page(image, placement);
    if (++pages_ != 3) return;
    waiting_->store(true);
    while (!cancelled_.load()) std::this_thread::sleep_for(2ms);
  }
  bool end_document() override { return printer_->end_document(); }
  void cancel() override {
    // The real printer is cancelled before print_page is let go; otherwise the job's thread could
    // carry on with a printer that does not yet know.
    printer_->cancel();
    cancelled_.store(true);
  }

 private:
  std::unique_ptr<PrintDevice> printer_;
  // Shared because the printer itself is handed over to the job while the test keeps reading the
  // flag.
  std::shared_ptr<std::atomic<bool>> waiting_;
  int pages_ = 0;
  // Atomic since cancel() has to come from another thread while print_page is held in its loop.
  std::atomic<bool> cancelled_{false};
};

class CupsPrintTest : public test::PdfiumTest {
 protected:
  static void SetUpTestSuite() {
    // Stored before start() runs, so a start that gives up half-way is still cleaned up by the
    // destructor.
    scheduler_ = std::make_unique<PrivateScheduler>();
    why_not_ = scheduler_->start();
  }
  static void TearDownTestSuite() { scheduler_.reset(); }
  void SetUp() override {
    test::PdfiumTest::SetUp();
    if (!why_not_.empty()) GTEST_SKIP() << "CUPS cannot run here: " << why_not_;
  }

  static JobOutcome wait_for(BackgroundJob& job) {
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         !job.finished() && std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(20ms);
    std::optional<JobOutcome> outcome = job.take_outcome();
    // A job still running after 30 s becomes an error outcome, so the test fails with a message
    // instead of reading an empty optional.
    return outcome ? *outcome : JobOutcome(std::unexpected("the job did not finish"));
  }

  static std::unique_ptr<PrivateScheduler> scheduler_;
  static std::string why_not_;
};

std::unique_ptr<PrivateScheduler> CupsPrintTest::scheduler_;
std::string CupsPrintTest::why_not_;

TEST_F(CupsPrintTest, PortraitAndLandscapePagesComeOutCentredAndUpright) {
  CupsPrintSystem cups;
  const std::vector<PrintDestination> printers = cups.destinations();
  // The dialog's answer picks a printer by its position in the list, and the system may list
  // others, so the queue is looked up by name.
  auto ours = std::find_if(printers.begin(), printers.end(),
                           [&](const PrintDestination& d) { return d.name == scheduler_->queue(); });
  ASSERT_NE(ours, printers.end());

  // both pages, one copy, through the dialog's data side
  test::ScriptedPrintDialog dialog(PrintDialogAnswer{static_cast<std::size_t>(ours - printers.begin()), false, 1, 1, 1});
  std::optional<PrintSelection> selection = show_print_dialog(dialog, cups, 2, 0);
  ASSERT_TRUE(selection);
  ASSERT_EQ(selection->pages, (std::vector<std::size_t>{0, 1}));

  const Bytes pdf = test::build_pdf({marked_page(300, 400), marked_page(400, 300)});
  WorkerThreads threads;
  BackgroundJob job = spawn_print_job(threads, pdf, std::nullopt, std::move(*selection), "Quillvane print test");
  JobOutcome outcome = wait_for(job);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "2 page(s) sent to the printer.");
  EXPECT_EQ(job.pages_done(), 2u);

  // The outcome above only says that the pages were handed over; filters and backend work on
  // afterwards, so the scheduler is asked separately.
  const std::optional<ipp_jstate_t> state = scheduler_->wait_for_last_job(45s);
  ASSERT_TRUE(state) << scheduler_->log_text();
  ASSERT_EQ(*state, IPP_JSTATE_COMPLETED) << scheduler_->log_text();

  std::optional<fs::path> written;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; !written && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(100ms))
    for (const auto& entry : fs::directory_iterator(scheduler_->out()))
      if (entry.path().extension() == ".pdf" && entry.file_size() > 0) written = entry.path();
  ASSERT_TRUE(written) << scheduler_->log_text();

  Document printed = test::open_fixture(test::read_file(*written));
  ASSERT_EQ(printed.pages.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(printed.pages[i].width, 595, 1);  // A4 both times
    EXPECT_NEAR(printed.pages[i].height, 842, 1);

    // At 72 dpi a pixel is one point, so the box can be compared directly with page sizes.
    std::optional<PageBitmap> page = render_page_dpi(printed, i, 72);
    ASSERT_TRUE(page);
    const Box box = content_box(*page);
    // the page at its true size (300 × 400 points), upright, centred on the sheet
    EXPECT_NEAR(box.right - box.left + 1, 300, 3);
    EXPECT_NEAR(box.bottom - box.top + 1, 400, 3);
    // Centred means equal margins. On a sheet 595 wide, a 300 wide page spans about 147 to 446,
    // leaving 147 on the left and 594 - 446 = 148 on the right.
    EXPECT_NEAR(box.left, static_cast<int>(page->width) - 1 - box.right, 3);
    EXPECT_NEAR(box.top, static_cast<int>(page->height) - 1 - box.bottom, 3);
    // the portrait page keeps its mark top-left; the landscape one, turned clockwise, top-right
    const int near_top = box.top + 10;
    // Ten pixels in from a corner lies well inside the 60-point mark. Testing both corners on both
    // pages also shows that the other corner is not red.
    EXPECT_EQ(reddish(page->pixel(box.left + 10, near_top)), i == 0);
    EXPECT_EQ(reddish(page->pixel(box.right - 10, near_top)), i == 1);
  }
}

TEST_F(CupsPrintTest, APrintStoppedPartWayLeavesNoJobInTheQueue) {
  CupsPrintSystem cups;
  std::unique_ptr<PrintDevice> printer = cups.open_device({scheduler_->queue(), "", "", false});
  ASSERT_TRUE(printer);
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  BackgroundJob job;
  {
    // The inner scope makes threads end before job, so the checks after it see what ending the
    // workers did to a print in progress.
    WorkerThreads threads;
    job = spawn_print_job(threads, test::build_pdf(std::vector<test::PageSpec>(8, marked_page(300, 400))), std::nullopt,
                          PrintSelection{{0, 1, 2, 3, 4, 5, 6, 7}, std::make_unique<SlowPrinter>(std::move(printer), waiting)},
                          "stopped part-way");
    // Also stops when the job finishes early, so a failed start is reported without the full 30 s
    // wait.
    for (auto deadline = std::chrono::steady_clock::now() + 30s; !waiting->load() && !job.finished() &&
                                                                 std::chrono::steady_clock::now() < deadline;)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(waiting->load());
    EXPECT_EQ(scheduler_->active_jobs(), 1);  // open in the scheduler while its pages come in
  }  // the program ends
  ASSERT_TRUE(job.finished());
  // The third page had already gone to the printer when the stop came, so it counts; the other
  // five are never sent.
  EXPECT_EQ(job.pages_done(), 3u);
  const std::optional<ipp_jstate_t> state = scheduler_->wait_for_last_job(15s);
  ASSERT_TRUE(state) << scheduler_->log_text();
  EXPECT_EQ(*state, IPP_JSTATE_CANCELED);
  EXPECT_EQ(scheduler_->active_jobs(), 0);
}

TEST_F(CupsPrintTest, AQueueThatRejectsJobsRefusesToStart) {
  ASSERT_EQ(test::run_command({"cupsreject", scheduler_->queue()}).exit_code, 0);
  CupsPrintSystem cups;
  std::unique_ptr<PrintDevice> device = cups.open_device({scheduler_->queue(), "", "", false});
  // A rejecting queue still opens as a device; the refusal shows only when the job starts its
  // document.
  ASSERT_TRUE(device);
  WorkerThreads threads;
  BackgroundJob job = spawn_print_job(threads, test::build_pdf({marked_page(300, 400)}), std::nullopt,
                                      PrintSelection{{0}, std::move(device)}, "refused");
  JobOutcome outcome = wait_for(job);
  // Comes before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the shared queue rejecting jobs.
  EXPECT_EQ(test::run_command({"cupsaccept", scheduler_->queue()}).exit_code, 0);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Could not start the print job.");
  EXPECT_EQ(job.pages_done(), 0u);

  // An unknown queue is turned down earlier, with no device at all.
  EXPECT_FALSE(cups.open_device({"no_such_queue_here", "", "", false}));
}

}  // namespace
}  // namespace qv
