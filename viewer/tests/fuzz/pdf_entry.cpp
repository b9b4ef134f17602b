// A PDF file as the program opens it: through the engine (every PDFium call under the
// process-wide lock), its page sizes read here, its first page drawn as the thumbnail sidebar
// draws it and its characters and editable lines read in the page helper, as the program does,
// so a page that never finishes drawing or asks for gigabytes stops only the helper, within its
// limits (an address space and a time), and never this process. A page the helper read within
// them is read here as well, and both reads must agree.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/thumbnails.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium.hpp"
#include "platform/page_render_process.hpp"

namespace qv::fuzz {
namespace {

// About the width of a thumbnail in the sidebar, and a common largest texture side.
constexpr std::int32_t THUMBNAIL_WIDTH = 160;
constexpr std::uint32_t TEXTURE_SIDE = 16384;
// A page helper's limits here: a hostile input costs this much of the fuzzing time at the most,
// and a page read within them is safe to read in this process.
constexpr RenderLimits HELPER_LIMITS{std::uint64_t{256} << 20, std::chrono::milliseconds(1000)};

// Two processes' reads of one page need not agree to the letter: PDFium's stand-in for a font
// without a name depends on what that process has loaded before, so its widths differ by several
// per cent, and with them every box after the first, where PDFium puts a generated space and
// where a line breaks. What must agree: every character that is not white space, in order, and
// the page objects the lines hold, in order, with the same letters. (That the boxes come across
// unchanged is shown on pages with named fonts by the helper's own tests.)
bool white(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
std::vector<const PageChar*> printed(const std::vector<PageChar>& chars) {
  std::vector<const PageChar*> kept;
  for (const PageChar& c : chars)
    if (!white(c.text)) kept.push_back(&c);
  return kept;
}
struct LinesRead {
  std::vector<std::size_t> objects;
  std::string letters;
  bool operator==(const LinesRead&) const = default;
};
LinesRead lines_read(const std::vector<TextLine>& lines) {
  LinesRead read;
  for (const TextLine& line : lines) {
    read.objects.insert(read.objects.end(), line.objects.begin(), line.objects.end());
    for (char c : line.text)
      if (!white(std::string_view(&c, 1))) read.letters += c;
  }
  return read;
}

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

  for (const PageInfo& page : document->pages)
    check(page.width >= 1 && page.height >= 1 && std::isfinite(page.width) && std::isfinite(page.height),
          "a page smaller than a point");
  PageRenderProcess helper(QV_PAGE_RENDER_PROGRAM, bytes, document->password, HELPER_LIMITS);
  const std::int32_t width = thumbnail_render_width(document->pages[0], THUMBNAIL_WIDTH, TEXTURE_SIDE);
  const auto image = helper.render(RenderOrder{0, width, 0, false});
  if (image) {
    check(image->width == static_cast<std::uint32_t>(width), "rendered at another width");
    check(image->pixels.size() == std::uint64_t{image->width} * image->height * 4, "pixel count differs from the size");
  }
  check(image || image.error() != PageRenderProcess::Failure::Unavailable, "the page helper did not start");
  // The program does not ask again about a page that stopped a helper.
  if (!image && image.error() == PageRenderProcess::Failure::Stopped) return;

  const auto chars = helper.chars(0);
  if (chars) {
    const std::vector<PageChar> here_all = extract_page_text(document->pdf, 0);
    const std::vector<const PageChar*> here = printed(here_all), there = printed(*chars);
    check(here.size() == there.size(), "the helper read another number of characters");
    for (std::size_t i = 0; i < here.size() && i < there.size(); ++i)
      check(here[i]->text == there[i]->text, "the helper read another character");
  }
  if (!chars && chars.error() == PageRenderProcess::Failure::Stopped) return;
  if (const auto lines = helper.lines(0))
    check(lines_read(extract_text_lines(document->pdf, 0)) == lines_read(*lines), "the helper read other lines");
}

}  // namespace qv::fuzz
