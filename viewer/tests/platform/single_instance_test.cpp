// The single-instance exchange against a listener running in this test process: every test
// talks to it over real loopback sockets, either by hand or through the client.

#include "platform/single_instance.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/test_files.hpp"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto SERVER_TIMEOUT = 300ms;

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Pretends to read: any path without "missing" in it reads as an empty file.
std::expected<LoadedFile, std::string> fake_reader(const std::string& path) {
  if (path.find("missing") != std::string::npos) return std::unexpected(path + "\nNo such file or directory");
  return LoadedFile{fs::path(path).filename().string(), {}, path};
}

// The listener of this process, started once for all tests with its own runtime folder.
struct Server {
  test::TempDir folder;
  fs::path runtime = fs::canonical(folder.path());
  InstanceRecord record;
};
const Server* SERVER = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static Server server;
    ::setenv("XDG_RUNTIME_DIR", server.runtime.c_str(), 1);
    ASSERT_TRUE(start_instance_server(fake_reader, {.request_timeout = SERVER_TIMEOUT}));
    std::optional<InstanceRecord> record = parse_instance_record(read_text(server.runtime / "Quillvane/instance.txt"));
    ASSERT_TRUE(record);
    server.record = *record;
    SERVER = &server;
  }
};
const auto* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes; none when it keeps the connection open longer.
std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout) {
  std::string got;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[64];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// One whole exchange by hand: sends the request, shuts the sending side, returns the answer.
std::optional<std::string> exchange(const std::string& request) {
  int fd = connect_to(SERVER->record.port);
  if (fd < 0) return std::nullopt;
  std::string_view rest = request;
  while (!rest.empty()) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  std::optional<std::string> reply = read_until_closed(fd, 3s);
  ::close(fd);
  return reply;
}

// Drained messages not yet looked at: a drain may hold more than one hand-off.
std::deque<UiMessage> PENDING;

// The messages of one hand-off as text, up to and including its "RAISE".
std::vector<std::string> wait_for_handoff(std::chrono::milliseconds timeout = 3s) {
  std::vector<std::string> seen;
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    for (UiMessage& message : drain_ui_messages()) PENDING.push_back(std::move(message));
    while (!PENDING.empty()) {
      UiMessage message = std::move(PENDING.front());
      PENDING.pop_front();
      if (auto* loaded = std::get_if<FilesLoaded>(&message)) {
        EXPECT_EQ(loaded->purpose, LoadPurpose::open());
        for (const LoadedFile& file : loaded->files) seen.push_back("FILE " + file.path.value_or("?"));
      } else if (auto* error = std::get_if<ShowError>(&message)) {
        seen.push_back("ERROR " + error->text);
      } else if (std::holds_alternative<RaiseWindow>(message)) {
        seen.push_back("RAISE");
        return seen;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  seen.push_back("TIMEOUT");
  return seen;
}

// Nothing was posted (nor is about to be).
bool nothing_posted() {
  std::this_thread::sleep_for(20ms);
  return PENDING.empty() && drain_ui_messages().empty();
}

std::string token() { return SERVER->record.token; }

TEST(InstanceExchange, Table) {
  struct Case {
    const char* what;
    std::string request;
    bool answered;
    std::vector<std::string> posted;  // without the final RAISE
  };
  const std::string t = token();
  const Case cases[] = {
      {"token line only", t + "\n", true, {}},
      {"token without a line break", t, true, {}},
      {"three paths in order", t + "\n/d/a.pdf\n/d/b.pdf\n/d/c.pdf\n", true,
       {"FILE /d/a.pdf", "FILE /d/b.pdf", "FILE /d/c.pdf"}},
      {"\\r\\n line ends", t + "\r\n/d/a.pdf\r\n/d/b.pdf\r\n", true, {"FILE /d/a.pdf", "FILE /d/b.pdf"}},
      {"white space trimmed, blank lines skipped", t + "\n \t/d/a.pdf  \n\n \xC2\xA0\n/d/b.pdf\xE3\x80\x80\n", true,
       {"FILE /d/a.pdf", "FILE /d/b.pdf"}},
      {"last path without a line break", t + "\n/d/a.pdf", true, {"FILE /d/a.pdf"}},
      {"unreadable path", t + "\n/d/missing.pdf\n", true,
       {"ERROR /d/missing.pdf\nNo such file or directory\ncould not be opened."}},
      {"UTF-8 path", t + "\n/d/\xC3\xA4rger.pdf\n", true, {"FILE /d/\xC3\xA4rger.pdf"}},
      {"wrong token", std::string(t.size(), '0') + "\n/d/a.pdf\n", false, {}},
      {"token with a trailing space", t + " \n/d/a.pdf\n", false, {}},
      {"token cut short", t.substr(0, t.size() - 1) + "\n/d/a.pdf\n", false, {}},
      {"token with more after it", t + "0\n/d/a.pdf\n", false, {}},
      {"a lone \\r ends no line", t + "\r/d/a.pdf\n", false, {}},
      {"empty request", "", false, {}},
      {"invalid UTF-8", t + "\n/d/\xFF.pdf\n", false, {}},
      {"truncated UTF-8 sequence", t + "\n/d/\xC3", false, {}},
      {"encoded surrogate", t + "\n/d/\xED\xA0\x80.pdf\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> reply = exchange(c.request);
    ASSERT_TRUE(reply) << "the server kept the connection open";
    if (!c.answered) {
      EXPECT_EQ(*reply, "");
      EXPECT_TRUE(nothing_posted()) << "a refused request posted something";
      continue;
    }
    EXPECT_EQ(*reply, "OK");
    std::vector<std::string> expected = c.posted;
    expected.push_back("RAISE");
    EXPECT_EQ(wait_for_handoff(), expected);
  }
}

// A request line that makes the whole request exactly `size` bytes.
std::string request_of_size(std::size_t size) {
  std::string head = token() + "\n/";
  return head + std::string(size - head.size() - 1, 'a') + "\n";
}

TEST(InstanceExchange, SizeLimitRefusesTheWholeRequest) {
  std::string fits = request_of_size(65536);
  ASSERT_EQ(fits.size(), 65536u);
  EXPECT_EQ(exchange(fits), "OK");
  std::vector<std::string> posted = wait_for_handoff();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].size(), 5 + 65536 - token().size() - 2);

  // One byte more: cut here, the last path would be opened half; nothing is taken instead, so
  // the later start opens its files itself.
  EXPECT_EQ(exchange(request_of_size(65537)), "");
  std::string huge = token() + "\n";
  for (int i = 0; i < 4000; ++i) huge += "/d/some/long/folder/name/file-" + std::to_string(i) + ".pdf\n";
  EXPECT_EQ(exchange(huge), "");
  EXPECT_TRUE(nothing_posted());

  EXPECT_EQ(exchange(token() + "\n/d/after.pdf\n"), "OK");
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/after.pdf", "RAISE"}));
}

TEST(InstanceExchange, StalledClientIsDroppedAndOthersAreServed) {
  // One byte of the token, then silence.
  int stalled = connect_to(SERVER->record.port);
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(::send(stalled, token().data(), 1, MSG_NOSIGNAL), 1);
  auto start = Clock::now();

  // A well-behaved client queued behind it is served once the stalled one's time is up.
  EXPECT_EQ(exchange(token() + "\n/d/queued.pdf\n"), "OK");
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/queued.pdf", "RAISE"}));

  EXPECT_EQ(read_until_closed(stalled, 3s), "") << "the stalled client got an answer";
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, SERVER_TIMEOUT - 50ms);
  EXPECT_LT(waited, SERVER_TIMEOUT + 1500ms);
  ::close(stalled);
}

TEST(InstanceExchange, TricklingClientMeetsTheConnectionDeadline) {
  // A byte every 50 ms never leaves the server idle for long, yet the connection as a whole
  // has its deadline.
  int fd = connect_to(SERVER->record.port);
  ASSERT_GE(fd, 0);
  std::string request = token() + "\n/d/slow.pdf\n";
  auto start = Clock::now();
  bool closed = false;
  for (char c : request) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      closed = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char b;
      if (::recv(fd, &b, 1, 0) == 0) {
        closed = true;
        break;
      }
    }
  }
  EXPECT_TRUE(closed) << "the server waited for the whole trickle";
  EXPECT_LT(Clock::now() - start, SERVER_TIMEOUT + 1s);
  ::close(fd);
  EXPECT_TRUE(nothing_posted());
}

TEST(InstanceExchange, ClientsVanishingBeforeTheAnswerDoNotHurtTheServer) {
  // Each client resets the connection right after sending; the server's answer then meets a
  // closed socket, which must not raise SIGPIPE in this process.
  for (int i = 0; i < 30; ++i) {
    int fd = connect_to(SERVER->record.port);
    ASSERT_GE(fd, 0);
    std::string request = token() + "\n/d/gone-" + std::to_string(i) + ".pdf\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    if (i % 2 == 0) std::this_thread::sleep_for(1ms);
    linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  // A client that closes without sending anything at all.
  ::close(connect_to(SERVER->record.port));

  EXPECT_EQ(exchange(token() + "\n/d/after.pdf\n"), "OK");
  // Vanished clients may or may not have been answered in time; only the last hand-off counts.
  std::vector<std::string> posted;
  auto deadline = Clock::now() + 3s;
  while (Clock::now() < deadline && (posted.size() < 2 || posted[posted.size() - 2] != "FILE /d/after.pdf")) {
    std::vector<std::string> more = wait_for_handoff();
    posted.insert(posted.end(), more.begin(), more.end());
  }
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted.back(), "RAISE");
  EXPECT_EQ(posted[posted.size() - 2], "FILE /d/after.pdf");
}

// Points the client at a runtime folder of its own for one test.
class OwnRuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1); }
  void TearDown() override { ::setenv("XDG_RUNTIME_DIR", SERVER->runtime.c_str(), 1); }
  fs::path instance_file() const { return folder_ / "Quillvane/instance.txt"; }
  void write_record(const InstanceRecord& record) {
    fs::create_directories(instance_file().parent_path());
    write_text(instance_file(), format_instance_record(record));
  }
  test::TempDir temp_;
  fs::path folder_ = fs::canonical(temp_.path());
};

using InstanceFile = OwnRuntimeFolder;

TEST_F(InstanceFile, IsPrivateAndHoldsPortTokenAndPid) {
  ASSERT_EQ(instance_file_path(), instance_file());
  struct stat folder_info{}, file_info{};
  ASSERT_EQ(::stat((SERVER->runtime / "Quillvane").c_str(), &folder_info), 0);
  EXPECT_EQ(folder_info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((SERVER->runtime / "Quillvane/instance.txt").c_str(), &file_info), 0);
  EXPECT_EQ(file_info.st_mode & 0777, 0600u);

  EXPECT_EQ(SERVER->record.pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_NE(SERVER->record.port, 0);
  ASSERT_EQ(SERVER->record.token.size(), 32u);
  EXPECT_EQ(SERVER->record.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(read_text(SERVER->runtime / "Quillvane/instance.txt"), format_instance_record(SERVER->record));
  // Nothing but the record is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(fs::directory_iterator(SERVER->runtime / "Quillvane"), fs::directory_iterator()), 1);
}

TEST_F(InstanceFile, FallsBackToTheStateFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_STATE_HOME", (folder_ / "state/deeper").c_str(), 1);
  EXPECT_EQ(instance_file_path(), folder_ / "state/deeper/Quillvane/instance.txt");
  struct stat info{};
  ASSERT_EQ(::stat((folder_ / "state/deeper/Quillvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::setenv("XDG_STATE_HOME", "/proc/no-folder-can-be-made-here", 1);
  EXPECT_EQ(instance_file_path(), std::nullopt);
}

TEST(InstanceRecordText, ParseTable) {
  struct Case {
    const char* text;
    std::optional<InstanceRecord> expected;
  };
  const Case cases[] = {
      {"4711 abc 42", InstanceRecord{4711, "abc", 42}},
      {"  4711\tabc\n42\n", InstanceRecord{4711, "abc", 42}},
      {"4711 abc 42 more parts", InstanceRecord{4711, "abc", 42}},
      {"65535 t 4294967295", InstanceRecord{65535, "t", 4294967295u}},
      {"65536 t 1", std::nullopt},
      {"4711 t 4294967296", std::nullopt},
      {"-1 t 1", std::nullopt},
      {"+1 t 1", std::nullopt},
      {"0x10 t 1", std::nullopt},
      {"4711 abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_instance_record(c.text), c.expected) << c.text;
}

using InstanceClient = OwnRuntimeFolder;

TEST_F(InstanceClient, SendsCanonicalAbsolutePaths) {
  write_record(SERVER->record);
  fs::create_directories(folder_ / "docs/sub");
  write_text(folder_ / "docs/a.pdf", "%PDF");
  fs::create_symlink(folder_ / "docs/a.pdf", folder_ / "docs/link.pdf");
  fs::path before = fs::current_path();
  fs::current_path(folder_ / "docs");
  bool forwarded = forward_to_running_instance({"a.pdf", "sub/../link.pdf", "missing.pdf", "./sub/missing/x.pdf"});
  fs::current_path(before);
  ASSERT_TRUE(forwarded);
  std::string docs = (folder_ / "docs").string();
  EXPECT_EQ(wait_for_handoff(),
            (std::vector<std::string>{"FILE " + docs + "/a.pdf", "FILE " + docs + "/a.pdf",
                                      "ERROR " + docs + "/missing.pdf\nNo such file or directory\ncould not be opened.",
                                      "ERROR " + docs + "/sub/missing/x.pdf\nNo such file or directory\ncould not be opened.",
                                      "RAISE"}));
}

TEST_F(InstanceClient, WithoutPathsOnlyRaisesTheWindow) {
  write_record(SERVER->record);
  ASSERT_TRUE(forward_to_running_instance({}));
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"RAISE"}));
}

TEST_F(InstanceClient, KeepsPathsTheLinesCannotCarry) {
  // Split at the line break or trimmed by the server, these would open other files; the later
  // start keeps them and opens them itself.
  write_record(SERVER->record);
  EXPECT_FALSE(forward_to_running_instance({"/d/a.pdf", "/d/two\nlines.pdf"}));
  EXPECT_FALSE(forward_to_running_instance({"/d/trailing space.pdf "}));
  EXPECT_FALSE(forward_to_running_instance({"/d/ends-in-cr.pdf\r"}));
  EXPECT_TRUE(nothing_posted());
}

pid_t ended_process_id() {
  pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A port nobody listens on any more.
std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A listener of someone else on 127.0.0.1 that accepts and, if `answer` is given, writes it
// and closes; otherwise it never answers.
class ForeignListener {
 public:
  explicit ForeignListener(std::optional<std::string> answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (answer) {
      thread_ = std::thread([this, answer] {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        ::send(c, answer->data(), answer->size(), MSG_NOSIGNAL);
        ::close(c);
      });
    }
  }
  ~ForeignListener() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST_F(InstanceClient, StaleOrForeignInstanceFilesLetTheStartRunOnItsOwn) {
  const InstanceClientTimeouts quick{.connect = 400ms, .send = 500ms, .reply = 300ms};
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  ForeignListener silent(std::nullopt);
  ForeignListener refusing(std::string("NO"));
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no instance file at all
  };
  const InstanceRecord live = SERVER->record;
  const Case cases[] = {
      {"no instance file", std::nullopt},
      {"not a record", "hello"},
      {"record of an ended process", format_instance_record({live.port, live.token, static_cast<std::uint32_t>(ended_process_id())})},
      {"process id 0", format_instance_record({live.port, live.token, 0})},
      {"process id that is -1 as pid_t", format_instance_record({live.port, live.token, 4294967295u})},
      {"port closed", format_instance_record({closed_port(), live.token, self})},
      {"port of a silent program", format_instance_record({silent.port(), live.token, self})},
      {"port of a program answering otherwise", format_instance_record({refusing.port(), live.token, self})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "Quillvane");
    if (c.file) {
      fs::create_directories(instance_file().parent_path());
      write_text(instance_file(), *c.file);
    }
    auto start = Clock::now();
    EXPECT_FALSE(forward_to_running_instance({"/d/a.pdf"}, quick));
    EXPECT_LT(Clock::now() - start, 1500ms);
  }
  // The live server, named only by the stale records, was never handed anything.
  EXPECT_TRUE(nothing_posted());
}

}  // namespace
}  // namespace qv
