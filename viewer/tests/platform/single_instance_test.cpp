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

// A listener started once for the whole test program is checked from both ends: by requests
// written to raw sockets and through the client function, which reads instance files the tests
// prepare. A request is a token line, path lines and an empty line; the server answers "OK", the
// client confirms with "ACK", and the server ends with "DONE". Only a confirmed hand-off puts
// messages into the UI queue, the last being the raise. That queue is shared, so a test must take
// out what it caused before the next one runs. Fixtures that redirect XDG_RUNTIME_DIR set it back
// afterwards.
constexpr auto SERVER_TIMEOUT = 300ms;

// A file that cannot be opened gives an empty text, which parse_instance_record refuses.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the old content; the temporary stream is closed before the function returns, so a
// reader sees the whole text.
void write_text(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Pretends to read: any path but the empty one without "missing" in it reads as an empty file.
std::expected<LoadedFile, std::string> fake_reader(const fs::path& path) {
  if (path.empty() || path.native().find("missing") != std::string::npos)
    return std::unexpected(path.native() + "\nNo such file or directory");
  return LoadedFile{path.filename().native(), {}, path};
}

// The listener of this process, started once for all tests with its own runtime folder.
struct Server {
  // Declared first because runtime is computed from it, and destroyed last, after the listener
  // that keeps its file in there.
  test::TempDir folder;
  fs::path runtime = fs::canonical(folder.path());
  std::unique_ptr<InstanceServer> server;
  InstanceRecord record;
};
// Null until the environment's SetUp has read back a valid record, so it must not be used during
// static initialisation.
Server* SERVER = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, because SERVER keeps pointing at it after SetUp has returned.
    static Server server;
    ::setenv("XDG_RUNTIME_DIR", server.runtime.c_str(), 1);
    // The runtime folder has to be set before this call, since the listener writes its instance
    // file there. The limits matter to the tests below: 16 connections is less than the 40 idle
    // ones opened there, and the 300 ms are what they measure against.
    server.server = InstanceServer::start(fake_reader, {.request_timeout = SERVER_TIMEOUT, .max_connections = 16});
    ASSERT_TRUE(server.server);
    // The record is taken from the file, as another process would get it, and then compared with
    // what the server itself reports.
    std::optional<InstanceRecord> record = parse_instance_record(read_text(server.runtime / "Quillvane/instance.txt"));
    ASSERT_TRUE(record);
    EXPECT_EQ(server.server->record(), record);
    server.record = *record;
    SERVER = &server;
  }
  // Ends the listener here instead of during static destruction after main.
  void TearDown() override { SERVER->server.reset(); }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
const auto* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Gives a connected socket that the caller has to close, or -1 when nobody accepts on the port.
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

bool send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    // send may take only a part, so the loop goes on with the rest. Without MSG_NOSIGNAL a
    // connection closed by the server would raise SIGPIPE and end the test program; with it the
    // call just fails.
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// What the server sends until `count` bytes came or it closed; none when it keeps the
// connection open past the time-out with fewer.
std::optional<std::string> read_reply(int fd, std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  // One deadline for the whole reply: bytes that arrive singly do not extend it.
  auto deadline = Clock::now() + timeout;
  while (got.size() < count) {
    // Rounded up, so that a remaining 0.4 ms becomes a wait of 1 ms and not 0, which would count
    // as expired too early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // On a time-out or an interrupted poll the loop starts over and works out the remaining time
    // again, which is where it gives up.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[64];
    // Never takes more than was asked for: a caller wanting 2 bytes gets "OK", and anything behind
    // it stays in the socket for the next read.
    ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
    // An orderly close and a reset both end the reply here, and what came before is returned.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Everything the server sends until it closes; none when it keeps the connection open longer.
std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout) {
  std::optional<std::string> got = read_reply(fd, 4096, timeout);
  // A full 4096 bytes means reading stopped at the limit without seeing the close, so that counts
  // as none too.
  return got && got->size() < 4096 ? got : std::nullopt;
}

// One exchange by hand: sends the request and, when the server answers "OK", `confirmation`;
// returns everything the server sent until it closed.
std::optional<std::string> exchange(const std::string& request, std::string_view confirmation = "ACK\n",
                                    std::uint16_t port = 0) {
  // Port 0 stands for the shared listener; tests with a listener of their own pass its port.
  int fd = connect_to(port ? port : SERVER->record.port);
  if (fd < 0) return std::nullopt;
  send_text(fd, request);
  // Only the two bytes of "OK" are read here, because the server waits for the confirmation before
  // it goes on. A close without an answer gives an empty text, which is how callers recognise a
  // refusal; a failed connection gives none.
  std::optional<std::string> reply = read_reply(fd, 2, 3s);
  if (reply == "OK") {
    // Whatever follows the confirmation is appended, so a completed exchange reads "OKDONE" and
    // one that was not accepted stays "OK".
    send_text(fd, confirmation);
    if (std::optional<std::string> rest = read_until_closed(fd, 3s)) *reply += *rest;
    else reply.reset();
  } else if (reply && !reply->empty()) {
    reply.reset();  // anything else must not come at all
  }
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
    // Everything drained goes to PENDING first. If two hand-offs come in one drain, the call
    // returns at the first RAISE and the second stays there for the next call.
    for (UiMessage& message : drain_ui_messages()) PENDING.push_back(std::move(message));
    while (!PENDING.empty()) {
      UiMessage message = std::move(PENDING.front());
      PENDING.pop_front();
      // Messages of kinds other than the three handled here are dropped.
      if (auto* loaded = std::get_if<FilesLoaded>(&message)) {
        EXPECT_EQ(loaded->purpose, LoadPurpose::open());
        for (const LoadedFile& file : loaded->files) seen.push_back("FILE " + (file.path ? file.path->native() : "?"));
      } else if (auto* error = std::get_if<ShowError>(&message)) {
        seen.push_back("ERROR " + error->text);
      } else if (std::holds_alternative<RaiseWindow>(message)) {
        seen.push_back("RAISE");
        return seen;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  // Added to what was seen, so a failed comparison shows how far the hand-off got.
  seen.push_back("TIMEOUT");
  return seen;
}

// Nothing was posted (nor is about to be).
bool nothing_posted() {
  // Gives the server's threads a moment to post something they should not have.
  std::this_thread::sleep_for(20ms);
  // Leftovers in PENDING count as posted too, which catches a hand-off that an earlier wait did
  // not expect.
  return PENDING.empty() && drain_ui_messages().empty();
}

// A function and not a constant, since the token is known only once the environment has been set
// up.
std::string token() { return SERVER->record.token; }

TEST(InstanceExchange, Table) {
  struct Case {
    const char* what;
    std::string request;
    std::string reply;                // all the server sends
    std::vector<std::string> posted;  // without the final RAISE
    std::string_view confirmation = "ACK\n";
  };
  const std::string t = token();
  const Case cases[] = {
      {"token line only", t + "\n\n", "OKDONE", {}},
      {"three paths in order", t + "\n/d/a.pdf\n/d/b.pdf\n/d/c.pdf\n\n", "OKDONE",
       {"FILE /d/a.pdf", "FILE /d/b.pdf", "FILE /d/c.pdf"}},
      {"\\r\\n line ends", t + "\r\n/d/a.pdf\r\n/d/b.pdf\r\n\r\n", "OKDONE", {"FILE /d/a.pdf", "FILE /d/b.pdf"}},
      {"white space trimmed, blank lines skipped", t + "\n \t/d/a.pdf  \n \xC2\xA0\n/d/b.pdf\xE3\x80\x80\n\n", "OKDONE",
       {"FILE /d/a.pdf", "FILE /d/b.pdf"}},
      {"unreadable path", t + "\n/d/missing.pdf\n\n", "OKDONE",
       {"ERROR /d/missing.pdf\nNo such file or directory\ncould not be opened."}},
      {"UTF-8 path", t + "\n/d/\xC3\xA4rger.pdf\n\n", "OKDONE", {"FILE /d/\xC3\xA4rger.pdf"}},
      {"escaped bytes", t + "\n/d/n%FFe%20%25%0A%e4.pdf\n\n", "OKDONE", {"FILE /d/n\xFF" "e %\n\xE4.pdf"}},
      {"the empty path", t + "\n%\n/d/a.pdf\n\n", "OKDONE",
       {"ERROR \nNo such file or directory\ncould not be opened.", "FILE /d/a.pdf"}},
      {"client does not confirm", t + "\n/d/a.pdf\n\n", "OK", {}, ""},
      {"client confirms otherwise", t + "\n/d/a.pdf\n\n", "OK", {}, "NAK\n"},
      {"confirmation cut short", t + "\n/d/a.pdf\n\n", "OK", {}, "AC"},
      {"request not ended", t + "\n/d/a.pdf\n", "", {}},
      {"token without a line break", t, "", {}},
      {"more after the end", t + "\n/d/a.pdf\n\n/d/b.pdf\n", "", {}},
      {"escaped NUL", t + "\n/d/a%00.pdf\n\n", "", {}},
      {"escape cut short", t + "\n/d/a.pdf%F\n\n", "", {}},
      {"escape not hexadecimal", t + "\n/d/%G1.pdf\n\n", "", {}},
      {"wrong token", std::string(t.size(), '0') + "\n/d/a.pdf\n\n", "", {}},
      {"token with a trailing space", t + " \n/d/a.pdf\n\n", "", {}},
      {"token cut short", t.substr(0, t.size() - 1) + "\n/d/a.pdf\n\n", "", {}},
      {"token with more after it", t + "0\n/d/a.pdf\n\n", "", {}},
      {"a lone \\r ends no line", t + "\r/d/a.pdf\n\n", "", {}},
      {"empty request", "", "", {}},
      {"invalid UTF-8", t + "\n/d/\xFF.pdf\n\n", "", {}},
      {"encoded surrogate", t + "\n/d/\xED\xA0\x80.pdf\n\n", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = connect_to(SERVER->record.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_text(fd, c.request));
    if (c.reply.empty()) {
      ::shutdown(fd, SHUT_WR);
      EXPECT_EQ(read_until_closed(fd, 3s), "") << "a refused request got an answer";
      ::close(fd);
      EXPECT_TRUE(nothing_posted()) << "a refused request posted something";
      continue;
    }
    std::string reply = read_reply(fd, 2, 3s).value_or("(no answer)");
    if (!c.confirmation.empty()) {
      send_text(fd, c.confirmation);
      reply += read_until_closed(fd, 3s).value_or("(kept open)");
    }
    ::close(fd);
    EXPECT_EQ(reply, c.reply);
    if (c.reply != "OKDONE") {
      EXPECT_TRUE(nothing_posted()) << "a hand-off that was not confirmed posted something";
      continue;
    }
    std::vector<std::string> expected = c.posted;
    expected.push_back("RAISE");
    EXPECT_EQ(wait_for_handoff(), expected);
  }
}

// A request whose path line makes it exactly `size` bytes, the empty line that ends it included.
std::string request_of_size(std::size_t size) {
  // With the 32-character token the head has 34 bytes, so 65536 gives 34 + 65500 + 2. The size
  // must be at least the head plus 2, or the unsigned subtraction wraps around.
  std::string head = token() + "\n/";
  return head + std::string(size - head.size() - 2, 'a') + "\n\n";
}

TEST(InstanceExchange, SizeLimitRefusesTheWholeRequest) {
  std::string fits = request_of_size(65536);
  ASSERT_EQ(fits.size(), 65536u);
  EXPECT_EQ(exchange(fits), "OKDONE");
  std::vector<std::string> posted = wait_for_handoff();
  ASSERT_EQ(posted.size(), 2u);
  // "FILE " takes 5 characters. The path is the request without the token and its three line
  // breaks: 65536 - 32 - 3 = 65501, the slash and 65500 letters.
  EXPECT_EQ(posted[0].size(), 5 + 65536 - token().size() - 3);

  // One byte more: nothing is taken, so the later start opens its files itself.
  EXPECT_EQ(exchange(request_of_size(65537)), "");
  // 4000 lines of at least 36 bytes come to more than 144000, far past the limit. The server may
  // close before all of it is sent; exchange ignores a failed send, and a reset reads as an empty
  // reply as well.
  std::string huge = token() + "\n";
  for (int i = 0; i < 4000; ++i) huge += "/d/some/long/folder/name/file-" + std::to_string(i) + ".pdf\n";
  EXPECT_EQ(exchange(huge + "\n"), "");
  EXPECT_TRUE(nothing_posted());

  // A refusal must affect only its own connection, so a normal request has to work right
  // afterwards.
  EXPECT_EQ(exchange(token() + "\n/d/after.pdf\n\n"), "OKDONE");
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/after.pdf", "RAISE"}));
}

TEST(InstanceExchange, IdleClientsDelayNobody) {
  // More idle connections than the server serves at once, then a client with a request: it is
  // served at once, long before any idle one's time is up, and the idle ones get no answer.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(connect_to(SERVER->record.port));
    ASSERT_GE(idle.back(), 0);
    // Every third client, 14 of the 40, sends five characters of the token, so both silent and
    // half-begun requests take up places.
    if (i % 3 == 0) send_text(idle.back(), token().substr(0, 5));  // some begin and stall
  }
  // The clock starts once the idle clients are connected, so opening them does not count against
  // the limit.
  auto start = Clock::now();
  EXPECT_EQ(exchange(token() + "\n/d/beside.pdf\n\n"), "OKDONE");
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/beside.pdf", "RAISE"}));
  // Had the request waited for an idle client to run out of time, it would have needed about the
  // full 300 ms.
  EXPECT_LT(Clock::now() - start, SERVER_TIMEOUT) << "the request waited for the idle clients";

  for (int fd : idle) {
    EXPECT_EQ(read_until_closed(fd, 3s), "") << "an idle client got an answer";
    ::close(fd);
  }
  EXPECT_LT(Clock::now() - start, SERVER_TIMEOUT + 1500ms) << "idle clients were kept past their time";
  EXPECT_TRUE(nothing_posted());
}

TEST(InstanceExchange, TricklingClientMeetsTheConnectionDeadline) {
  // A byte every 50 ms never leaves the server idle for long, yet the connection as a whole
  // has its deadline.
  int fd = connect_to(SERVER->record.port);
  ASSERT_GE(fd, 0);
  // 46 bytes at one per 50 ms take about 2.3 s, far longer than the 300 ms allowed. A limit that
  // started anew with each byte would never trigger here.
  std::string request = token() + "\n/d/slow.pdf\n\n";
  auto start = Clock::now();
  bool closed = false;
  for (char c : request) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      closed = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    // This wait is both the pause between two bytes and the watch for the server closing the
    // connection.
    if (::poll(&p, 1, 50) > 0) {
      char b;
      // Zero means an orderly close. After a reset recv fails instead, and the send of the next
      // byte then ends the loop.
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

TEST(InstanceExchange, ClientsVanishingBeforeConfirmingHaveNothingOpened) {
  // Each client is gone before it confirms: some reset the connection right after sending,
  // some close after reading "OK". Their files are theirs to open, and the server lives on.
  for (int i = 0; i < 30; ++i) {
    int fd = connect_to(SERVER->record.port);
    ASSERT_GE(fd, 0);
    std::string request = token() + "\n/d/gone-" + std::to_string(i) + ".pdf\n\n";
    ASSERT_TRUE(send_text(fd, request));
    // Even-numbered clients read "OK" first, so the server is already waiting for their
    // confirmation when they close.
    if (i % 2 == 0) {
      EXPECT_EQ(read_reply(fd, 2, 3s), "OK");
    } else {
      // Lingering switched on with a time of 0 makes close drop the connection with a reset
      // instead of an orderly end.
      linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(fd);
  }
  ::close(connect_to(SERVER->record.port));  // one that says nothing at all

  EXPECT_EQ(exchange(token() + "\n/d/after.pdf\n\n"), "OKDONE");
  // A file taken from one of the vanished clients would show up here ahead of after.pdf.
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/after.pdf", "RAISE"}));
  EXPECT_TRUE(nothing_posted());
}

// Points the client at a runtime folder of its own for one test.
class OwnRuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1); }
  // Later tests expect the folder of the shared listener again.
  void TearDown() override { ::setenv("XDG_RUNTIME_DIR", SERVER->runtime.c_str(), 1); }
  fs::path instance_file() const { return folder_ / "Quillvane/instance.txt"; }
  // The folder is new for each test, so the directory has to be made before the file can be
  // written.
  void write_record(const InstanceRecord& record) {
    fs::create_directories(instance_file().parent_path());
    write_text(instance_file(), format_instance_record(record));
  }
  test::TempDir temp_;
  // Canonical, because the client sends resolved paths and the tests build their expected texts
  // from this folder.
  fs::path folder_ = fs::canonical(temp_.path());
};

using InstanceFile = OwnRuntimeFolder;

TEST_F(InstanceFile, IsPrivateAndHoldsPortTokenAndPid) {
  ASSERT_EQ(instance_file_path(), instance_file());
  struct stat folder_info{}, file_info{};
  ASSERT_EQ(::stat((SERVER->runtime / "Quillvane").c_str(), &folder_info), 0);
  // The mask removes the file type bits that stat reports along with the permissions. Only the
  // owner may enter the folder, as the file in it holds the token.
  EXPECT_EQ(folder_info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((SERVER->runtime / "Quillvane/instance.txt").c_str(), &file_info), 0);
  EXPECT_EQ(file_info.st_mode & 0777, 0600u);

  // The shared listener runs inside the test program, so the recorded process is this one.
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
  // Neither "state" nor "deeper" exists yet. Asking for the path also creates the missing folders,
  // which the stat below relies on.
  EXPECT_EQ(instance_file_path(), folder_ / "state/deeper/Quillvane/instance.txt");
  struct stat info{};
  ASSERT_EQ(::stat((folder_ / "state/deeper/Quillvane").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::setenv("XDG_STATE_HOME", "/proc/no-folder-can-be-made-here", 1);
  // No folder can be created under /proc, and the caller must then get none instead of a path it
  // could not write to.
  EXPECT_EQ(instance_file_path(), std::nullopt);
}

TEST(InstanceRecordText, ParseTable) {
  struct Case {
    const char* text;
    std::optional<InstanceRecord> expected;
  };
  // The accepted numbers reach to the ends of their types: 65535 for the 16-bit port and
  // 4294967295 for the 32-bit process id; one more is refused, not wrapped. Signs and a 0x prefix
  // are refused as well. Parts are separated by any run of white space, and those after the third
  // are ignored.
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
  // The link is expected to arrive as a.pdf, so that file appears twice; duplicates are not
  // merged.
  fs::create_symlink(folder_ / "docs/a.pdf", folder_ / "docs/link.pdf");
  fs::path before = fs::current_path();
  // Relative paths are resolved against the current folder of the client, so it is changed to docs
  // for the call.
  fs::current_path(folder_ / "docs");
  // "sub/../link.pdf" leads to docs/link.pdf and from there to docs/a.pdf. The last two do not
  // exist but still have to become absolute paths without the dot; "missing" in their names makes
  // the fake reader fail.
  bool forwarded = forward_to_running_instance({"a.pdf", "sub/../link.pdf", "missing.pdf", "./sub/missing/x.pdf"});
  // Restored before the assertion, which would leave the function on failure and keep later tests
  // in a folder that is being deleted.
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

TEST_F(InstanceClient, AnEmptyPathIsHandedOverAndReportedByTheRunningCopy) {
  write_record(SERVER->record);
  ASSERT_TRUE(forward_to_running_instance({"", "/d/a.pdf", ""}));
  const std::string error = "ERROR \nNo such file or directory\ncould not be opened.";
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{error, "FILE /d/a.pdf", error, "RAISE"}));
  EXPECT_EQ(handoff_path_text(""), "%");
  EXPECT_EQ(handoff_path("%"), fs::path());
  EXPECT_EQ(handoff_path("%%"), std::nullopt);
}

TEST_F(InstanceClient, CarriesEveryNameByteForByte) {
  // Names that are not UTF-8, hold line breaks or "%", or end in white space arrive as they are.
  write_record(SERVER->record);
  // "\xFF" "e" is split because a hexadecimal escape would take the e as a further digit. The name
  // with "%25" shows why a percent sign is itself escaped: it travels as "%2525", otherwise the
  // server would decode it to a plain "%".
  const std::vector<fs::path> names = {"/d/n\xFF" "e.pdf", "/d/two\nlines.pdf", "/d/trailing space.pdf ",
                                       "/d/ends-in-cr.pdf\r", "/d/100%25 \xC3\xA4.pdf", "/d/\t\xC2\xA0lead.pdf"};
  ASSERT_TRUE(forward_to_running_instance(names));
  std::vector<std::string> expected;
  for (const fs::path& name : names) expected.push_back("FILE " + name.native());
  expected.push_back("RAISE");
  EXPECT_EQ(wait_for_handoff(), expected);

  // Byte FF becomes %FF, the space %20, the percent sign %25 and the line feed %0A, while plain
  // letters stay. The next line checks that decoding restores the same bytes.
  EXPECT_EQ(handoff_path_text("/d/n\xFF" "e 1%.pdf\n"), "/d/n%FFe%201%25.pdf%0A");
  EXPECT_EQ(handoff_path("/d/n%FFe%201%25.pdf%0A"), fs::path("/d/n\xFF" "e 1%.pdf\n"));
}

// Waiting for the child matters: until it is collected, an ended process stays in the process
// table and its id still looks alive.
pid_t ended_process_id() {
  pid_t child = ::fork();
  // _exit leaves at once, without running the exit handlers and static destructors copied from the
  // test program.
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A port nobody listens on any more.
std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which makes bind choose a free one; getsockname then tells which. The socket
  // never listens and is closed, so connecting to that port is refused.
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
    // Without an answer nobody calls accept. The system still completes connections from the
    // listen queue, so a client connects and then waits for a reply that does not come.
    if (answer) {
      // The answer is captured by copy, because the thread outlives the constructor's parameter.
      // One connection is served, then the thread ends.
      thread_ = std::thread([this, answer] {
        int c = ::accept(fd_, nullptr, nullptr);
        // Reached when the destructor shuts the socket down while no client has come.
        if (c < 0) return;
        ::send(c, answer->data(), answer->size(), MSG_NOSIGNAL);
        ::close(c);
      });
    }
  }
  ~ForeignListener() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown before this wakes a thread still waiting in accept. The descriptor is closed
    // only after the join, so the thread cannot be left using a number that has been given to
    // something else.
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
  // The three limits add up to 1200 ms, which is below the 1500 ms each case may take.
  const InstanceClientTimeouts quick{.connect = 400ms, .send = 500ms, .reply = 300ms};
  // A running process, so the cases that use it get past the process check and are decided by what
  // answers on the port.
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  ForeignListener silent(std::nullopt);
  ForeignListener refusing(std::string("NO"));
  ForeignListener half(std::string("OK"));  // answers, then never takes the paths
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no instance file at all
  };
  // The records about bad process ids carry the real port and token. If one were wrongly accepted,
  // the hand-off would succeed and the file would be posted.
  const InstanceRecord live = SERVER->record;
  // For kill, 0 means the caller's own process group and -1 every process it may signal, so
  // neither id names one running copy and both must be refused.
  const Case cases[] = {
      {"no instance file", std::nullopt},
      {"not a record", "hello"},
      {"record of an ended process", format_instance_record({live.port, live.token, static_cast<std::uint32_t>(ended_process_id())})},
      {"process id 0", format_instance_record({live.port, live.token, 0})},
      {"process id that is -1 as pid_t", format_instance_record({live.port, live.token, 4294967295u})},
      {"port closed", format_instance_record({closed_port(), live.token, self})},
      {"port of a silent program", format_instance_record({silent.port(), live.token, self})},
      {"port of a program answering otherwise", format_instance_record({refusing.port(), live.token, self})},
      {"port of a program that answers but does not take", format_instance_record({half.port(), live.token, self})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the previous case, so that "no instance file" and the others start from
    // an empty folder.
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

// A listener of its own in this test's runtime folder.
class StoppedServer : public OwnRuntimeFolder {
 protected:
  void SetUp() override {
    // The runtime folder has to be switched first, or this listener would write its file into the
    // folder of the shared one.
    OwnRuntimeFolder::SetUp();
    server_ = InstanceServer::start(fake_reader, {.request_timeout = SERVER_TIMEOUT});
    ASSERT_TRUE(server_);
  }
  void TearDown() override {
    // Ended while XDG_RUNTIME_DIR still names its own folder and before that folder is deleted.
    server_.reset();
    OwnRuntimeFolder::TearDown();
  }
  std::unique_ptr<InstanceServer> server_;
};

using CrowdedServer = OwnRuntimeFolder;

TEST_F(CrowdedServer, AFloodOfSilentConnectionsCannotPushOutAClientThatSpeaks) {
  // A listener that keeps 8 connections, each for long enough that none runs out of time here.
  std::unique_ptr<InstanceServer> server =
      InstanceServer::start(fake_reader, {.request_timeout = 10s, .max_connections = 8});
  ASSERT_TRUE(server);
  const InstanceRecord record = *server->record();
  // A client has sent its token and a path, the rest of its request still to come...
  int speaker = connect_to(record.port);
  ASSERT_GE(speaker, 0);
  ASSERT_TRUE(send_text(speaker, record.token + "\n/d/speaks.pdf\n"));
  // ...when four times as many connections as are kept arrive, most silent, some with nonsense.
  std::vector<int> flood;
  for (int i = 0; i < 32; ++i) {
    flood.push_back(connect_to(record.port));
    ASSERT_GE(flood.back(), 0);
    if (i % 4 == 0) send_text(flood.back(), "nonsense without a line end");
  }
  // The listener has taken them all once it has closed all but the 8 it keeps.
  auto closed_by_server = [](int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  };
  const auto until = Clock::now() + 30s;
  for (;;) {
    const auto closed = std::count_if(flood.begin(), flood.end(), closed_by_server) + closed_by_server(speaker);
    if (closed >= 33 - 8 || Clock::now() > until) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(send_text(speaker, "\n"));
  EXPECT_EQ(read_reply(speaker, 2, 5s), "OK") << "the client was pushed out";
  send_text(speaker, "ACK\n");
  EXPECT_EQ(read_until_closed(speaker, 5s), "DONE");
  ::close(speaker);
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/speaks.pdf", "RAISE"}));
  for (int fd : flood) ::close(fd);
  server.reset();
  EXPECT_TRUE(nothing_posted());
}

TEST_F(StoppedServer, RefusesLaterStartsRemovesItsFileAndCanListenAgain) {
  // A copy, because record() gives none once the listener has stopped.
  const InstanceRecord first = *server_->record();
  EXPECT_EQ(parse_instance_record(read_text(instance_file())), first);
  server_->stop();
  EXPECT_FALSE(server_->record());
  EXPECT_FALSE(fs::exists(instance_file()));
  EXPECT_FALSE(forward_to_running_instance({"/d/a.pdf"})) << "handed to a stopped listener";
  // None here means that the connection itself was refused; a refused request would give an empty
  // text.
  EXPECT_EQ(exchange(first.token + "\n/d/a.pdf\n\n", "ACK\n", first.port), std::nullopt) << "its port still answers";

  ASSERT_TRUE(server_->resume());
  const InstanceRecord second = *server_->record();
  // Listening again makes a new token, so one read before the stop is of no use afterwards.
  EXPECT_NE(second.token, first.token);
  EXPECT_EQ(parse_instance_record(read_text(instance_file())), second);
  ASSERT_TRUE(forward_to_running_instance({"/d/again.pdf"}));
  EXPECT_EQ(wait_for_handoff(), (std::vector<std::string>{"FILE /d/again.pdf", "RAISE"}));

  // A file that names another copy by now stays.
  const std::string other = format_instance_record({1, "other", 2});
  // Stands for another copy having replaced the file. The stop above removed the listener's own
  // record, while this one must survive.
  write_text(instance_file(), other);
  server_->shut_down();
  EXPECT_EQ(read_text(instance_file()), other);
  // stop can be followed by resume, shut_down is final.
  EXPECT_FALSE(server_->resume()) << "listened again after shutting down";
}

TEST_F(StoppedServer, AHandOffNotConfirmedBeforeTheStopIsRefused) {
  const InstanceRecord record = *server_->record();
  int fd = connect_to(record.port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_text(fd, record.token + "\n/d/late.pdf\n\n"));
  // Having read "OK", the test knows that the request was accepted and only the confirmation is
  // outstanding when the stop comes.
  ASSERT_EQ(read_reply(fd, 2, 3s), "OK");
  server_->stop();
  // The result is ignored, since the server may have closed the connection already.
  send_text(fd, "ACK\n");
  EXPECT_EQ(read_until_closed(fd, 3s), "") << "taken by a stopped listener";
  ::close(fd);
  EXPECT_TRUE(nothing_posted());
}

TEST_F(StoppedServer, StopPostsEveryHandOffTakenBeforeIt) {
  // Stopping waits for the reading of what was taken: when it returns, the messages are there.
  const InstanceRecord record = *server_->record();
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i)
    clients.emplace_back([&, i] {
      // i is captured by value because the loop goes on changing it; the record is shared by
      // reference and outlives the joined threads.
      EXPECT_EQ(exchange(record.token + "\n/d/f" + std::to_string(i) + ".pdf\n\n", "ACK\n", record.port), "OKDONE");
    });
  // After the joins every client has finished its exchange, so all eight hand-offs were taken
  // before the stop.
  for (std::thread& client : clients) client.join();
  server_->stop();
  // Drained once, without waiting: a message posted only after stop returned would be missed, and
  // the count would fall short.
  std::vector<UiMessage> messages = drain_ui_messages();
  // A hand-off ends with one raise, so counting those counts complete hand-offs in whatever order
  // they came.
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const UiMessage& m) { return std::holds_alternative<RaiseWindow>(m); }),
            8);
}

}  // namespace
}  // namespace qv
