// The real program in a real window: it opens its file, takes a second file from a later
// start, draws what it should, and closes with status 0 after saving its settings.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../export/conversion_test_support.hpp"
#include "../platform/child_process.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/test_files.hpp"
#include "export/image_encode.hpp"
#include "pdf/image_decode.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const std::string PROGRAM = QV_PROGRAM;
const std::string CLOSER = QV_WINDOW_CLOSER;

// Retries `probe` until it gives a value or the time is up.
template <class Probe>
auto poll_for(std::chrono::milliseconds limit, Probe probe) -> decltype(probe()) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() >= until) return {};
    std::this_thread::sleep_for(100ms);
  }
}

// The first window whose whole title is `title` (of that process, when one is given: tests run
// side by side on one display).
std::optional<std::string> window_titled(const std::string& title, std::optional<pid_t> owner = std::nullopt) {
  std::vector<std::string> search = {"xdotool", "search"};
  if (owner) search.insert(search.end(), {"--all", "--pid", std::to_string(*owner)});
  search.insert(search.end(), {"--name", "^" + title + "$"});
  test::CommandResult found = test::run_command(search);
  std::istringstream lines(found.out);
  std::string id;
  if (found.exit_code != 0 || !std::getline(lines, id) || id.empty()) return std::nullopt;
  return id;
}

class WindowSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    // Each start gets its own instance file and settings, away from the user's.
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::create_directories(root_ / "config");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("LANGUAGE", "en", 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLVANE_SCREENSHOT");
    ::unsetenv("QUILLVANE_SCREENSHOT_FRAMES");
  }

  test::TempDir temp_;
  fs::path root_ = fs::canonical(temp_.path());
};

TEST_F(WindowSmoke, OpensItsFileTakesASecondOneAndClosesCleanly) {
  const fs::path first = temp_.write("first.pdf", test::text_pdf({"First document"}));
  const fs::path second = temp_.write("second.pdf", test::text_pdf({"Second document"}));
  const fs::path shot = root_ / "window.png";
  ::setenv("QUILLVANE_SCREENSHOT", shot.c_str(), 1);
  ::setenv("QUILLVANE_SCREENSHOT_FRAMES", "25", 1);

  ChildProcess program({PROGRAM, first.string()});
  ASSERT_TRUE(program.started());
  const std::optional<std::string> window = poll_for(20s, [] { return window_titled("first.pdf – Quillvane"); });
  ASSERT_TRUE(window) << "no window titled with the document";

  // What the window drew: the light toolbar and status bar, the dark page view with a white
  // page in it, at the window's size.
  ASSERT_TRUE(poll_for(20s, [&] { return fs::exists(shot); })) << "no screenshot";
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
  EXPECT_EQ(later.wait(20s), 0);
  EXPECT_TRUE(poll_for(20s, [] { return window_titled("second.pdf – Quillvane"); })) << "the second file did not open";

  // Closing the window (nothing is modified) ends the program with 0 and stores the settings,
  // whose recent files now name both documents.
  ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
  EXPECT_EQ(program.wait(20s), 0);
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
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.signal << (c.print_dialog_open ? ", print dialog open" : ""));
    ChildProcess program({PROGRAM, file.string()});
    ASSERT_TRUE(program.started());
    const std::optional<std::string> window = poll_for(20s, [] { return window_titled("kept.pdf – Quillvane"); });
    ASSERT_TRUE(window);
    if (c.print_dialog_open) {
      // Sent to this window itself: the pointer may rest on another test's window.
      ASSERT_EQ(test::run_command({"xdotool", "key", "--window", *window, "ctrl+p"}).exit_code, 0);
      std::this_thread::sleep_for(1s);
    }
    ASSERT_EQ(::kill(program.pid(), c.signal), 0);
    EXPECT_EQ(program.wait(20s), 0);
    EXPECT_FALSE(fs::exists(root_ / "run/Quillvane/instance.txt")) << "the instance file outlived the program";
    const fs::path settings = root_ / "config/Quillvane/app.json";
    ASSERT_TRUE(fs::exists(settings));
    std::ifstream in(settings);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("kept.pdf"), std::string::npos) << "the recent files were not saved: " << stored;
    fs::remove(settings);
  }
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
    const std::optional<std::string> window =
        poll_for(20s, [&] { return window_titled("scan.pdf • – Quillvane", program.pid()); });
    ASSERT_TRUE(window) << "no window with the converted image";
    ASSERT_TRUE(fs::exists(instance_file));
    if (by_signal) {
      ASSERT_EQ(test::run_command({"xdotool", "key", "--window", *window, "ctrl+o"}).exit_code, 0);
      const std::optional<std::string> asked = asking.asked(1, 20s);
      ASSERT_TRUE(asked) << "no open dialog";
      EXPECT_NE(asked->find("--file-selection"), std::string::npos) << *asked;
      ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    } else {
      ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
      const std::optional<std::string> asked = asking.asked(1, 20s);
      ASSERT_TRUE(asked) << "no save question";
      EXPECT_NE(asked->find("--question"), std::string::npos) << *asked;
    }
    EXPECT_TRUE(poll_for(10s, [&] { return !fs::exists(instance_file); })) << "still named as the running copy";

    ChildProcess later({PROGRAM, later_file.string()});
    EXPECT_TRUE(poll_for(20s, [&] { return window_titled("later.pdf – Quillvane", later.pid()); }))
        << "the file was not shown in a window of its own";
    EXPECT_EQ(later.wait(0ms), std::nullopt) << "the later start handed its file to the closing window";

    asking.answer(1, by_signal ? "" : "No", 1);
    EXPECT_EQ(program.wait(20s), 0);
    if (const std::optional<std::string> own = window_titled("later.pdf – Quillvane", later.pid())) {
      ASSERT_EQ(test::run_command({CLOSER, *own}).exit_code, 0);
      EXPECT_EQ(later.wait(20s), 0);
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
    ASSERT_TRUE(poll_for(20s, [&] { return fs::exists(root_ / "started"); })) << "the conversion did not start";
    if (by_signal) {
      ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    } else {
      const std::optional<std::string> window = poll_for(20s, [&] { return window_titled("Quillvane", program.pid()); });
      ASSERT_TRUE(window);
      ASSERT_EQ(test::run_command({CLOSER, *window}).exit_code, 0);
    }
    EXPECT_EQ(program.wait(20s), 0);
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

}  // namespace
}  // namespace qv
