#pragma once
// Pages rendered in a helper process (quillvane-page-render) instead of in this one: PDFium can
// draw a page for good or ask for gigabytes on a file of a few hundred bytes, and neither may
// take the window with it. The helper gets the document's bytes as a sealed memory file and
// renders one order at a time; each bitmap comes back as a memory file of its own. It runs
// with an address-space limit (what it uses once the document is open, plus a headroom) and
// each render with a time limit: a helper that is over its time, crashes or runs out of memory
// is killed, the render fails, and the next render starts a new helper.
//
// The messages (on a sequenced-packet socket that is the helper's standard input):
//   program -> helper, first: RenderStart, then the password's bytes when it has one;
//   program -> helper, then: one RenderOrder per render;
//   helper -> program: one RenderReply per order, with the bitmap's descriptor when rendered.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "pdf/bytes.hpp"
#include "pdf/image.hpp"
#include "pdf/page_render.hpp"
#include "platform/file_descriptor.hpp"

namespace qv {

struct RenderLimits {
  std::uint64_t memory_headroom = std::uint64_t{2} << 30;
  std::chrono::milliseconds time{10'000};
};

// The page view and the thumbnails; printing and export, whose pages can be far larger.
inline constexpr RenderLimits VIEW_RENDER_LIMITS{std::uint64_t{2} << 30, std::chrono::milliseconds(10'000)};
inline constexpr RenderLimits JOB_RENDER_LIMITS{std::uint64_t{3} << 30, std::chrono::milliseconds(120'000)};

struct RenderStart {
  char magic[4] = {'Q', 'V', 'R', '1'};
  std::uint64_t memory_headroom = 0;
  std::uint8_t has_password = 0;
};
struct RenderReply {
  std::uint8_t rendered = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The helper program beside this program's own file, as it is built and installed; empty when
// there is none.
std::filesystem::path page_render_program();

class PageRenderProcess {
 public:
  enum class Failure {
    NotRendered,  // the page cannot be rendered (PDFium said so)
    Stopped,      // the helper went over a limit, crashed or was cancelled
    Unavailable,  // no helper could be started
  };

  // Starts nothing yet; the first render starts the helper.
  PageRenderProcess(std::filesystem::path program, SharedBytes bytes, std::optional<std::string> password,
                    RenderLimits limits);
  ~PageRenderProcess();
  PageRenderProcess(const PageRenderProcess&) = delete;
  PageRenderProcess& operator=(const PageRenderProcess&) = delete;

  // Renders one order, waiting at most the time limit. One thread at a time.
  std::expected<RgbaImage, Failure> render(const RenderOrder& order);

  // Any thread: kills the helper at once; a render under way fails with Stopped, and so does
  // every later one.
  void cancel();

 private:
  bool start();
  void stop();

  const std::filesystem::path program_;
  const SharedBytes bytes_;
  const std::optional<std::string> password_;
  const RenderLimits limits_;
  std::optional<FileDescriptor> document_;  // the sealed memory file, made once
  FileDescriptor socket_;
  std::mutex mutex_;  // guards pid_ and cancelled_ against cancel()
  pid_t pid_ = -1;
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
