// quillvane-page-render: renders pages and reads their text for the program (see
// platform/page_render_process.hpp). Its standard input is a sequenced-packet socket to the
// program, descriptor 3 the document's bytes. Ends with 0 when the program closes the socket,
// with 2 when the start message, the document or an order cannot be read, with 3 when PDFium
// gave up on a page (out of memory, say), so the program starts a fresh helper for the next
// order.

#include <malloc.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/helper_process.hpp"
#include "platform/page_render_process.hpp"

namespace {

constexpr std::size_t MAX_START = std::size_t{1} << 20;  // the start message and a password

ssize_t receive(void* data, std::size_t size) {
  ssize_t n = -1;
  while ((n = ::recv(0, data, size, 0)) < 0 && errno == EINTR) {
  }
  return n;
}

bool send_reply(const qv::PageReply& reply, int result) {
  iovec part{const_cast<qv::PageReply*>(&reply), sizeof reply};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (result >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &result, sizeof result);
  }
  ssize_t n = -1;
  while ((n = ::sendmsg(0, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof reply);
}

// The result's memory file, mapped while it is written.
struct Result {
  qv::FileDescriptor file;
  void* mapped = MAP_FAILED;
  std::size_t size = 0;
  ~Result() {
    if (mapped != MAP_FAILED) ::munmap(mapped, size);
  }
  std::uint8_t* make(std::size_t bytes) {
    size = bytes;
    file.reset(::memfd_create("quillvane-page", MFD_CLOEXEC));
    if (!file || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) return nullptr;
    if (size == 0) return nullptr;
    mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
  }
  bool hold(std::string_view bytes) {
    std::uint8_t* at = make(bytes.size());
    if (at) std::memcpy(at, bytes.data(), bytes.size());
    return at || (file && bytes.empty());
  }
};

// Does one order into `result`; false when the page cannot be rendered or read.
bool carry_out(const qv::PdfDocument& document, const qv::PageOrder& order, Result& result, qv::PageReply& reply) {
  const std::uint64_t page = order.render.page;
  switch (order.work) {
    case qv::PageWork::Render: {
      const auto size = qv::render_page_into(document, order.render, [&](qv::PixelSize s) {
        return result.make(std::size_t{s.width} * s.height * 4);
      });
      if (!size) return false;
      reply.width = size->width;
      reply.height = size->height;
      return true;
    }
    case qv::PageWork::Chars: return result.hold(qv::encode_page_chars(qv::read_page_text(document, page)));
    case qv::PageWork::Lines: return result.hold(qv::encode_text_lines(qv::read_text_lines(document, page)));
    case qv::PageWork::Codes: {
      const std::vector<char32_t> codes = qv::read_page_codes(document, page);
      return result.hold({reinterpret_cast<const char*>(codes.data()), codes.size() * sizeof(char32_t)});
    }
  }
  return false;
}

}  // namespace

int main() {
  // As in the program: big blocks (bitmaps, PDFium's buffers) are mapped one by one and go back
  // to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::string first(MAX_START, '\0');
  const ssize_t got = receive(first.data(), first.size());
  qv::HelperStart start;
  if (got < static_cast<ssize_t>(sizeof start)) return 2;
  std::memcpy(&start, first.data(), sizeof start);
  if (std::memcmp(start.magic, qv::HelperStart{}.magic, sizeof start.magic) != 0 || start.has_password > 1) return 2;
  std::optional<std::string> password;
  if (start.has_password) password = first.substr(sizeof start, static_cast<std::size_t>(got) - sizeof start);
  std::string().swap(first);  // its megabyte goes back for good (an assignment would keep it)

  const std::optional<qv::PdfDocument> document = qv::open_shared_document(password, start.memory_headroom);
  if (!document) return 2;

  for (;;) {
    qv::PageOrder order;
    const ssize_t n = receive(&order, sizeof order);
    if (n == 0) return 0;
    if (n != static_cast<ssize_t>(sizeof order) || static_cast<std::uint8_t>(order.work) > static_cast<std::uint8_t>(qv::PageWork::Codes))
      return 2;
    qv::PageReply reply;
    Result result;
    try {
      reply.done = carry_out(*document, order, result, reply) ? 1 : 0;
    } catch (const std::exception&) {
      return 3;
    }
    if (!send_reply(reply, reply.done ? result.file.get() : -1)) return 1;
    // What the order needed is freed: the heap gives it back while the helper waits.
    ::malloc_trim(0);
  }
}
