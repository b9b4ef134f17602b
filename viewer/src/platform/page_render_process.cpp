#include "platform/page_render_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "platform/child_spawn.hpp"
#include "platform/helper_process.hpp"

extern char** environ;

namespace qv {

namespace {

constexpr const char* PROGRAM_NAME = "quillvane-page-render";

// Sends one packet; false when the helper is gone.
bool send_packet(int socket, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(size);
  }
}

// The reply to one order and the descriptor that came with it, if any; none when the helper
// closed its end or sent something else.
std::optional<std::pair<RenderReply, FileDescriptor>> receive_reply(int socket) {
  RenderReply reply;
  iovec part{&reply, sizeof reply};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = -1;
  while ((n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  FileDescriptor pixels;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      pixels.reset(fd);
    }
  if (n != static_cast<ssize_t>(sizeof reply) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return std::nullopt;
  return std::pair{reply, std::move(pixels)};
}

// The bitmap in the memory file, copied out; none when the file does not hold exactly it.
std::optional<RgbaImage> read_bitmap(const RenderReply& reply, const FileDescriptor& pixels) {
  const std::uint64_t size = std::uint64_t{reply.width} * reply.height * 4;
  if (!pixels || reply.width == 0 || reply.height == 0 || size > MAX_RENDER_PIXELS * 4) return std::nullopt;
  struct stat st {};
  if (::fstat(pixels.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) return std::nullopt;
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, pixels.get(), 0);
  if (mapped == MAP_FAILED) return std::nullopt;
  RgbaImage image;
  image.width = reply.width;
  image.height = reply.height;
  const auto* begin = static_cast<const std::uint8_t*>(mapped);
  image.pixels.assign(begin, begin + size);
  ::munmap(mapped, size);
  return image;
}

}  // namespace

std::filesystem::path page_render_program() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path helper = executable.parent_path() / PROGRAM_NAME;
  return ::access(helper.c_str(), X_OK) == 0 ? helper : std::filesystem::path();
}

PageRenderProcess::PageRenderProcess(std::filesystem::path program, SharedBytes bytes, std::optional<std::string> password,
                                     RenderLimits limits)
    : program_(std::move(program)), bytes_(std::move(bytes)), password_(std::move(password)), limits_(limits) {}

PageRenderProcess::~PageRenderProcess() { stop(); }

void PageRenderProcess::cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (pid_ > 0) ::kill(-pid_, SIGKILL);  // reaped by stop(), on the rendering thread or at the end
}

void PageRenderProcess::stop() {
  pid_t pid = -1;
  {
    const std::lock_guard lock(mutex_);
    pid = std::exchange(pid_, -1);
  }
  socket_.reset();
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool PageRenderProcess::start() {
  if (program_.empty() || !bytes_) return false;
  if (!document_) {
    auto file = memory_file("quillvane-document", std::as_bytes(std::span(*bytes_)));
    if (!file) return false;
    document_.emplace(std::move(*file));
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  FileDescriptor mine(ends[0]);
  const FileDescriptor theirs(ends[1]);
  ChildSpawn spawn;
  const int from[2] = {spawn.clear_of_standard(theirs.get()), spawn.clear_of_standard(document_->get())};
  if (spawn.error()) return false;
  std::string path = program_.string();
  std::vector<char*> argv = {path.data(), nullptr};
  posix_spawn_file_actions_t* actions = spawn.actions();
  int e = posix_spawn_file_actions_adddup2(actions, from[0], 0);
  if (!e) e = posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(actions, from[1], 3);
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(actions, 4);
  pid_t pid = -1;
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    if (!e) e = posix_spawn(&pid, path.c_str(), actions, spawn.attributes(), argv.data(), environ);
    if (e) return false;
    pid_ = pid;
  }
  socket_ = std::move(mine);
  RenderStart start;
  start.memory_headroom = limits_.memory_headroom;
  start.has_password = password_.has_value();
  std::string first(reinterpret_cast<const char*>(&start), sizeof start);
  if (password_) first += *password_;
  if (send_packet(socket_.get(), first.data(), first.size())) return true;
  stop();
  return false;
}

std::expected<RgbaImage, PageRenderProcess::Failure> PageRenderProcess::render(const RenderOrder& order) {
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_) return std::unexpected(Failure::Stopped);
  }
  // A helper that ended while idle (killed from outside, say) is started again once.
  bool sent = socket_ && send_packet(socket_.get(), &order, sizeof order);
  if (!sent) {
    stop();
    if (!start()) {
      const std::lock_guard lock(mutex_);
      return std::unexpected(cancelled_ ? Failure::Stopped : Failure::Unavailable);
    }
    sent = send_packet(socket_.get(), &order, sizeof order);
  }
  pollfd wait{socket_.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limits_.time;
  int ready = 0;
  while (sent) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ready = ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  std::optional<std::pair<RenderReply, FileDescriptor>> reply;
  if (sent && ready > 0) reply = receive_reply(socket_.get());
  if (!reply) {  // over time, crashed, out of memory or cancelled: this helper is done with
    stop();
    return std::unexpected(Failure::Stopped);
  }
  if (!reply->first.rendered) return std::unexpected(Failure::NotRendered);
  std::optional<RgbaImage> image = read_bitmap(reply->first, reply->second);
  if (!image) {
    stop();
    return std::unexpected(Failure::Stopped);
  }
  return std::move(*image);
}

JobPageRenderer::JobPageRenderer(SharedBytes bytes, std::optional<std::string> password) {
  if (std::filesystem::path program = page_render_program(); !program.empty())
    process_.emplace(std::move(program), std::move(bytes), std::move(password), JOB_RENDER_LIMITS);
}

std::optional<PageBitmap> JobPageRenderer::render_dpi(const PdfDocument& document, std::uint64_t page, float dpi) {
  if (!process_) return render_page_dpi(document, page, dpi);
  auto rendered = process_->render(RenderOrder{page, 0, dpi, true});
  if (!rendered) return std::nullopt;
  return std::move(*rendered);
}

}  // namespace qv
