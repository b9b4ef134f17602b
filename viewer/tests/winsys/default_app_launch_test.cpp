// The settings launcher starting real programs: fake ones placed first on PATH.

#include "winsys/default_app.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/test_files.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fake settings programs first on PATH record how they were started.
class SettingsLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.config_home = root_ / "config";
    env_.data_home = root_ / "share";
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    // PATH becomes bin_ alone, so the machine's own settings tools cannot be found and a program
    // the test did not fake counts as missing. The old value is kept for TearDown.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
  }
  // The script writes its own path and its arguments, one per line, to a .tmp file and then
  // renames it, so started() never reads a half-written record. It calls /bin/mv by its full path
  // because PATH holds only bin_.
  void fake_program(const std::string& name) {
    fs::path script = bin_ / name;
    fs::path out = root_ / (name + ".out");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << out.string() << ".tmp'\n/bin/mv '"
                          << out.string() << ".tmp' '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // What the fake program wrote, once it ran.
  std::string started(const std::string& name, std::chrono::milliseconds timeout = 5s) {
    fs::path out = root_ / (name + ".out");
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
      if (fs::exists(out)) {
        std::stringstream s;
        s << std::ifstream(out).rdbuf();
        return s.str();
      }
      std::this_thread::sleep_for(10ms);
    }
    // Empty text after the timeout fails the caller's comparison instead of hanging the test.
    return "";
  }
  test::TempDir temp_;
  fs::path root_ = temp_.path();
  DesktopEnvironment env_;
  fs::path bin_;
  std::string old_path_;
};

TEST_F(SettingsLauncher, StartsTheDesktopsSettings) {
  fake_program("gnome-control-center");
  fake_program("xdg-open");
  env_.desktops = {"gnome"};
  open_default_apps_settings(env_);
  EXPECT_EQ(started("gnome-control-center"), (bin_ / "gnome-control-center").string() + "\ndefault-apps\n");
  // An absence cannot be waited for, so a wrongly started xdg-open gets 100 ms to leave its record
  // before the check.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(root_ / "xdg-open.out")) << "only the first program that starts is used";
}

TEST_F(SettingsLauncher, FallsBackToTheApplicationsFolderWhenTheToolIsMissing) {
  fake_program("xdg-open");
  // The KDE tool is not faked, so only xdg-open can start. With no desktop file installed, it gets
  // the user's applications folder.
  env_.desktops = {"kde"};
  open_default_apps_settings(env_);
  EXPECT_EQ(started("xdg-open"), (bin_ / "xdg-open").string() + "\n" + (env_.data_home / "applications").string() + "\n");
}

}  // namespace
}  // namespace qv
