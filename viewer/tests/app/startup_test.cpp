/*
 * Checks argument parsing and the order in which start-up calls its services. Recorded builds a
 * StartupServices whose callbacks append a word to one shared log and return results the test has
 * chosen, so run_startup runs without a real window, library or second process. Each start-up test
 * sets those results, calls run, then compares the exit status and the whole log, which also
 * proves that no further service was called.
 */
#include "app/startup.hpp"
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/ui_language.hpp"

namespace qv {
namespace {

TEST(CommandLineArguments, Table) {
  struct Case {
    std::vector<std::string> args;
    CommandLine expected;
  };
  // Just the exact spelling --set-default sets the flag. Other arguments starting with two dashes
  // are dropped, while " --set-default" with its leading space, a lone "-" and "" count as paths.
  // Order, duplicates and bytes that are not UTF-8 stay as given.
  const Case cases[] = {
      {{}, {false, {}}},
      {{"a.pdf", "/d/b.pdf"}, {false, {"a.pdf", "/d/b.pdf"}}},
      {{"--set-default"}, {true, {}}},
      {{"a.pdf", "--set-default", "b.pdf"}, {true, {"a.pdf", "b.pdf"}}},
      {{"--SET-DEFAULT", "--set-default=1", "--set-defaults", " --set-default", "x.pdf"},
       {false, {" --set-default", "x.pdf"}}},
      {{"--", "--new-window", "a.pdf", "--verbose"}, {false, {"a.pdf"}}},
      {{"", "-", "-x.pdf"}, {false, {"", "-", "-x.pdf"}}},
      {{"b.pdf", "a.pdf", "b.pdf"}, {false, {"b.pdf", "a.pdf", "b.pdf"}}},
      {{"\xFF\xFE.pdf"}, {false, {"\xFF\xFE.pdf"}}},
  };
  for (const Case& c : cases) {
    CommandLine got = parse_command_line(c.args);
    EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.args);
  }
}

// Start-up with every service recording its call.
struct Recorded {
  std::vector<std::string> calls;
  bool running_copy = false;
  std::optional<std::string> pdfium_error;
  int window_status = 0;

  // The callbacks capture this, so the Recorded object must stay in place for as long as the
  // returned services are used.
  StartupServices services() {
    StartupServices s;
    s.open_default_apps_settings = [this] { calls.push_back("settings"); };
    s.forward_to_running_instance = [this](const std::vector<std::string>& paths) {
      std::string call = "forward";
      // An empty path adds just its separator, so it shows up in the log as two spaces in a row.
      for (const std::string& p : paths) call += " " + p;
      calls.push_back(call);
      return running_copy;
    };
    s.load_pdfium = [this]() -> std::expected<void, std::string> {
      calls.push_back("pdfium");
      if (pdfium_error) return std::unexpected(*pdfium_error);
      return {};
    };
    s.show_error_box = [this](const std::string& text) { calls.push_back("box " + text); };
    s.start_instance_server = [this] {
      calls.push_back("listener");
      return std::unique_ptr<InstanceServer>();
    };
    s.open_path = [this](const std::string& path) { calls.push_back("open " + path); };
    s.run_window = [this](InstanceServer*) {
      calls.push_back("window");
      return window_status;
    };
    return s;
  }
  int run(std::vector<std::string> args) { return run_startup(args, services()); }
};

using Calls = std::vector<std::string>;

TEST(Startup, SwitchOnlyOpensTheSettings) {
  Recorded r;
  // A running copy is present, yet the switch wins: neither it nor the two paths are used.
  r.running_copy = true;
  EXPECT_EQ(r.run({"a.pdf", "--set-default", "b.pdf"}), 0);
  EXPECT_EQ(r.calls, (Calls{"settings"}));
}

TEST(Startup, RunningCopyTakesThePathsAndTheStartEnds) {
  Recorded r;
  r.running_copy = true;
  // Loading would fail if it were reached, so exit status 0 with no box shows that start-up ended
  // after forwarding.
  r.pdfium_error = "never asked";
  EXPECT_EQ(r.run({"a.pdf", "--x", "b.pdf"}), 0);
  EXPECT_EQ(r.calls, (Calls{"forward a.pdf b.pdf"}));

  Recorded alone;
  alone.running_copy = true;
  EXPECT_EQ(alone.run({}), 0);
  EXPECT_EQ(alone.calls, (Calls{"forward"})) << "a start without paths still raises the running copy";
}

TEST(Startup, AloneItLoadsPdfiumThenListensThenPostsTheFilesThenOpensTheWindow) {
  Recorded r;
  r.window_status = 1;
  EXPECT_EQ(r.run({"b.pdf", "", "a.pdf"}), 1);
  EXPECT_EQ(r.calls, (Calls{"forward b.pdf  a.pdf", "pdfium", "listener", "open b.pdf", "open ", "open a.pdf", "window"}));
}

TEST(Startup, PdfiumFailureShowsTheBoxInTheDesktopLanguageAndEnds) {
  // LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG in the usual locale lookup, so they are removed
  // first; otherwise the machine's own locale could pick the language.
  for (const char* lang : {"en_GB.UTF-8", "de_DE.UTF-8"}) {
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", lang, 1);
    Recorded r;
    r.pdfium_error = "dlopen: libpdfium.so: cannot open shared object file";
    EXPECT_EQ(r.run({"a.pdf"}), 0);
    const std::string message =
        std::string(lang).starts_with("de")
            ? "Die PDF-Bibliothek (libpdfium.so) konnte nicht geladen werden. Bitte Quillvane neu installieren."
            : "The PDF library (libpdfium.so) could not be loaded. Please reinstall Quillvane.";
    // No listener: files handed to this copy would die with it.
    EXPECT_EQ(r.calls, (Calls{"forward a.pdf", "pdfium", "box " + message + "\n\n" + *r.pdfium_error})) << lang;
  }
  // The last pass used German, and the language is shared by the whole process, so later tests
  // need it put back.
  set_ui_language(Lang::En);
}

}  // namespace
}  // namespace qv
