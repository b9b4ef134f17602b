// quillvane-page-render: renders pages for the program (see platform/page_render_process.hpp).
// Its standard input is a sequenced-packet socket to the program, descriptor 3 the document's
// bytes. Ends with 0 when the program closes the socket, with 2 when the start message or the
// document cannot be read, with 3 when PDFium gave up on a page (out of memory, say), so the
// program starts a fresh helper for the next page.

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
#include "pdf/pdfium.hpp"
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

bool send_reply(const qv::RenderReply& reply, int pixels) {
  iovec part{const_cast<qv::RenderReply*>(&reply), sizeof reply};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (pixels >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pixels, sizeof pixels);
  }
  ssize_t n = -1;
  while ((n = ::sendmsg(0, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof reply);
}

// The bitmap's memory file, mapped while the page is drawn into it.
struct Bitmap {
  qv::FileDescriptor file;
  void* mapped = MAP_FAILED;
  std::size_t size = 0;
  ~Bitmap() {
    if (mapped != MAP_FAILED) ::munmap(mapped, size);
  }
  std::uint8_t* make(qv::PixelSize s) {
    size = std::size_t{s.width} * s.height * 4;
    file.reset(::memfd_create("quillvane-page", MFD_CLOEXEC));
    if (!file || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) return nullptr;
    mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
  }
};

}  // namespace

int main() {
  std::string first(MAX_START, '\0');
  const ssize_t got = receive(first.data(), first.size());
  qv::RenderStart start;
  if (got < static_cast<ssize_t>(sizeof start)) return 2;
  std::memcpy(&start, first.data(), sizeof start);
  if (std::memcmp(start.magic, qv::RenderStart{}.magic, sizeof start.magic) != 0 || start.has_password > 1) return 2;
  std::optional<std::string> password;
  if (start.has_password) password = first.substr(sizeof start, static_cast<std::size_t>(got) - sizeof start);
  first = {};

  const auto file = qv::map_descriptor(3);
  if (!file || !qv::find_and_load_pdfium()) return 2;
  ::close(3);  // the mapping stays
  const auto document = qv::load_pdf_bytes(file->owner, file->bytes, password);
  if (!document || !qv::limit_address_space(start.memory_headroom)) return 2;

  for (;;) {
    qv::RenderOrder order;
    const ssize_t n = receive(&order, sizeof order);
    if (n == 0) return 0;
    if (n != static_cast<ssize_t>(sizeof order)) return 2;
    qv::RenderReply reply;
    Bitmap bitmap;
    try {
      if (const auto size = qv::render_page_into(*document, order, [&](qv::PixelSize s) { return bitmap.make(s); })) {
        reply = {1, size->width, size->height};
      }
    } catch (const std::exception&) {
      return 3;
    }
    if (!send_reply(reply, reply.rendered ? bitmap.file.get() : -1)) return 1;
  }
}
