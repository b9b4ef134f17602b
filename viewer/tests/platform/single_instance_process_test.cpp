// Two real processes on 127.0.0.1: a first copy listens, later starts hand their paths over.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fixtures/test_files.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

// Every test starts the probe program as separate processes: one runs as "serve" and prints report
// lines, later ones run as "forward" with paths as arguments and end with an exit code. The
// fixture points XDG_RUNTIME_DIR into a temporary folder of the test, which is where the copies
// find each other. The first copy's READY line is read before a second start is launched, so the
// listener exists by then. The tests then compare the exit code with the report lines read up to a
// given RAISE.
const std::string PROBE = QV_INSTANCE_PROBE;

class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "run");
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
  }
  fs::path make_file(const std::string& name) {
    fs::path p = folder_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a process is told about it.
    std::ofstream(p) << "%PDF-1.4\n";
    return p;
  }

  std::unique_ptr<ChildProcess> start_first_copy() {
    auto first = std::make_unique<ChildProcess>(std::vector<std::string>{PROBE, "serve", "500"});
    if (!first->started()) {
      ADD_FAILURE() << "the first copy did not start";
      return nullptr;
    }
    std::optional<std::string> line = first->read_line(5s);
    if (line != "READY") {
      std::optional<int> status = first->wait(0ms);
      ADD_FAILURE() << "the first copy said \"" << line.value_or("(nothing)") << "\", exit status "
                    << (status ? std::to_string(*status) : "(running)");
      return nullptr;
    }
    return first;
  }

  // The first copy's report lines up to the `raises`-th "RAISE".
  static std::vector<std::string> lines_until_raises(ChildProcess& first, int raises) {
    std::vector<std::string> lines;
    while (raises > 0) {
      std::optional<std::string> line = first.read_line(5s);
      if (!line) {
        // A line missing for 5 s ends the loop with this entry, so the comparison fails and shows
        // what did arrive instead of hanging.
        lines.push_back("TIMEOUT");
        break;
      }
      lines.push_back(*line);
      if (*line == "RAISE") --raises;
    }
    return lines;
  }

  static int run_second_start(std::vector<std::string> paths) {
    paths.insert(paths.begin(), {PROBE, "forward"});
    ChildProcess second(paths);
    // -1 stands for no exit code in time; it differs from the 0 and the 1 that the tests expect.
    return second.wait(10s).value_or(-1);
  }

  test::TempDir temp_;
  // Initialised from temp_, so it must stay declared after it.
  fs::path folder_ = fs::canonical(temp_.path());
};

TEST_F(HandOff, SecondStartHandsOverItsPathsInOrderAndExits) {
  std::unique_ptr<ChildProcess> first = start_first_copy();
  ASSERT_TRUE(first);
  fs::path a = make_file("a.pdf"), b = make_file("b.pdf"), c = make_file("c.pdf");
  EXPECT_EQ(run_second_start({a.string(), (folder_ / "gone.pdf").string(), b.string(), c.string()}), 0);
  EXPECT_EQ(lines_until_raises(*first, 1),
            (std::vector<std::string>{"FILE " + a.string(), "ERROR " + (folder_ / "gone.pdf").string(),
                                      "FILE " + b.string(), "FILE " + c.string(), "RAISE"}));

  // Without paths a second start only brings the first window forward.
  EXPECT_EQ(run_second_start({}), 0);
  EXPECT_EQ(lines_until_raises(*first, 1), (std::vector<std::string>{"RAISE"}));
}

TEST_F(HandOff, TwentySecondStartsAtOnce) {
  std::unique_ptr<ChildProcess> first = start_first_copy();
  ASSERT_TRUE(first);
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(make_file("doc-" + std::to_string(i) + ".pdf").string());

  std::vector<std::unique_ptr<ChildProcess>> seconds;
  for (const std::string& path : paths)
    seconds.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{PROBE, "forward", path}));
  for (auto& second : seconds) EXPECT_EQ(second->wait(15s), 0) << "a second start did not hand over";

  std::vector<std::string> lines = lines_until_raises(*first, 20);
  std::map<std::string, int> posted;
  for (const std::string& line : lines)
    if (line.starts_with("FILE ")) ++posted[line.substr(5)];
  EXPECT_EQ(lines.size(), 40u);
  for (const std::string& path : paths) EXPECT_EQ(posted[path], 1) << path;
  // Each hand-off is whole: a path is followed by its own RAISE.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    EXPECT_TRUE(lines[i].starts_with("FILE ")) << lines[i];
    EXPECT_EQ(lines[i + 1], "RAISE");
  }
}

TEST_F(HandOff, FileOfAnEndedCopyIsStale) {
  std::unique_ptr<ChildProcess> first = start_first_copy();
  ASSERT_TRUE(first);
  first->kill();
  ASSERT_TRUE(fs::exists(folder_ / "run/Quillvane/instance.txt"));

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_second_start({make_file("a.pdf").string()}), 1) << "handed over to an ended copy";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // The next start becomes the first copy itself and serves the ones after it.
  std::unique_ptr<ChildProcess> next = start_first_copy();
  ASSERT_TRUE(next);
  fs::path b = make_file("b.pdf");
  EXPECT_EQ(run_second_start({b.string()}), 0);
  EXPECT_EQ(lines_until_raises(*next, 1), (std::vector<std::string>{"FILE " + b.string(), "RAISE"}));
}

TEST_F(HandOff, AWindowOpenedWhileTheFirstCopyIsPausedLeavesItReachable) {
  // The first copy is stopped for a while: a start then cannot hand over in its time and opens
  // a window of its own. That window must not take the instance file over from the first copy,
  // which still takes connections, nor remove it when it closes: later starts reach the first.
  std::unique_ptr<ChildProcess> first = start_first_copy();
  ASSERT_TRUE(first);
  const fs::path record = folder_ / "run/Quillvane/instance.txt";
  std::ifstream in(record);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(first->pause());
  EXPECT_EQ(run_second_start({make_file("a.pdf").string()}), 1) << "handed over to a stopped copy";
  {
    ChildProcess own_window({PROBE, "serve", "500"});
    EXPECT_EQ(own_window.read_line(5s), "ALONE") << "took the instance file of a live copy";
    own_window.close_stdin();
    EXPECT_EQ(own_window.wait(10s), 0);
  }
  std::ifstream again(record);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
  ASSERT_TRUE(first->resume());

  fs::path b = make_file("b.pdf");
  EXPECT_EQ(run_second_start({b.string()}), 0) << "a later start did not reach the first copy";
  EXPECT_EQ(lines_until_raises(*first, 1), (std::vector<std::string>{"FILE " + b.string(), "RAISE"}));
}

}  // namespace
}  // namespace qv
