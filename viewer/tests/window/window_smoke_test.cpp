// The real program in a real window: it opens its file, takes a second file from a later
// start, draws what it should, and closes with status 0 after saving its settings.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "../platform/child_process.hpp"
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
      // Without a window manager the keyboard goes to the window under the pointer.
      ASSERT_EQ(test::run_command({"xdotool", "mousemove", "--window", *window, "400", "400"}).exit_code, 0);
      std::this_thread::sleep_for(300ms);
      ASSERT_EQ(test::run_command({"xdotool", "key", "ctrl+p"}).exit_code, 0);
      std::this_thread::sleep_for(1s);
    }
    ASSERT_EQ(::kill(program.pid(), c.signal), 0);
    EXPECT_EQ(program.wait(20s), 0);
    const fs::path settings = root_ / "config/Quillvane/app.json";
    ASSERT_TRUE(fs::exists(settings));
    std::ifstream in(settings);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("kept.pdf"), std::string::npos) << "the recent files were not saved: " << stored;
    fs::remove(settings);
  }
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
