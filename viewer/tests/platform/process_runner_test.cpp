/*
 * Runs real shell commands through run_process and checks what comes back: exit code, captured
 * output, a timeout or a failure to start. Beyond the result, the tests look into /proc to see
 * which descriptors and group the child has and whether anything it started is still alive. Shell
 * scripts write their process numbers into files in a temporary folder, which is how the tests
 * learn whom to look for. The search for programs in a PATH value is tested at the end.
 */
#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <iterator>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ProcessResult run_shell(const std::string& script, std::chrono::milliseconds limit = 20s,
                        std::size_t cap = 64 * 1024, std::vector<std::string> extra = {}) {
  // After -c and the script, the next argument becomes $0. The "sh" fills that place, so that
  // extra starts at $1 and shows up in "$@".
  std::vector<std::string> args = {"-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_process({"/bin/sh", args, limit, cap});
}

const ProcessFinished& finished(const ProcessResult& r) {
  // Static, because a reference to it is returned when the process did not finish. The caller can
  // then go on comparing and gets failures, not a crash.
  static const ProcessFinished none{-1, "<did not finish>", false};
  const auto* f = std::get_if<ProcessFinished>(&r);
  EXPECT_NE(f, nullptr);
  return f ? *f : none;
}

// A pid that is neither running nor a zombie; killed processes get a moment to go.
bool process_gone(pid_t pid) {
  for (auto give_up = Clock::now() + 3s; Clock::now() < give_up; std::this_thread::sleep_for(20ms)) {
    std::string line;
    try {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      line.assign(std::istreambuf_iterator<char>(stat), {});
    } catch (const std::ios_base::failure&) {
      // The stream code may throw when the process ends between opening and reading, which means
      // the same as not finding the file.
      return true;  // it ended while it was read (ESRCH)
    }
    std::size_t paren = line.rfind(')');
    // The state letter stands two places after the bracket that closes the name, as in "42 (sh)
    // Z". The last bracket is searched for because a name can contain one itself. An empty line
    // means that the file could not be opened: no such process.
    if (line.empty() || (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z')) return true;
  }
  return false;
}

class ProcessRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/qv-process-XXXXXX";
    // mkdtemp writes the generated name over the X characters, so it needs the string's own
    // buffer, and pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Returns an empty list while the file does not exist yet, so it can be polled.
  std::vector<pid_t> pids_in(const fs::path& file) {
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;) pids.push_back(p);
    return pids;
  }

  fs::path folder;
};

TEST_F(ProcessRunner, PassesArgumentsUntouchedAndReportsTheExitCode) {
  // printf repeats its format for each argument, so every one ends in a bar and the empty last one
  // shows up as the second bar of "||". It writes to the error output, the one that is compared
  // here.
  ProcessResult r = run_shell("printf '%s|' \"$@\" >&2; exit 42", 20s, 4096, {"a b", "\"q\"", "$HOME", ";ls", ""});
  EXPECT_EQ(finished(r).exit_code, 42);
  EXPECT_EQ(finished(r).error_output, "a b|\"q\"|$HOME|;ls||");
  EXPECT_FALSE(finished(r).error_output_cut);

  // Death by a signal is reported the way a shell does it: 128 plus the signal number, so 143 for
  // SIGTERM, which is 15.
  EXPECT_EQ(finished(run_shell("kill -TERM $$")).exit_code, 128 + SIGTERM);
}

TEST_F(ProcessRunner, ChildGetsNullInputAndOutputItsOwnGroupAndNoOtherDescriptor) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 3);
  fs::path pid_file = folder / "pid";
  // exec keeps the process number, so the one in the file is that of sleep. The time limit ends it
  // after 1.5 seconds, and the checks below have to be done by then.
  std::thread runner([&] { run_shell("echo $$ > '" + pid_file.string() + "'; exec sleep 30", 1500ms); });
  pid_t child = 0;
  for (auto give_up = Clock::now() + 1s; !child && Clock::now() < give_up; std::this_thread::sleep_for(10ms))
    if (auto pids = pids_in(pid_file); !pids.empty()) child = pids[0];
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(100ms);  // let the exec happen

  fs::path fds = fs::path("/proc") / std::to_string(child) / "fd";
  std::vector<std::string> open_fds;
  for (const auto& e : fs::directory_iterator(fds)) open_fds.push_back(e.path().filename().string());
  std::ranges::sort(open_fds);
  EXPECT_EQ(open_fds, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(fs::read_symlink(fds / "0"), "/dev/null");
  EXPECT_EQ(fs::read_symlink(fds / "1"), "/dev/null");
  EXPECT_TRUE(fs::read_symlink(fds / "2").string().starts_with("pipe:"));
  std::ifstream stat(fs::path("/proc") / std::to_string(child) / "stat");
  std::string line((std::istreambuf_iterator<char>(stat)), {});
  // The text after the name begins with state, parent and group, in that order. Cutting at the
  // last bracket keeps blanks in the name from shifting the fields.
  std::istringstream after_name(line.substr(line.rfind(')') + 2));
  std::string state;
  pid_t parent = 0, group = 0;
  after_name >> state >> parent >> group;
  EXPECT_EQ(group, child);  // the leader of a group of its own

  runner.join();
  ::close(leaked);
}

TEST_F(ProcessRunner, AProgramStartedWithoutStandardDescriptorsStillKeepsTheChildsOutputsApart) {
  // The pipes then get the numbers 0 to 3, the very ones the child's descriptors are made on.
  const pid_t tester = ::fork();
  ASSERT_GE(tester, 0);
  // From here on the forked copy has no standard streams to report through, so it tells its
  // verdict by exit status.
  if (tester == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    ProcessRequest request{"/bin/sh", {"-c", "echo out; echo err >&2"}};
    // Asks for the standard output as well. The test above leaves this unset and finds /dev/null
    // there.
    request.output_cap = 1024;
    const ProcessResult result = run_process(request);
    const auto* done = std::get_if<ProcessFinished>(&result);
    const bool apart = done && done->exit_code == 0 && done->output == "out\n" && done->error_output == "err\n";
    ::_exit(apart ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(tester, &status, 0), tester);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's output and error output were mixed up";
}

TEST_F(ProcessRunner, FloodOfErrorOutputIsDrainedWhileWaiting) {
  // Two million bytes are far more than a pipe holds, so the child would block forever if nobody
  // read while waiting for it.
  const std::string flood = "head -c 2000000 /dev/zero | tr '\\000' x >&2; echo done >&2; exit 3";
  ProcessResult capped = run_shell(flood, 20s, 64 * 1024);
  EXPECT_EQ(finished(capped).exit_code, 3);
  // Reading goes on past the cap and the surplus is dropped, including the final "done"; the child
  // can therefore still reach its exit 3.
  EXPECT_EQ(finished(capped).error_output, std::string(64 * 1024, 'x'));
  EXPECT_TRUE(finished(capped).error_output_cut);

  ProcessResult whole = run_shell(flood, 20s, 4 * 1024 * 1024);
  EXPECT_EQ(finished(whole).error_output, std::string(2000000, 'x') + "done\n");
  EXPECT_FALSE(finished(whole).error_output_cut);
}

TEST_F(ProcessRunner, TimeLimitKillsTheChildAndWhatItStarted) {
  fs::path pids = folder / "pids";
  auto started = Clock::now();
  // Records the shell and its background sleep. Killing the shell alone would leave the second one
  // running for 30 seconds.
  ProcessResult r = run_shell("echo $$ > '" + pids.string() + "'; sleep 30 & echo $! >> '" + pids.string() +
                                  "'; sleep 30",
                              300ms);
  EXPECT_TRUE(std::holds_alternative<ProcessTimedOut>(r));
  EXPECT_LT(Clock::now() - started, 5s);
  std::vector<pid_t> started_pids = pids_in(pids);
  ASSERT_EQ(started_pids.size(), 2u);
  for (pid_t p : started_pids) EXPECT_TRUE(process_gone(p)) << p;
}

TEST_F(ProcessRunner, WhatTheChildLeavesRunningIsKilledWhenItEnds) {
  // The helper keeps the error pipe open; waiting for it would last until the time limit.
  fs::path pids = folder / "pids";
  auto started = Clock::now();
  ProcessResult r = run_shell("sleep 30 & echo $! > '" + pids.string() + "'; echo bye >&2; exit 4", 20s);
  EXPECT_EQ(finished(r).exit_code, 4);
  EXPECT_EQ(finished(r).error_output, "bye\n");
  // Far below both the 30 seconds of the helper and the limit of 20, so the result cannot have
  // waited for either.
  EXPECT_LT(Clock::now() - started, 5s);
  std::vector<pid_t> left = pids_in(pids);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(process_gone(left[0]));
}

TEST_F(ProcessRunner, ProgramThatCannotStartIsNotStarted) {
  std::ofstream(folder / "plain") << "#!/bin/sh\nexit 0\n";  // not executable
  // A missing file, a file without execute permission and a folder must all be reported as not
  // started, with a reason, and not as a program that ran and failed.
  for (fs::path program : {folder / "missing", folder / "plain", folder}) {
    ProcessResult r = run_process({program, {}, 5s});
    ASSERT_TRUE(std::holds_alternative<ProcessNotStarted>(r)) << program;
    EXPECT_FALSE(std::get<ProcessNotStarted>(r).reason.empty());
  }
}

TEST_F(ProcessRunner, FindProgramSearchesAbsoluteFoldersOnly) {
  fs::create_directories(folder / "bin" / "dir" / "tool");
  std::ofstream(folder / "bin" / "tool") << "#!/bin/sh\n";
  ::chmod((folder / "bin" / "tool").c_str(), 0755);
  std::ofstream(folder / "bin" / "plain") << "x";
  const std::string bin = (folder / "bin").string();

  EXPECT_EQ(find_program("tool", "/nonexistent:" + bin), folder / "bin" / "tool");
  EXPECT_EQ(find_program("tool", bin + "/dir:" + bin), folder / "bin" / "tool");  // a folder named tool is skipped
  EXPECT_EQ(find_program("plain", bin), std::nullopt);                           // not executable
  EXPECT_EQ(find_program("tool", ""), std::nullopt);
  // The file exists below that folder, but a name with a slash is a path and not something to
  // search for.
  EXPECT_EQ(find_program("bin/tool", folder.string()), std::nullopt);
  EXPECT_EQ(find_program("", bin), std::nullopt);

  // Empty and relative entries would mean the working folder: never searched.
  fs::path old = fs::current_path();
  fs::current_path(folder / "bin");
  // The working folder does contain tool at this point, so the empty entry or the dot would find
  // it if they were searched.
  EXPECT_EQ(find_program("tool", ":.:bin"), std::nullopt);
  // Has to happen before TearDown deletes the folder, or later tests would run in one that is
  // gone.
  fs::current_path(old);
}

}  // namespace
}  // namespace qv
