// quillvane-text-search: one search helper of the program (see app/page_search.hpp). Reads its
// request from standard input and the document from descriptor 3, searches its share of the
// pages and writes a record for each as it is done. Exits with 2 when the request or the
// document cannot be read, with 1 when the output cannot be written. Its address space is
// limited, so a page that asks for gigabytes fails to read here (it is reported without hits)
// instead of taking the machine's memory.

#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/page_search.hpp"
#include "pdf/document.hpp"
#include "platform/helper_process.hpp"

namespace {

// Requests carry a page list and a query; none comes near this.
constexpr std::size_t MAX_REQUEST = std::size_t{1} << 30;
// What reading one page's text may take beyond the document and PDFium themselves.
constexpr std::uint64_t MEMORY_HEADROOM = std::uint64_t{2} << 30;

bool write_all(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  const auto bytes = qv::read_descriptor(0, MAX_REQUEST);
  const std::optional<qv::SearchRequest> request = bytes ? qv::decode_search_request(*bytes) : std::nullopt;
  if (!request) return 2;
  ::close(0);
  const std::optional<qv::PdfDocument> document = qv::open_shared_document(request->password, MEMORY_HEADROOM);
  if (!document) return 2;

  std::string record;
  for (std::size_t at = request->lane; at < request->order.size(); at += request->lanes) {
    const std::uint64_t page = request->order[at];
    record.clear();
    qv::append_page_record(record, page, qv::search_page(*document, page, request->needle));
    if (!write_all(record)) return 1;
  }
  return 0;
}
