#pragma once
// Renders of the active document's pages for the page view and the thumbnails, done away from
// the frame. Each frame hands over the renders it wants, most wanted first (want); what is done
// is taken in a later frame (take_done) and only uploaded then. One object renders one
// document's bytes: a document change makes a new one, and dropping the old one cancels its
// renders at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/document.hpp"
#include "pdf/image.hpp"
#include "platform/helper_process.hpp"

namespace qv {

enum class RenderUse { View, Thumb, Grid };

struct RenderWish {
  RenderUse use = RenderUse::View;
  std::uint64_t page = 0;
  std::int32_t width = 0;
  bool operator==(const RenderWish&) const = default;
};

struct RenderDone {
  RenderWish wish;
  std::optional<RgbaImage> image;  // none: the page did not render at that width
};

class PageRenders {
 public:
  virtual ~PageRenders() = default;
  // Replaces the renders still to do by these; a render under way finishes, and neither it nor
  // one done and not taken yet is done again.
  virtual void want(std::vector<RenderWish> wishes) = 0;
  // The renders finished since the last call.
  virtual std::vector<RenderDone> take_done() = 0;
  // Results come only when the frame looks (take_done) and renders are still wanted: the frame
  // must look again soon. A renderer that wakes the interface itself when a render is done
  // never asks for that.
  virtual bool needs_polling() const = 0;
};

// Renders in this process on the interface thread, two at a time when the frame takes them
// (when no render helper is at hand, and in tests); a page on which PDFium throws fails to
// render. `document` must outlive it.
std::unique_ptr<PageRenders> inline_page_renders(const Document& document);

// Renders in a helper process on a thread of its own, which wakes the interface when a render
// is done (see platform/page_render_process.hpp).
std::unique_ptr<PageRenders> helper_page_renders(std::filesystem::path program, SharedBytes bytes,
                                                 std::optional<std::string> password, SharedDocumentFile document);

}  // namespace qv
