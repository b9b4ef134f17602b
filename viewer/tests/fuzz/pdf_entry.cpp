// A PDF file as the program opens it: through the engine (every PDFium call under the
// process-wide lock), its first page drawn as the thumbnail sidebar draws it, its geometry,
// characters and editable lines read.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/thumbnails.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium.hpp"

namespace qv::fuzz {
namespace {

// About the width of a thumbnail in the sidebar, and a common largest texture side.
constexpr std::int32_t THUMBNAIL_WIDTH = 160;
constexpr std::uint32_t TEXTURE_SIDE = 16384;

void load_pdfium_once() {
  static const bool loaded = [] {
    if (auto loaded = find_and_load_pdfium(); !loaded) {
      std::fprintf(stderr, "PDFium: %s\n", loaded.error().c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace

void pdf_input(Input input) {
  load_pdfium_once();
  const SharedBytes bytes = share_bytes(Bytes(input.begin(), input.end()));
  auto document = load_document(bytes, std::nullopt, std::nullopt);
  if (!document && document.error().password_required())
    document = load_document(bytes, std::string(PDF_PASSWORD), std::nullopt);
  if (!document || document->pages.empty()) return;

  if (const auto geometry = load_page_geometry(document->pdf, 0))
    check(geometry->width >= 1 && geometry->height >= 1, "a page smaller than a point");
  const std::int32_t width = thumbnail_render_width(document->pages[0], THUMBNAIL_WIDTH, TEXTURE_SIDE);
  if (const auto image = render_page_texture(*document, 0, width, true)) {
    check(image->width == static_cast<std::uint32_t>(width), "rendered at another width");
    check(image->pixels.size() == std::uint64_t{image->width} * image->height * 4, "pixel count differs from the size");
  }
  (void)extract_page_text(*document, 0);
  (void)extract_text_lines(*document, 0);
}

}  // namespace qv::fuzz
