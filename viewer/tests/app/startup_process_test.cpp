// The real program started as a later copy, beside a first copy that listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/test_files.hpp"
#include "../platform/child_process.hpp"
#include "../platform/temp_folder.hpp"
#include "platform/single_instance.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;

const std::string PROGRAM = QV_PROGRAM;
// The probe plays the first copy: it listens like a running program and prints a line for each
// thing handed to it.
const std::string PROBE = QV_INSTANCE_PROBE;

// Gives each test its own runtime, data and program folders, so that the processes it starts meet
// each other and not a copy running in the user's session.
class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_ / "run");
    fs::create_directories(folder_ / "bin");
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_ / "share").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // getenv gives null for an unset variable, which must not be made into a string. The test's
    // bin folder goes in front of the old PATH so that a fake program placed there is found first.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + old_path_).c_str(), 1);
    old_cwd_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // Runs before temp_ is destroyed, so the process has left the folder by the time it goes.
    fs::current_path(old_cwd_);
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  fs::path make_file(const std::string& name) {
    std::ofstream(folder_ / name) << "%PDF-1.4\n";
    return folder_ / name;
  }

  std::unique_ptr<ChildProcess> start_first_copy() {
    auto first = std::make_unique<ChildProcess>(std::vector<std::string>{PROBE, "serve", "500"});
    // Waiting for this line matters: a second start made before the first copy listens would find
    // nobody and carry on alone.
    EXPECT_EQ(first->read_line(5s), "READY");
    return first;
  }

  test::TempDir temp_;
  // Needs temp_ to be declared above it, as members are set up in that order. Links in the path
  // are resolved so that it equals the absolute paths the processes report.
  fs::path folder_ = fs::canonical(temp_.path());
  std::string old_path_;
  fs::path old_cwd_;
};

TEST_F(ProgramStart, LaterStartHandsItsRelativePathsToTheRunningCopy) {
  std::unique_ptr<ChildProcess> first = start_first_copy();
  fs::path a = make_file("a.pdf"), b = make_file("b.pdf");
  // Relative names are passed on purpose. The first copy must get full paths, in the order given
  // and without the option between them.
  ChildProcess second({PROGRAM, "a.pdf", "--ignored", "./b.pdf"});
  EXPECT_EQ(second.read_line(10s), std::nullopt) << "the later start went on by itself";
  EXPECT_EQ(second.wait(10s), 0);
  EXPECT_EQ(first->read_line(5s), "FILE " + a.string());
  EXPECT_EQ(first->read_line(5s), "FILE " + b.string());
  EXPECT_EQ(first->read_line(5s), "RAISE");
}

TEST_F(ProgramStart, SetDefaultOnlyOpensTheSettingsEvenBesideARunningCopy) {
  std::unique_ptr<ChildProcess> first = start_first_copy();
  fs::path out = folder_ / "xdg-open.out";
  fs::path fake = folder_ / "bin/xdg-open";
  // The fake writes its arguments to a .tmp file and then renames it, so the loop below cannot
  // find the output half written.
  std::ofstream(fake) << "#!/bin/sh\necho \"$@\" > '" << out.string() << ".tmp'\n/bin/mv '" << out.string() << ".tmp' '"
                      << out.string() << "'\n";
  fs::permissions(fake, fs::perms::owner_all);

  ChildProcess start({PROGRAM, make_file("a.pdf").string(), "--set-default"});
  EXPECT_EQ(start.wait(10s), 0);
  // The program may end before xdg-open has run, so this waits up to 500 times 10 ms, or 5
  // seconds.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, (folder_ / "share/applications").string());
  EXPECT_EQ(first->read_line(300ms), std::nullopt) << "the running copy was handed something";
}

// An open connection to 127.0.0.1:port that says nothing.
class IdleConnection {
 public:
  // If no socket could be made, connect fails on the bad descriptor and connected() stays false,
  // which the test checks.
  explicit IdleConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~IdleConnection() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it a second time.
  IdleConnection(const IdleConnection&) = delete;
  IdleConnection& operator=(const IdleConnection&) = delete;
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(ProgramStart, IdleConnectionsDoNotMakeALaterStartOpenItsFileTwice) {
  // Each idle connection holds out for the first copy's whole time-out (500 ms here); served one
  // after the other, they kept a later start waiting past its own patience, and it opened its
  // own window while the first copy opened the file as well.
  std::unique_ptr<ChildProcess> first = start_first_copy();
  const fs::path instance_file = folder_ / "run/Quillvane/instance.txt";
  // The first copy's port is read from its instance file. The record is kept to compare with at
  // the end.
  const std::optional<InstanceRecord> record = parse_instance_record(test::read_text_file(instance_file));
  ASSERT_TRUE(record);
  std::vector<std::unique_ptr<IdleConnection>> idle;
  // Eight connections served in turn would take 8 times 500 ms, or 4 seconds, before the later
  // start got an answer.
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<IdleConnection>(record->port));
    ASSERT_TRUE(idle.back()->connected());
  }

  fs::path a = make_file("a.pdf");
  ChildProcess second({PROGRAM, a.string()});
  EXPECT_EQ(second.wait(15s), 0) << "the later start went on by itself";
  EXPECT_EQ(first->read_line(5s), "FILE " + a.string());
  EXPECT_EQ(first->read_line(5s), "RAISE");
  EXPECT_EQ(first->read_line(3s), std::nullopt) << "the file was handed over more than once";
  // An unchanged record shows that the later start did not register itself as the running copy.
  EXPECT_EQ(parse_instance_record(test::read_text_file(instance_file)), record) << "the instance file names another copy";
}

}  // namespace
}  // namespace qv
