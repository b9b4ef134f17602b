// The real program in a real window, each test on an X server of its own: it opens its file,
// takes a second file from a later start, draws what it should, answers the pointer in its own
// dialogs, and closes with status 0 after saving its settings.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include <fmt/format.h>

#include "../export/conversion_test_support.hpp"
#include "../platform/child_process.hpp"
#include "export/image_encode.hpp"
#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/image_decode.hpp"
#include "window_probe.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::poll_for;
using test::window_titled;

const std::string PROGRAM = QV_PROGRAM;
const std::string CLOSER = QV_WINDOW_CLOSER;

// An X server of the test's own: no other test's window takes its pointer, keyboard or focus,
// and no other window answers to its searches. It keeps running as it is when its last client
// leaves (an X server resets then by default), so a program started as the one before ends
// finds it ready. DISPLAY names it while the object lives.
class PrivateDisplay {
 public:
  PrivateDisplay()
      : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}) {
    const char* before = std::getenv("DISPLAY");
    if (before) previous_ = before;
    // The server writes its display number once it takes connections.
    const std::optional<std::string> number = server_.started() ? server_.read_line(30s) : std::nullopt;
    if (!number || number->empty()) return;
    name_ = ":" + *number;
    ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~PrivateDisplay() {
    if (previous_) ::setenv("DISPLAY", previous_->c_str(), 1);
    else ::unsetenv("DISPLAY");
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return !name_.empty(); }

 private:
  ChildProcess server_;  // ended (and reaped) with the object
  std::optional<std::string> previous_;
  std::string name_;
};

// The window titled `title` once the program shows it; none when the program ends first (a
// copy that handed its files on, or one that failed) or the time is up. A start on a loaded
// machine can be slow: the limit only bounds a failure.
std::optional<std::string> wait_for_window(ChildProcess& program, const std::string& title) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (;;) {
    if (std::optional<std::string> window = window_titled(title)) return window;
    if (const std::optional<int> ended = program.wait(0ms)) {
      ADD_FAILURE() << "the program ended with " << *ended << " before it showed \"" << title << "\"";
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(100ms);
  }
}

// The window of process `pid` whose whole title is `title`.
std::optional<std::string> window_of_titled(pid_t pid, const std::string& title) {
  return test::first_window({"--all", "--pid", std::to_string(pid), "--name", "^" + title + "$"});
}

// What the window shows now.
std::optional<RgbaImage> window_picture(const std::string& window, const fs::path& folder) {
  const fs::path file = folder / "picture.png";
  if (test::run_command({"import", "-window", window, file.string()}).exit_code != 0) return std::nullopt;
  std::expected<RgbaImage, std::string> picture = decode_image(test::read_file(file));
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

constexpr Rgba PANEL{0xF7, 0xF8, 0xFA, 255};
constexpr Rgba WHITE{255, 255, 255, 255};

// The program's own dialogs stand on a dimmed backdrop where the toolbar was: the window's
// light grey under black at 100/255.
bool dialog_shown(const RgbaImage& picture) {
  if (picture.width <= 300 || picture.height <= 4) return false;
  const Rgba p = picture.pixel(300, 4);
  const auto dimmed = [](std::uint8_t c) { return c >= 125 && c <= 165; };
  return dimmed(p.r) && dimmed(p.g) && dimmed(p.b);
}

// The middle of the print dialog's Cancel button: the dialog is the white box in the middle of
// the window, its buttons stand in its last row at the right, Cancel left of Print.
std::optional<std::pair<int, int>> print_dialog_cancel(const RgbaImage& picture) {
  const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  const auto white = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && picture.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) == WHITE;
  };
  const int cx = w / 2;
  int top = 0;
  while (top < h && !white(cx, top)) ++top;
  if (top >= h) return std::nullopt;  // not drawn yet
  int left = cx, right = cx;
  while (left > 0 && white(left - 1, top + 2)) --left;
  while (right + 1 < w && white(right + 1, top + 2)) ++right;
  int bottom = top;
  while (bottom + 1 < h && white(left + 2, bottom + 1)) ++bottom;
  if (right - left < 100 || bottom - top < 100) return std::nullopt;
  // Up from the bottom, just inside the right edge: the Print button.
  const int probe = right - 20;
  int print_bottom = bottom;
  while (print_bottom > top && white(probe, print_bottom)) --print_bottom;
  int print_top = print_bottom;
  while (print_top > top && !white(probe, print_top)) --print_top;
  const int row = (print_top + print_bottom) / 2;
  // Left along that row: Print, the gap, then Cancel's right edge.
  int x = probe;
  while (x > left && !white(x, row)) --x;
  while (x > left && white(x, row)) --x;
  if (x <= left + 20) return std::nullopt;
  return std::pair{x - 12, row};
}

class WindowSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "needs Xvfb";
    display_.emplace();
    ASSERT_TRUE(display_->ready()) << "the test's X server did not start";
    // The program's instance file and settings are the test's, away from the user's.
    use_runtime_folder("run");
    fs::create_directories(root_ / "config");
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("LANGUAGE", "en", 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLVANE_SCREENSHOT");
    ::unsetenv("QUILLVANE_SCREENSHOT_FRAMES");
  }
  // Programs started from now on keep their instance file in this folder.
  void use_runtime_folder(const std::string& name) {
    fs::create_directories(root_ / name);
    fs::permissions(root_ / name, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (root_ / name).c_str(), 1);
  }

  test::TempDir temp_;
  fs::path root_ = fs::canonical(temp_.path());
  std::optional<PrivateDisplay> display_;
};

TEST_F(WindowSmoke, OpensItsFileTakesASecondOneAndClosesCleanly) {
  const fs::path first = temp_.write("first.pdf", test::text_pdf({"First document"}));
  const fs::path second = temp_.write("second.pdf", test::text_pdf({"Second document"}));
  const fs::path shot = root_ / "window.png";
  ::setenv("QUILLVANE_SCREENSHOT", shot.c_str(), 1);
  ::setenv("QUILLVANE_SCREENSHOT_FRAMES", "25", 1);

  ChildProcess program({PROGRAM, first.string()});
  ASSERT_TRUE(program.started());
  const std::optional<std::string> window = wait_for_window(program, "first.pdf – Quillvane");
  ASSERT_TRUE(window) << "no window titled with the document";

  // What the window drew: the light toolbar and status bar, the dark page view with a white
  // page in it, at the window's size.
  ASSERT_TRUE(poll_for(60s, [&] { return fs::exists(shot); })) << "no screenshot";
  const std::expected<RgbaImage, std::string> picture = decode_image(test::read_file(shot));
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width, 1320u);
  EXPECT_EQ(picture->height, 880u);
  EXPECT_EQ(picture->pixel(300, 4), (Rgba{0xF7, 0xF8, 0xFA, 255})) << "toolbar";
  EXPECT_EQ(picture->pixel(300, 877), (Rgba{0xF7, 0xF8, 0xFA, 255})) << "status bar";
  EXPECT_EQ(picture->pixel(180, 400), (Rgba{0x3B, 0x3F, 0x46, 255})) << "page view, left of the page";
  EXPECT_EQ(picture->pixel(700, 700), (Rgba{255, 255, 255, 255})) << "the page";
  EXPECT_EQ(picture->pixel(60, 400), (Rgba{0xED, 0xEE, 0xF2, 255})) << "sidebar";

  // A later start hands its file over and ends; the running window shows it in a new tab.
  ChildProcess later({PROGRAM, second.string()});
  EXPECT_EQ(later.wait(60s), 0);
  EXPECT_TRUE(poll_for(60s, [] { return window_titled("second.pdf – Quillvane"); })) << "the second file did not open";

  // Closing the window (nothing is modified) ends the program with 0 and stores the settings,
  // whose recent files now name both documents.
  ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
  EXPECT_EQ(program.wait(60s), 0);
  EXPECT_FALSE(fs::exists(root_ / "run/Quillvane/instance.txt")) << "the instance file outlived the program";
  const fs::path settings = root_ / "config/Quillvane/app.json";
  ASSERT_TRUE(fs::exists(settings));
  std::ifstream in(settings);
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("first.pdf"), std::string::npos) << stored;
  EXPECT_NE(stored.find("second.pdf"), std::string::npos) << stored;
}

TEST_F(WindowSmoke, ATerminationSignalEndsTheProgramWithItsSettingsSavedEvenWithADialogOpen) {
  const fs::path file = temp_.write("kept.pdf", test::text_pdf({"Kept"}));
  struct Case {
    int signal;
    bool print_dialog_open;  // the program's own print dialog runs a loop of its own
  };
  int number = 0;
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal << (c.print_dialog_open ? ", print dialog open" : ""));
    // An instance folder for each case, so that each sees its own copy remove its file.
    use_runtime_folder("run" + std::to_string(++number));
    ChildProcess program({PROGRAM, file.string()});
    ASSERT_TRUE(program.started());
    const std::optional<std::string> window = wait_for_window(program, "kept.pdf – Quillvane");
    ASSERT_TRUE(window);
    if (c.print_dialog_open) {
      ASSERT_EQ(test::run_command({"xdotool", "windowfocus", "--sync", *window}).exit_code, 0);
      ASSERT_EQ(test::run_command({"xdotool", "key", "ctrl+p"}).exit_code, 0);
      ASSERT_TRUE(poll_for(60s, [&] {
        const std::optional<RgbaImage> picture = window_picture(*window, root_);
        return picture && dialog_shown(*picture);
      })) << "the print dialog did not open";
    }
    ASSERT_EQ(::kill(program.pid(), c.signal), 0);
    EXPECT_EQ(program.wait(60s), 0);
    EXPECT_FALSE(fs::exists(root_ / ("run" + std::to_string(number)) / "Quillvane/instance.txt"))
        << "the instance file outlived the program";
    const fs::path settings = root_ / "config/Quillvane/app.json";
    ASSERT_TRUE(fs::exists(settings));
    std::ifstream in(settings);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("kept.pdf"), std::string::npos) << "the recent files were not saved: " << stored;
    fs::remove(settings);
  }
}

TEST_F(WindowSmoke, TheProgramsOwnPrintDialogAnswersThePointerWithoutTheKeyboardFocus) {
  const fs::path file = temp_.write("pointer.pdf", test::text_pdf({"Pointer"}));
  ChildProcess program({PROGRAM, file.string()});
  ASSERT_TRUE(program.started());
  const std::optional<std::string> window = wait_for_window(program, "pointer.pdf – Quillvane");
  ASSERT_TRUE(window);
  // The keyboard focus goes to the desktop's root window; Ctrl+P is sent to the window itself.
  const std::optional<std::string> root_window = test::first_window({"--maxdepth", "0", "--name", ".*"});
  ASSERT_TRUE(root_window);
  ASSERT_EQ(test::run_command({"xdotool", "windowfocus", "--sync", *root_window}).exit_code, 0);
  ASSERT_EQ(test::run_command({"xdotool", "key", "--window", *window, "ctrl+p"}).exit_code, 0);
  // The dialog's window appears a frame after its backdrop.
  const std::optional<std::pair<int, int>> cancel = poll_for(60s, [&]() -> std::optional<std::pair<int, int>> {
    const std::optional<RgbaImage> picture = window_picture(*window, root_);
    if (!picture || !dialog_shown(*picture)) return std::nullopt;
    return print_dialog_cancel(*picture);
  });
  ASSERT_TRUE(cancel) << "no print dialog with a Cancel button";
  const std::string x = std::to_string(cancel->first), y = std::to_string(cancel->second);
  ASSERT_EQ(test::run_command({"xdotool", "mousemove", "--window", *window, x, y}).exit_code, 0);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(test::run_command({"xdotool", "click", "1"}).exit_code, 0);
  EXPECT_TRUE(poll_for(30s, [&] {
    const std::optional<RgbaImage> now = window_picture(*window, root_);
    return now && now->width > 300 && now->pixel(300, 4) == PANEL;
  })) << "the click on Cancel did not reach the dialog";

  ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
  EXPECT_EQ(program.wait(60s), 0);
}

// A zenity that announces each call in "asked.<n>" (its arguments, one per line) and answers
// once the test writes "answer.<n>": that file's first line is printed, its second is the
// exit status.
class WaitingZenity {
 public:
  explicit WaitingZenity(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    const fs::path script = folder_ / "zenity";
    std::ofstream(script) << "#!/bin/sh\nd='" << folder_.string() << "'\n"
                          << "n=1; while [ -e \"$d/asked.$n\" ]; do n=$((n+1)); done\n"
                          << "printf '%s\\n' \"$@\" > \"$d/asked.$n.tmp\"; mv \"$d/asked.$n.tmp\" \"$d/asked.$n\"\n"
                          << "while [ ! -e \"$d/answer.$n\" ]; do sleep 0.05; done\n"
                          << "{ read out; read rc; } < \"$d/answer.$n\"\n"
                          << "[ -n \"$out\" ] && printf '%s\\n' \"$out\"\nexit \"$rc\"\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // The arguments of call `n`, once it was made.
  std::optional<std::string> asked(int n, std::chrono::milliseconds limit) const {
    return poll_for(limit, [&]() -> std::optional<std::string> {
      const fs::path file = folder_ / ("asked." + std::to_string(n));
      if (!fs::exists(file)) return std::nullopt;
      std::ifstream in(file);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
  }
  void answer(int n, const std::string& out, int rc) const {
    std::ofstream(folder_ / ("answer." + std::to_string(n))) << out << "\n" << rc << "\n";
  }

 private:
  fs::path folder_;
};

TEST_F(WindowSmoke, AFileHandedToAClosingWindowOpensInAWindowOfItsOwn) {
  // The closing window is held in a dialog, so the later start surely comes while it closes:
  // once at the save question of the close button, once with a stop signal that arrives while
  // the open dialog is shown. The later start must not hand its file to the going window.
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path).c_str(), 1);
  const fs::path image = root_ / "scan.png";
  test::write_file(image, *encode_png(RgbaImage{4, 4, std::vector<std::uint8_t>(64, 200)}));
  const fs::path later_file = temp_.write("later.pdf", test::text_pdf({"Later"}));
  const fs::path instance_file = root_ / "run/Quillvane/instance.txt";

  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "a stop signal with the open dialog shown" : "the close button and the save question");
    fs::remove_all(root_ / "bin");
    const WaitingZenity asking(root_ / "bin");
    // Converted from an image, the document is not saved yet, so closing asks.
    ChildProcess program({PROGRAM, image.string()});
    const std::optional<std::string> window = wait_for_window(program, "scan.pdf • – Quillvane");
    ASSERT_TRUE(window) << "no window with the converted image";
    ASSERT_TRUE(fs::exists(instance_file));
    if (by_signal) {
      ASSERT_EQ(test::run_command({"xdotool", "key", "--window", *window, "ctrl+o"}).exit_code, 0);
      const std::optional<std::string> asked = asking.asked(1, 60s);
      ASSERT_TRUE(asked) << "no open dialog";
      EXPECT_NE(asked->find("--file-selection"), std::string::npos) << *asked;
      ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    } else {
      ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
      const std::optional<std::string> asked = asking.asked(1, 60s);
      ASSERT_TRUE(asked) << "no save question";
      EXPECT_NE(asked->find("--question"), std::string::npos) << *asked;
    }
    EXPECT_TRUE(poll_for(10s, [&] { return !fs::exists(instance_file); })) << "still named as the running copy";

    ChildProcess later({PROGRAM, later_file.string()});
    EXPECT_TRUE(poll_for(60s, [&] { return window_of_titled(later.pid(), "later.pdf – Quillvane"); }))
        << "the file was not shown in a window of its own";
    EXPECT_EQ(later.wait(0ms), std::nullopt) << "the later start handed its file to the closing window";

    asking.answer(1, by_signal ? "" : "No", 1);
    EXPECT_EQ(program.wait(60s), 0);
    if (const std::optional<std::string> own = window_of_titled(later.pid(), "later.pdf – Quillvane")) {
      ASSERT_EQ(test::run_command({CLOSER, *own}).exit_code, 0);
      EXPECT_EQ(later.wait(60s), 0);
    }
  }
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST_F(WindowSmoke, QuittingDuringAConversionLeavesNoConverterAndNoWorkFolder) {
  // A stand-in soffice that leaves a temporary file where TMPDIR says, starts a helper of its
  // own and hangs.
  const std::string old_path = std::getenv("PATH");
  const fs::path bin = root_ / "bin", temp = root_ / "tmp";
  fs::create_directories(bin);
  fs::create_directories(temp);
  std::ofstream(bin / "soffice") << "#!/bin/sh\n: > \"$TMPDIR/lu4711.tmp\"\n: > '" << (root_ / "started").string()
                                 << "'\nsh -c 'sleep 300; :' '" << (root_ / "helper").string() << "' & sleep 300\n";
  fs::permissions(bin / "soffice", fs::perms::owner_all);
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  ::setenv("TMPDIR", temp.c_str(), 1);
  const fs::path letter = temp_.write("letter.docx", Bytes{'P', 'K', 3, 4});

  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "a stop signal" : "the close button");
    fs::remove(root_ / "started");
    ChildProcess program({PROGRAM, letter.string()});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(poll_for(60s, [&] { return fs::exists(root_ / "started"); })) << "the conversion did not start";
    if (by_signal) {
      ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    } else {
      const std::optional<std::string> window = wait_for_window(program, "Quillvane");
      ASSERT_TRUE(window);
      ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
    }
    EXPECT_EQ(program.wait(60s), 0);
    EXPECT_TRUE(test::no_process_mentions(root_.string())) << "the converter lives on";
    EXPECT_TRUE(fs::is_empty(temp)) << "the work folder was left behind";
  }
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("TMPDIR");
}

TEST_F(WindowSmoke, WithoutADisplayTheWindowShellFailsWithStatusOne) {
  const std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  ChildProcess program({PROGRAM});
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(program.wait(20s), 1);
}

// The processes `pid` started that still run.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ended;
  for (const fs::directory_entry& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid), ended)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

TEST_F(WindowSmoke, PagesThatNeverFinishOrAskForGigabytesLeaveTheWindowAnsweringAndClosingAtOnce) {
  const fs::path healthy = temp_.write("healthy.pdf", test::text_pdf({"Healthy document"}));
  const fs::path endless = temp_.write("endless.pdf", test::hostile_pdf(test::Hostile::EndlessPattern));
  const fs::path forms = temp_.write("forms.pdf", test::hostile_pdf(test::Hostile::RecursiveForms));
  ChildProcess program({PROGRAM, healthy.string(), endless.string(), forms.string()});
  ASSERT_TRUE(program.started());
  const std::optional<std::string> window = wait_for_window(program, "forms.pdf – Quillvane");
  ASSERT_TRUE(window);
  ASSERT_EQ(test::run_command({"xdotool", "windowfocus", "--sync", *window}).exit_code, 0);
  const auto point = [&](int x, int y) {
    return test::run_command({"xdotool", "mousemove", "--window", *window, std::to_string(x), std::to_string(y)}).exit_code == 0;
  };
  const auto click_tab = [&](int x, const std::string& title) {
    EXPECT_TRUE(point(x, 70));
    EXPECT_EQ(test::run_command({"xdotool", "click", "1"}).exit_code, 0);
    EXPECT_TRUE(poll_for(30s, [&] { return window_titled(title); })) << "the window did not answer the click on " << title;
    EXPECT_TRUE(point(700, 500));  // over the page: its text is read, the page and the next ones rendered
  };
  ASSERT_TRUE(point(700, 500));
  std::this_thread::sleep_for(1s);
  // The window answers while helpers struggle with the hostile pages: the healthy tab shows its
  // text, the hostile page stays white where it failed.
  click_tab(60, "healthy.pdf – Quillvane");
  EXPECT_TRUE(poll_for(30s, [&]() -> std::optional<bool> {
    const std::optional<RgbaImage> picture = window_picture(*window, root_);
    if (!picture) return std::nullopt;
    for (std::uint32_t y = 150; y < 500; ++y)
      for (std::uint32_t x = 400; x < 1000; ++x)
        if (picture->pixel(x, y).r < 100) return true;
    return std::nullopt;
  })) << "no text drawn on the healthy page";
  click_tab(200, "endless.pdf – Quillvane");
  std::this_thread::sleep_for(1s);
  const std::optional<RgbaImage> endless_page = window_picture(*window, root_);
  ASSERT_TRUE(endless_page) << "no picture of the window";
  EXPECT_EQ(endless_page->pixel(700, 700), WHITE) << "the endless page";
  EXPECT_FALSE(children_of(program.pid()).empty()) << "no helper renders the endless page";

  // Closing kills the helper that is still drawing instead of waiting for its time limit.
  const std::vector<pid_t> helpers = children_of(program.pid());
  const auto closing = std::chrono::steady_clock::now();
  ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
  EXPECT_EQ(program.wait(60s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s) << "the window took long to close";
  for (pid_t helper : helpers) EXPECT_NE(::kill(helper, 0), 0) << "helper " << helper << " outlived the program";
}

}  // namespace
}  // namespace qv
