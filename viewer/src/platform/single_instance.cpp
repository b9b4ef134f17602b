#include "platform/single_instance.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"
#include "platform/environment.hpp"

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

// ---- the server ---------------------------------------------------------------------------

// Reads until the peer shuts its sending side down. None on a read error, at the deadline, or
// when the request grows beyond the limit.
std::optional<std::string> read_request(int fd, const InstanceServerLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.request_timeout;
  std::string data;
  char buffer[16384];
  for (;;) {
    if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    if (n == 0) return data;
    if (static_cast<std::size_t>(n) > limits.max_request_bytes - data.size()) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

void post_read_file(const DocumentReader& reader, const std::string& path) {
  std::expected<LoadedFile, std::string> read = reader(path);
  if (read) {
    FilesLoaded loaded{LoadPurpose::open(), {}};
    loaded.files.push_back(std::move(*read));
    post_ui_message(std::move(loaded));
  } else {
    post_ui_message(ShowError{read.error() + "\n" + tr("could not be opened.", "konnte nicht geöffnet werden.")});
  }
}

void serve_connection(UniqueFd connection, const std::string& token, const DocumentReader& reader,
                      const InstanceServerLimits& limits) {
  std::optional<std::string> request = read_request(connection.get(), limits);
  if (!request) return;
  std::optional<std::vector<std::string>> paths = handoff_request_paths(*request, token);
  if (!paths) return;
  // A client that is gone before the answer runs on its own with its files; opening them here
  // as well would show them twice.
  bool answered = ::send(connection.get(), "OK", 2, MSG_NOSIGNAL | MSG_DONTWAIT) == 2;
  connection.reset();
  if (!answered) return;
  for (const std::string& path : *paths) post_read_file(reader, path);
  post_ui_message(RaiseWindow{});
}

[[noreturn]] void serve_instance_connections(UniqueFd listener, std::string token, DocumentReader reader,
                                             InstanceServerLimits limits) {
  for (;;) {
    int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors and the like: pause instead of spinning, then go on serving.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    try {
      serve_connection(UniqueFd(fd), token, reader, limits);
    } catch (const std::exception&) {
      // One failed hand-off (out of memory, say) must not end the listener.
    }
  }
}

struct BoundListener {
  UniqueFd fd;
  std::uint16_t port = 0;
};

std::optional<BoundListener> bind_loopback_listener() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

// The line a path travels on: canonical where it exists, else absolute. None when the line
// protocol could not carry it unchanged (a line break inside, or white space the server trims).
std::optional<std::string> handoff_line(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  std::string line = ec ? absolute.string() : canonical.string();
  if (line.find('\n') != std::string::npos || trim_white_space(line) != line) return std::nullopt;
  return line;
}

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

// Reads until two bytes came or the server closed; whatever arrived by the deadline.
std::string read_reply(int fd, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  char reply[2];
  std::size_t got = 0;
  while (got < sizeof reply) {
    if (!wait_for(fd, POLLIN, deadline)) break;
    ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return std::string(reply, got);
}

}  // namespace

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

std::optional<std::vector<std::string>> handoff_request_paths(std::string_view request, std::string_view token) {
  if (!is_valid_utf8(request)) return std::nullopt;
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t end = request.find('\n');
    std::string_view line = request.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    request.remove_prefix(end + 1);
  }
  if (!same_token(lines.front(), token)) return std::nullopt;
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view path = trim_white_space(lines[i]);
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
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

bool start_instance_server(DocumentReader reader, InstanceServerLimits limits) {
  static std::mutex start_mutex;
  static bool running = false;
  std::lock_guard lock(start_mutex);
  if (running) return true;

  std::optional<fs::path> file = instance_file_path();
  if (!file) return false;
  std::optional<BoundListener> listener = bind_loopback_listener();
  if (!listener) return false;
  std::optional<std::string> token = make_token();
  if (!token) return false;
  InstanceRecord record{listener->port, *token, static_cast<std::uint32_t>(::getpid())};
  if (!write_instance_file(*file, format_instance_record(record))) return false;

  // Never joined: the listener serves until the process ends.
  std::thread(serve_instance_connections, std::move(listener->fd), std::move(*token), std::move(reader), limits)
      .detach();
  running = true;
  return true;
}

bool forward_to_running_instance(const std::vector<std::string>& paths, InstanceClientTimeouts timeouts) {
  std::optional<fs::path> file = instance_file_path();
  if (!file) return false;
  std::optional<std::string> text = read_instance_file(*file);
  if (!text) return false;
  std::optional<InstanceRecord> record = parse_instance_record(*text);
  if (!record || !instance_process_alive(record->pid)) return false;

  std::string message = record->token + "\n";
  for (const std::string& path : paths) {
    std::optional<std::string> line = handoff_line(path);
    if (!line) return false;
    message += *line;
    message += '\n';
  }

  UniqueFd connection = connect_loopback(record->port, timeouts.connect);
  if (!connection) return false;
  if (!send_all(connection.get(), message, timeouts.send)) return false;
  ::shutdown(connection.get(), SHUT_WR);
  return read_reply(connection.get(), timeouts.reply) == "OK";
}

}  // namespace qv
