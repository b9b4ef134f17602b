#pragma once
// Pages rendered and read in a helper process (quillvane-page-render) instead of in this one:
// PDFium can draw a page for good or ask for gigabytes on a file of a few hundred bytes, while
// drawing it or while reading its text, and neither may take the window with it. The helper
// gets the document's bytes as a sealed memory file and does one order at a time; each bitmap
// or page text comes back as a memory file of its own. It runs with an address-space limit
// (what it uses once the document is open, plus a headroom) and each order with a time limit:
// a helper that is over its time, crashes or runs out of memory is killed, the order fails, and
// the next order starts a new helper.
//
// The messages (on a sequenced-packet socket that is the helper's standard input):
//   program -> helper, first: HelperStart, then the password's bytes when it has one;
//   program -> helper, then: one PageOrder per order;
//   helper -> program: one PageReply per order, with the memory file of the result when done.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/image.hpp"
#include "pdf/page_render.hpp"
#include "pdf/page_text.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/helper_process.hpp"

namespace qv {

struct RenderLimits {
  std::uint64_t memory_headroom = std::uint64_t{2} << 30;
  std::chrono::milliseconds time{10'000};
};

// The page view, the thumbnails and page text; printing and export, whose pages can be far larger.
inline constexpr RenderLimits VIEW_RENDER_LIMITS{std::uint64_t{2} << 30, std::chrono::milliseconds(10'000)};
inline constexpr RenderLimits JOB_RENDER_LIMITS{std::uint64_t{3} << 30, std::chrono::milliseconds(120'000)};
// A page helper with nothing to do for this long rests (see rest()).
inline constexpr std::chrono::seconds HELPER_IDLE_TIME{10};

struct HelperStart {
  char magic[4] = {'Q', 'V', 'R', '2'};
  std::uint64_t memory_headroom = 0;
  std::uint8_t has_password = 0;
};

enum class PageWork : std::uint8_t {
  Render,  // the bitmap of `render`: RGBA rows, width × height × 4 bytes
  Chars,   // the characters of page `render.page` (encode_page_chars)
  Lines,   // its editable lines (encode_text_lines)
  Codes,   // its character codes (char32_t each)
};
struct PageOrder {
  PageWork work = PageWork::Render;
  RenderOrder render;
};
struct PageReply {
  std::uint8_t done = 0;     // 0: the page cannot be rendered or read (PDFium said so)
  std::uint32_t width = 0;   // of a bitmap
  std::uint32_t height = 0;
};

// The page texts as they travel. Decoding takes what a helper sent, which may be anything:
// none when the bytes are not exactly one whole list.
std::string encode_page_chars(const std::vector<PageChar>& chars);
std::optional<std::vector<PageChar>> decode_page_chars(std::string_view bytes);
std::string encode_text_lines(const std::vector<TextLine>& lines);
std::optional<std::vector<TextLine>> decode_text_lines(std::string_view bytes);

// The helper program beside this program's own file, as it is built and installed; empty when
// there is none.
std::filesystem::path page_render_program();

class PageRenderProcess {
 public:
  enum class Failure {
    NotRendered,  // the page cannot be rendered or read (PDFium said so)
    Stopped,      // the helper went over a limit, crashed or was cancelled
    Unavailable,  // no helper could be started
  };

  // Starts nothing yet; the first order starts the helper, which gets `document` (a sealed
  // copy of `bytes` other helpers may share), or a copy made then when none is given.
  PageRenderProcess(std::filesystem::path program, SharedBytes bytes, std::optional<std::string> password,
                    RenderLimits limits, SharedDocumentFile document = nullptr);
  ~PageRenderProcess();
  PageRenderProcess(const PageRenderProcess&) = delete;
  PageRenderProcess& operator=(const PageRenderProcess&) = delete;

  // Each does one order, waiting at most the time limit. One thread at a time.
  std::expected<RgbaImage, Failure> render(const RenderOrder& order);
  std::expected<std::vector<PageChar>, Failure> chars(std::uint64_t page);
  std::expected<std::vector<TextLine>, Failure> lines(std::uint64_t page);
  std::expected<std::vector<char32_t>, Failure> codes(std::uint64_t page);

  // Any thread: kills the helper at once; an order under way fails with Stopped, and so does
  // every later one.
  void cancel();

  // The ordering thread, between orders: ends the helper, whose memory goes with it; the next
  // order starts a new one.
  void rest() { stop(); }

 private:
  struct Answer {
    PageReply reply;
    FileDescriptor result;
  };
  std::expected<Answer, Failure> ask(const PageOrder& order);
  // The text a helper sent for `page`, decoded by `decode`.
  template <class List, class Decode>
  std::expected<List, Failure> read_text(PageWork work, std::uint64_t page, Decode decode);
  bool start();
  void stop();

  const std::filesystem::path program_;
  const SharedBytes bytes_;
  const std::optional<std::string> password_;
  const RenderLimits limits_;
  SharedDocumentFile document_;  // the sealed memory file, made once
  FileDescriptor socket_;
  std::mutex mutex_;  // guards helper_ and cancelled_ against cancel()
  std::optional<HelperProcess> helper_;
  bool cancelled_ = false;
};

// The renders of a print or export job: in a helper process (JOB_RENDER_LIMITS) when the
// program's render helper is at hand, else in this thread on the job's own document.
class JobPageRenderer {
 public:
  JobPageRenderer(SharedBytes bytes, std::optional<std::string> password);
  // The page at `dpi`, as render_page_dpi gives it; none when it does not render.
  std::optional<PageBitmap> render_dpi(const PdfDocument& document, std::uint64_t page, float dpi);

 private:
  std::optional<PageRenderProcess> process_;
};

}  // namespace qv
