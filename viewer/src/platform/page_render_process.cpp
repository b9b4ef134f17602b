/*
 * Sends page work to a helper process and checks what comes back before using it. Each order goes
 * through ask(), which starts a helper when the socket has none behind it, sends the order and
 * waits for one reply; the result is then copied out of the memory file that came along. The
 * encoders fix the byte layout the decoders read back, so the two must change together. The
 * ordering thread alone uses the socket, while the helper handle and the cancelled flag are shared
 * with cancel() under the mutex.
 */
#include "platform/page_render_process.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "platform/byte_records.hpp"

namespace qv {

namespace {

constexpr const char* PROGRAM_NAME = "quillvane-page-render";
// No page's text comes near this; a helper that sends more is not believed.
constexpr std::uint64_t MAX_TEXT_BYTES = std::uint64_t{1} << 30;

// Sends one packet; false when the helper is gone.
bool send_packet(int socket, const void* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed socket into an EPIPE error; without it SIGPIPE would
    // by default end this program.
    const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(size);
  }
}

// The reply to one order and the descriptor that came with it, if any; none when the helper
// closed its end or sent something else.
std::optional<std::pair<PageReply, FileDescriptor>> receive_reply(int socket) {
  PageReply reply;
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
  FileDescriptor result;
  // Taken into ownership before the reply itself is judged, so a descriptor accepted here is
  // closed on return if the reply is refused.
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      result.reset(fd);
    }
  // A packet longer than PageReply is cut to fit and would still give the right n; only MSG_TRUNC
  // shows the difference.
  if (n != static_cast<ssize_t>(sizeof reply) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return std::nullopt;
  return std::pair{reply, std::move(result)};
}

// The whole memory file, `expected` bytes long when that is given, copied out by `take`;
// false when it is not that long or cannot be read.
template <class Take>
bool read_memory_file(const FileDescriptor& file, std::optional<std::uint64_t> expected, std::uint64_t cap, Take take) {
  if (!file) return false;
  const std::expected<MappedFile, std::string> mapped = map_descriptor(file.get());
  if (!mapped) return false;
  const std::uint64_t size = mapped->bytes.size();
  if ((expected && size != *expected) || size > cap) return false;
  // The mapping goes when this function returns, so take has to copy and must not keep the span.
  take(mapped->bytes);
  return true;
}

// The bitmap in the memory file; none when the file does not hold exactly it.
std::optional<RgbaImage> read_bitmap(const PageReply& reply, const FileDescriptor& pixels) {
  const std::uint64_t size = std::uint64_t{reply.width} * reply.height * 4;
  if (reply.width == 0 || reply.height == 0 || size > MAX_RENDER_PIXELS * 4) return std::nullopt;
  RgbaImage image;
  image.width = reply.width;
  image.height = reply.height;
  if (!read_memory_file(pixels, size, size, [&](std::span<const std::uint8_t> bytes) {
        image.pixels.assign(bytes.begin(), bytes.end());
      }))
    return std::nullopt;
  return image;
}

void put_rect(std::string& out, const Rect& r) {
  for (float v : {r.min.x, r.min.y, r.max.x, r.max.y}) put_value(out, v);
}
bool take_rect(std::string_view& in, Rect& r) {
  return take_value(in, r.min.x) && take_value(in, r.min.y) && take_value(in, r.max.x) && take_value(in, r.max.y);
}

// A count of at least `least_bytes` each, which the bytes left can hold.
bool take_count(std::string_view& in, std::uint64_t least_bytes, std::uint64_t& count) {
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
  // left and 24 as the least, 4 passes and 5 is refused, so callers may size a vector by the count
  // before reading on.
  return take_value(in, count) && count <= in.size() / least_bytes;
}

}  // namespace

std::string encode_page_chars(const std::vector<PageChar>& chars) {
  std::string out;
  put_value(out, static_cast<std::uint64_t>(chars.size()));
  for (const PageChar& c : chars) {
    put_text(out, c.text);
    put_rect(out, c.rect);
  }
  return out;
}

std::optional<std::vector<PageChar>> decode_page_chars(std::string_view in) {
  std::uint64_t count = 0;
  // 24 bytes is the least a character can take: eight counted for its text and 16 for its
  // rectangle.
  if (!take_count(in, sizeof(std::uint64_t) + 4 * sizeof(float), count)) return std::nullopt;
  std::vector<PageChar> chars(count);
  for (PageChar& c : chars)
    if (!take_text(in, c.text) || !take_rect(in, c.rect)) return std::nullopt;
  if (!in.empty()) return std::nullopt;
  return chars;
}

std::string encode_text_lines(const std::vector<TextLine>& lines) {
  std::string out;
  put_value(out, static_cast<std::uint64_t>(lines.size()));
  for (const TextLine& line : lines) {
    put_value(out, static_cast<std::uint64_t>(line.objects.size()));
    for (std::size_t object : line.objects) put_value(out, static_cast<std::uint64_t>(object));
    put_text(out, line.text);
    put_rect(out, line.rect);
    put_value(out, line.size);
    put_value(out, line.color);
    put_value(out, line.style);
  }
  return out;
}

std::optional<std::vector<TextLine>> decode_text_lines(std::string_view in) {
  std::uint64_t count = 0;
  // 36 bytes is a lower bound for one line: eight each for the object count and the text, and 20
  // for five floats. Color and style come on top.
  if (!take_count(in, 2 * sizeof(std::uint64_t) + 5 * sizeof(float), count)) return std::nullopt;
  std::vector<TextLine> lines(count);
  for (TextLine& line : lines) {
    std::uint64_t objects = 0;
    if (!take_count(in, sizeof(std::uint64_t), objects)) return std::nullopt;
    line.objects.resize(objects);
    for (std::size_t& object : line.objects) {
      std::uint64_t value = 0;
      if (!take_value(in, value)) return std::nullopt;
      object = static_cast<std::size_t>(value);
    }
    if (!take_text(in, line.text) || !take_rect(in, line.rect) || !take_value(in, line.size) ||
        !take_value(in, line.color) || !take_value(in, line.style))
      return std::nullopt;
  }
  if (!in.empty()) return std::nullopt;
  return lines;
}

std::filesystem::path page_render_program() { return helper_program(PROGRAM_NAME); }

PageRenderProcess::PageRenderProcess(std::filesystem::path program, SharedBytes bytes, std::optional<std::string> password,
                                     RenderLimits limits, SharedDocumentFile document)
    : program_(std::move(program)),
      bytes_(std::move(bytes)),
      password_(std::move(password)),
      limits_(limits),
      document_(std::move(document)) {}

PageRenderProcess::~PageRenderProcess() { stop(); }

// Works by ending the helper: its end of the socket closes, which wakes the poll() in ask(), and
// that order fails with Stopped. The flag is not cleared again, so start() and ask() refuse from
// then on.
void PageRenderProcess::cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (helper_) helper_->kill();  // reaped by stop(), on the ordering thread or at the end
}

void PageRenderProcess::stop() {
  std::optional<HelperProcess> helper;
  {
    const std::lock_guard lock(mutex_);
    helper = std::exchange(helper_, std::nullopt);
  }
  socket_.reset();
  // Killed and reaped as it goes, outside the lock: cancel() never signals a reaped number.
}

bool PageRenderProcess::start() {
  if (program_.empty() || !bytes_) return false;
  // Kept for the object's life, so a restarted helper gets the same memory file and no second copy
  // is made.
  if (!document_) document_ = share_document_file(*bytes_);
  if (!document_) return false;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  FileDescriptor mine(ends[0]);
  // This program's copy of the helper's end closes on return. Kept open, it would hide the
  // helper's death, and ask() would wait out its full time limit instead of seeing the socket
  // close.
  const FileDescriptor theirs(ends[1]);
  {
    // Held from the check through the start, so a cancel() comes either before, and nothing
    // starts, or after, and finds helper_ to kill. Between the two it could miss a helper just
    // started.
    const std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    auto started = HelperProcess::start_quiet(program_, theirs, *document_);
    if (!started) return false;
    helper_.emplace(std::move(*started));
  }
  socket_ = std::move(mine);
  HelperStart start;
  start.memory_headroom = limits_.memory_headroom;
  start.has_password = password_.has_value();
  std::string first(reinterpret_cast<const char*>(&start), sizeof start);
  // No length is sent: the socket keeps packets whole, so the password is whatever follows the
  // fixed part.
  if (password_) first += *password_;
  if (send_packet(socket_.get(), first.data(), first.size())) return true;
  stop();
  return false;
}

std::expected<PageRenderProcess::Answer, PageRenderProcess::Failure> PageRenderProcess::ask(const PageOrder& order) {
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
    // The rest is worked out anew after each interrupting signal: with 10 seconds allowed and 4
    // gone, poll() gets 6,000 ms. A negative value would make poll() wait without end, hence the
    // floor of 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ready = ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  std::optional<std::pair<PageReply, FileDescriptor>> reply;
  if (sent && ready > 0) reply = receive_reply(socket_.get());
  if (!reply) {  // over time, crashed, out of memory or cancelled: this helper is done with
    // Ending it also keeps a late reply from being read as the answer to the next order, since
    // replies carry no number to match them by.
    stop();
    return std::unexpected(Failure::Stopped);
  }
  // A refusal is a valid reply: the helper stays and can take the next order.
  if (!reply->first.done) return std::unexpected(Failure::NotRendered);
  return Answer{reply->first, std::move(reply->second)};
}

std::expected<RgbaImage, PageRenderProcess::Failure> PageRenderProcess::render(const RenderOrder& order) {
  auto answer = ask({PageWork::Render, order});
  if (!answer) return std::unexpected(answer.error());
  std::optional<RgbaImage> image = read_bitmap(answer->reply, answer->result);
  if (!image) {  // a helper that answers nonsense is not asked again
    stop();
    return std::unexpected(Failure::Stopped);
  }
  return std::move(*image);
}

template <class List, class Decode>
std::expected<List, PageRenderProcess::Failure> PageRenderProcess::read_text(PageWork work, std::uint64_t page,
                                                                             Decode decode) {
  RenderOrder order;
  order.page = page;
  auto answer = ask({work, order});
  if (!answer) return std::unexpected(answer.error());
  std::optional<List> list;
  // Two failures count as a bad answer: a file that cannot be mapped or is over the cap, and bytes
  // that decode refuses. The decoded list must own its data, as the mapping ends with this call.
  if (!read_memory_file(answer->result, std::nullopt, MAX_TEXT_BYTES, [&](std::span<const std::uint8_t> bytes) {
        list = decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      }) ||
      !list) {
    stop();
    return std::unexpected(Failure::Stopped);
  }
  return std::move(*list);
}

std::expected<std::vector<PageChar>, PageRenderProcess::Failure> PageRenderProcess::chars(std::uint64_t page) {
  return read_text<std::vector<PageChar>>(PageWork::Chars, page, decode_page_chars);
}

std::expected<std::vector<TextLine>, PageRenderProcess::Failure> PageRenderProcess::lines(std::uint64_t page) {
  return read_text<std::vector<TextLine>>(PageWork::Lines, page, decode_text_lines);
}

std::expected<std::vector<char32_t>, PageRenderProcess::Failure> PageRenderProcess::codes(std::uint64_t page) {
  // The codes come without a count, so the file's length gives it: 12 bytes are three codes, 13
  // are refused.
  return read_text<std::vector<char32_t>>(PageWork::Codes, page, [](std::string_view bytes) -> std::optional<std::vector<char32_t>> {
    if (bytes.size() % sizeof(char32_t) != 0) return std::nullopt;
    std::vector<char32_t> codes(bytes.size() / sizeof(char32_t));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!codes.empty()) std::memcpy(codes.data(), bytes.data(), bytes.size());
    return codes;
  });
}

JobPageRenderer::JobPageRenderer(SharedBytes bytes, std::optional<std::string> password) {
  if (std::filesystem::path program = page_render_program(); !program.empty())
    process_.emplace(std::move(program), std::move(bytes), std::move(password), JOB_RENDER_LIMITS);
}

std::optional<PageBitmap> JobPageRenderer::render_dpi(const PdfDocument& document, std::uint64_t page, float dpi) {
  if (!process_) return render_page_dpi(document, page, dpi);
  auto rendered = process_->render(RenderOrder{page, 0, dpi, true});
  // No second try in this thread: a page that ran the helper over its limits would do its work
  // here without them.
  if (!rendered) return std::nullopt;
  return std::move(*rendered);
}

}  // namespace qv
