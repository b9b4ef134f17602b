#include "platform/single_instance.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"
#include "platform/environment.hpp"
#include "platform/file_io.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_INSTANCE_FILE_BYTES = 4096;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Milliseconds left until the deadline, rounded up so a poll never spins at 0; 0 once it passed.
int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits for the events on fd until the deadline; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    int ms = millis_left(deadline);
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// ---- text helpers -------------------------------------------------------------------------

// Repairing changes exactly the texts that are not valid UTF-8.
bool is_valid_utf8(std::string_view s) { return sanitize_utf8(s) == s; }

// Compares the whole token in time independent of where the texts differ.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

template <typename T>
std::optional<T> parse_decimal(std::string_view s) {
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// ---- the instance file --------------------------------------------------------------------

// Creates the folder and its missing parents, each with mode 0700.
bool make_private_folder(const fs::path& folder) {
  fs::path prefix;
  for (const fs::path& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

// 128 random bits as 32 lower-case hexadecimal digits.
std::optional<std::string> make_token() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string token;
  for (unsigned char b : raw) token += fmt::format("{:02x}", b);
  return token;
}

// Writes beside the target and renames over it, so a reader never sees half a record.
bool write_instance_file(const fs::path& file, const std::string& text) {
  std::string temp = (file.parent_path() / "instance.XXXXXX").string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
  if (!fd) return false;
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::unlink(temp.c_str());
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  fd.reset();
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> read_instance_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::string text(MAX_INSTANCE_FILE_BYTES, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Only a process this user may signal can be the copy that wrote the file; a process id that
// is gone, or taken by someone else's process, marks the file as stale.
bool instance_process_alive(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Holds the instance folder's lock, so that writing the file and removing it when it still
// names this copy never interleave with another copy doing the same.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Without the lock (a folder that cannot be opened) the steps still run, unguarded.
    while (fd_ && ::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  UniqueFd fd_;  // closing it releases the lock
};

// A connection to 127.0.0.1 at `port`, made within the time; none when refused or not made.
UniqueFd connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return {};
    if (!wait_for(fd.get(), POLLOUT, deadline)) return {};
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
  }
  return fd;
}

// The instance file names another copy that is still there and still takes connections on its
// port (even one that is too busy, or stopped, to answer: the system accepts for it).
bool names_live_copy(const fs::path& file) {
  std::optional<std::string> text = read_instance_file(file);
  if (!text) return false;
  std::optional<InstanceRecord> record = parse_instance_record(*text);
  if (!record || record->pid == static_cast<std::uint32_t>(::getpid()) || !instance_process_alive(record->pid))
    return false;
  return static_cast<bool>(connect_loopback(record->port, std::chrono::milliseconds(400)));
}

void remove_instance_file_if_ours(const fs::path& file, const InstanceRecord& record) {
  FolderLock lock(file.parent_path());
  std::optional<std::string> text = read_instance_file(file);
  if (text && parse_instance_record(*text) == record) ::unlink(file.c_str());
}

// ---- the exchange -------------------------------------------------------------------------

constexpr std::string_view ANSWER = "OK";
constexpr std::string_view CONFIRMATION = "ACK\n";
constexpr std::string_view TAKEN = "DONE";
// The line of an empty path, which an escape can never stand for otherwise: an empty line
// ends the request.
constexpr std::string_view EMPTY_PATH_LINE = "%";

bool hex_digit(char c, std::uint8_t& value) {
  if (c >= '0' && c <= '9') value = static_cast<std::uint8_t>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<std::uint8_t>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') value = static_cast<std::uint8_t>(c - 'A' + 10);
  else return false;
  return true;
}

// ---- the server ---------------------------------------------------------------------------

// One client of the listener, from its acceptance to the end of the exchange.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string data;               // received and not yet taken apart
  bool token_seen = false;        // the first line was the token
  std::size_t request_bytes = 0;  // received before the answer
  bool answered = false;          // "OK" went out; the confirmation is awaited
  std::vector<fs::path> paths;    // the request's paths so far
};

enum class Progress { Waiting, Done, Dropped };

void post_read_file(const DocumentReader& reader, const fs::path& path) {
  std::expected<LoadedFile, std::string> read = reader(path);
  if (read) {
    FilesLoaded loaded{LoadPurpose::open(), {}};
    loaded.files.push_back(std::move(*read));
    post_ui_message(std::move(loaded));
  } else {
    post_ui_message(ShowError{read.error() + "\n" + tr("could not be opened.", "konnte nicht geöffnet werden.")});
  }
}

// Takes the complete lines of a request apart: the token line, path lines, and the empty line
// that ends it. Done once that line came (with nothing after it); Dropped for a wrong token, a
// line that is not UTF-8 or a path that does not read back.
Progress take_request_lines(Connection& c, std::string_view token) {
  std::size_t at = 0;
  Progress progress = Progress::Waiting;
  for (std::size_t end; progress == Progress::Waiting && (end = c.data.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string_view line = std::string_view(c.data).substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_valid_utf8(line)) return Progress::Dropped;
    if (!c.token_seen) {
      if (!same_token(line, token)) return Progress::Dropped;
      c.token_seen = true;
    } else if (line.empty()) {
      progress = end + 1 == c.data.size() ? Progress::Done : Progress::Dropped;
    } else if (std::string_view text = trim_white_space(line); !text.empty()) {
      std::optional<fs::path> path = handoff_path(text);
      if (!path) return Progress::Dropped;
      c.paths.push_back(std::move(*path));
    }
  }
  c.data.erase(0, at);
  return progress;
}

bool send_now(int fd, std::string_view bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

// The peer has closed its side (or the connection broke): whatever it sent is all there is.
bool peer_gone(int fd) {
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

// One listening period: the listener, the thread serving its connections, and the thread that
// reads and posts the confirmed hand-offs. Ending it stops both, in that order.
struct InstanceServer::Session {
  Session(const DocumentReader& reader, const InstanceServerLimits& limits, UniqueFd listener, UniqueFd wake_read,
          UniqueFd wake_write, InstanceRecord record, fs::path file)
      : reader(reader),
        limits(limits),
        listener(std::move(listener)),
        wake_read(std::move(wake_read)),
        wake_write(std::move(wake_write)),
        record(std::move(record)),
        file(std::move(file)) {
    server_thread = std::thread([this] { serve(); });
    try {
      poster_thread = std::thread([this] { post_confirmed(); });
    } catch (...) {
      end_serving();
      throw;
    }
  }

  ~Session() {
    end_serving();
    {
      std::lock_guard lock(mutex);
      serving_ended = true;
    }
    changed.notify_all();
    poster_thread.join();
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The serving thread ends, the listener closes and the instance file goes.
  void end_serving() {
    const char byte = 'x';
    while (::write(wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    server_thread.join();
    listener.reset();  // connections still waiting in its queue are reset
    remove_instance_file_if_ours(file, record);
  }

  void serve() {
    std::vector<Connection> connections;  // oldest first
    for (;;) {
      std::vector<pollfd> polled{{wake_read.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
      std::optional<Clock::time_point> next_deadline;
      for (const Connection& c : connections) {
        polled.push_back({c.fd.get(), POLLIN, 0});
        if (!next_deadline || c.deadline < *next_deadline) next_deadline = c.deadline;
      }
      const int timeout = next_deadline ? std::max(millis_left(*next_deadline), 1) : -1;
      if (::poll(polled.data(), polled.size(), timeout) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (polled[0].revents) return;  // stopping: open connections close unanswered

      const Clock::time_point now = Clock::now();
      std::vector<Connection> going_on;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        if (polled[i + 2].revents && advance(c) != Progress::Waiting) continue;
        if (c.deadline > now) going_on.push_back(std::move(c));  // else dropped unanswered
      }
      connections = std::move(going_on);

      if (polled[1].revents) accept_waiting(connections);
    }
  }

  // Accepts every connection in the listener's queue and serves what each has sent already.
  void accept_waiting(std::vector<Connection>& connections) {
    for (;;) {
      int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors: a client that has not finished makes room for later ones.
        if ((errno == EMFILE || errno == ENFILE) && make_room(connections)) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
      }
      if (connections.size() >= std::max<std::size_t>(limits.max_connections, 1)) make_room(connections);
      Connection c;
      c.fd = UniqueFd(fd);
      c.deadline = Clock::now() + limits.request_timeout;
      if (advance(c) == Progress::Waiting) connections.push_back(std::move(c));
    }
  }

  // Frees a place for one more connection. What the clients that have not shown the token
  // yet sent meanwhile is read first: one that spoke may have shown it (or ended) by now. Then
  // the oldest that has sent nothing goes, else the oldest without the token, else the oldest
  // not answered, else the oldest: clients that connect and say nothing, or nonsense, cannot
  // push out one that speaks. False when there is nothing to free.
  bool make_room(std::vector<Connection>& connections) {
    const std::size_t before = connections.size();
    std::erase_if(connections, [&](Connection& c) { return !c.token_seen && advance(c) != Progress::Waiting; });
    if (connections.size() < before) return true;
    if (connections.empty()) return false;
    const auto standing = [](const Connection& c) { return c.request_bytes == 0 ? 0 : !c.token_seen ? 1 : !c.answered ? 2 : 3; };
    connections.erase(std::min_element(connections.begin(), connections.end(),
                                       [&](const Connection& a, const Connection& b) { return standing(a) < standing(b); }));
    return true;
  }

  // Reads what the client sent and takes the exchange as far as it goes.
  Progress advance(Connection& c) {
    char buffer[16384];
    for (;;) {
      ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::Waiting;
      if (n <= 0) return Progress::Dropped;  // gone before the end of the exchange
      const std::string_view got(buffer, static_cast<std::size_t>(n));
      if (!c.answered) {
        if (got.size() > limits.max_request_bytes - c.request_bytes) return Progress::Dropped;
        c.request_bytes += got.size();
        c.data.append(got);
        const Progress request = take_request_lines(c, record.token);
        if (request == Progress::Dropped) return request;
        if (request == Progress::Waiting) continue;
        if (!send_now(c.fd.get(), ANSWER)) return Progress::Dropped;
        c.answered = true;
        c.deadline = Clock::now() + limits.request_timeout;
      } else {
        c.data.append(got);
        if (!CONFIRMATION.starts_with(std::string_view(c.data).substr(0, CONFIRMATION.size())) ||
            c.data.size() > CONFIRMATION.size())
          return Progress::Dropped;
        if (c.data.size() < CONFIRMATION.size()) continue;
        // A client that closed after confirming has given up waiting and opens its files itself.
        if (peer_gone(c.fd.get()) || !send_now(c.fd.get(), TAKEN)) return Progress::Dropped;
        {
          std::lock_guard lock(mutex);
          confirmed.push_back(std::move(c.paths));
        }
        changed.notify_all();
        return Progress::Done;
      }
    }
  }

  // Reads and posts the confirmed hand-offs in order; ends once serving has ended and all of
  // them are posted.
  void post_confirmed() {
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !confirmed.empty() || serving_ended; });
      if (confirmed.empty()) return;
      std::vector<fs::path> paths = std::move(confirmed.front());
      confirmed.pop_front();
      lock.unlock();
      try {
        for (const fs::path& path : paths) post_read_file(reader, path);
        post_ui_message(RaiseWindow{});
      } catch (const std::exception&) {
        // One failed hand-off (out of memory, say) must not end the others.
      }
    }
  }

  const DocumentReader& reader;
  const InstanceServerLimits limits;
  UniqueFd listener;
  UniqueFd wake_read, wake_write;
  const InstanceRecord record;
  const fs::path file;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<fs::path>> confirmed;  // hand-offs not yet posted, in order
  bool serving_ended = false;

  std::thread server_thread;
  std::thread poster_thread;
};

namespace {

struct BoundListener {
  UniqueFd fd;
  std::uint16_t port = 0;
};

std::optional<BoundListener> bind_loopback_listener() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  if (::listen(fd.get(), SOMAXCONN) != 0) return std::nullopt;
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  return BoundListener{std::move(fd), ntohs(address.sin_port)};
}

// ---- the client ---------------------------------------------------------------------------

bool send_all(int fd, std::string_view data, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `expected` came whole; false on anything else, on the server closing, or at the
// deadline.
bool receive_exactly(int fd, std::string_view expected, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string got;
  while (got.size() < expected.size()) {
    if (!wait_for(fd, POLLIN, deadline)) return false;
    char buffer[8];
    ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, expected.size() - got.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    if (!expected.starts_with(got)) return false;
  }
  return true;
}

}  // namespace

std::string handoff_path_text(const fs::path& path) {
  if (path.empty()) return std::string(EMPTY_PATH_LINE);
  std::string line;
  for (char c : path.native()) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F && b != '%') line += c;
    else line += fmt::format("%{:02X}", b);
  }
  return line;
}

std::optional<fs::path> handoff_path(std::string_view line) {
  if (line == EMPTY_PATH_LINE) return fs::path();
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      bytes += line[i];
      continue;
    }
    std::uint8_t high = 0, low = 0;
    if (line.size() - i < 3) return std::nullopt;
    if (!hex_digit(line[i + 1], high) || !hex_digit(line[i + 2], low)) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
    i += 2;
  }
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  return fs::path(std::move(bytes));
}

std::optional<std::vector<fs::path>> handoff_request_paths(std::string_view request, std::string_view token) {
  Connection c;
  c.data = std::string(request);
  if (take_request_lines(c, token) != Progress::Done) return std::nullopt;
  return std::move(c.paths);
}

std::string format_instance_record(const InstanceRecord& record) {
  return fmt::format("{} {} {}", record.port, record.token, record.pid);
}

std::optional<InstanceRecord> parse_instance_record(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    std::size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    std::size_t end = std::min(text.find_first_of(space), text.size());
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  if (parts.size() < 3) return std::nullopt;
  std::optional<std::uint16_t> port = parse_decimal<std::uint16_t>(parts[0]);
  std::optional<std::uint32_t> pid = parse_decimal<std::uint32_t>(parts[2]);
  if (!port || !pid) return std::nullopt;
  return InstanceRecord{*port, std::string(parts[1]), *pid};
}

std::optional<fs::path> instance_file_path() {
  fs::path base;
  if (std::optional<fs::path> runtime = xdg_runtime_dir()) {
    base = *runtime;
  } else {
    base = xdg_state_home();
    if (base.empty()) return std::nullopt;
  }
  fs::path folder = base / "Quillvane";
  if (!make_private_folder(folder)) return std::nullopt;
  return folder / "instance.txt";
}

InstanceServer::InstanceServer(DocumentReader reader, InstanceServerLimits limits)
    : reader_(std::move(reader)), limits_(limits) {}

InstanceServer::~InstanceServer() { stop(); }

std::unique_ptr<InstanceServer> InstanceServer::start(DocumentReader reader, InstanceServerLimits limits) {
  std::unique_ptr<InstanceServer> server(new InstanceServer(std::move(reader), limits));
  if (!server->resume()) return nullptr;
  return server;
}

void InstanceServer::stop() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

void InstanceServer::shut_down() {
  std::lock_guard lock(mutex_);
  shut_down_ = true;
  session_.reset();
}

bool InstanceServer::resume() {
  std::lock_guard lock(mutex_);
  if (shut_down_) return false;
  if (session_) return true;
  std::optional<fs::path> file = instance_file_path();
  if (!file) return false;
  std::optional<BoundListener> listener = bind_loopback_listener();
  if (!listener) return false;
  std::optional<std::string> token = make_token();
  if (!token) return false;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return false;
  UniqueFd wake_read(wake[0]), wake_write(wake[1]);
  InstanceRecord record{listener->port, *token, static_cast<std::uint32_t>(::getpid())};
  {
    // A copy that still takes connections keeps the file, or later starts would come here and
    // be lost to it once this window closes: this copy then runs without a listener.
    FolderLock folder_lock(file->parent_path());
    if (names_live_copy(*file)) return false;
    if (!write_instance_file(*file, format_instance_record(record))) return false;
  }
  try {
    session_ = std::make_unique<Session>(reader_, limits_, std::move(listener->fd), std::move(wake_read),
                                         std::move(wake_write), record, *file);
  } catch (const std::exception&) {  // no threads: no listener
    remove_instance_file_if_ours(*file, record);
    return false;
  }
  return true;
}

std::optional<InstanceRecord> InstanceServer::record() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->record;
}

bool forward_to_running_instance(const std::vector<fs::path>& paths, InstanceClientTimeouts timeouts) {
  std::optional<fs::path> file = instance_file_path();
  if (!file) return false;
  std::optional<std::string> text = read_instance_file(*file);
  if (!text) return false;
  std::optional<InstanceRecord> record = parse_instance_record(*text);
  if (!record || !instance_process_alive(record->pid)) return false;

  std::string request = record->token + "\n";
  // An empty path goes over as it is: the running copy reports it as it reports any path it
  // cannot read, as this start would have.
  for (const fs::path& path : paths) {
    request += handoff_path_text(path.empty() ? path : canonical_form(path));
    request += '\n';
  }
  request += '\n';

  UniqueFd connection = connect_loopback(record->port, timeouts.connect);
  if (!connection) return false;
  if (!send_all(connection.get(), request, timeouts.send)) return false;
  if (!receive_exactly(connection.get(), ANSWER, timeouts.reply)) return false;
  if (!send_all(connection.get(), CONFIRMATION, timeouts.send)) return false;
  return receive_exactly(connection.get(), TAKEN, timeouts.reply);
}

}  // namespace qv
