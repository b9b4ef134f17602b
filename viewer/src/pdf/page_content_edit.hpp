#pragma once
// Changing a page's content where it stands, token by token. PDFium's own content writer
// (FPDFPage_GenerateContent) rewrites a changed content stream from its object model and loses
// what that model does not keep: the kerning of TJ arrays (the word spaces of TeX output), a
// `cm` or other state one stream leaves for the next, the exact numbers. Here the page's
// content streams are read as the one stream they make together, the listed objects' operators
// are taken out, everything else is kept as written, and new content is drawn over it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <memory>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/pdfium_api.hpp"

namespace qv {

// What PDFium reports of one top-level object of a page.
struct ContentObject {
  int type = 0;  // FPDF_PAGEOBJ_*
  // Its matrix; for a text object the text matrix in page space, its origin where the text starts.
  std::optional<pdfium::FS_MATRIX> matrix;
};

// How a font turns its glyphs against the text matrix: the linear part of a Type3 font's
// /FontMatrix scaled to a determinant of ±1 (x' = a·x + c·y, y' = b·x + d·y).
struct GlyphAxes {
  double a = 1, b = 0, c = 0, d = 1;
};

// One page's content read token by token, as PDFium reads it, with some text objects taken
// out; then written back with new content drawn over it.
class PageContentEdit {
 public:
  // Reads page `page` of the bytes (opened with `password`) and takes out the text objects
  // `remove` (indices into the page's object list). `objects` is what PDFium reports of every
  // top-level object of the page, in its order: the content is changed only when reading it
  // yields objects of exactly these types, so that an index names the same object here as in
  // PDFium. Text shown after removed text without being placed anew keeps its place (moved on
  // by the distance PDFium reports between the two). Refused (content_edit_refused_text) when
  // the objects differ, or when taking an object out would change other content: a text object
  // that clips, content that ends inside an unfinished operand, a content stream whose data is
  // damaged. qpdf's failures give the library's text.
  static std::expected<PageContentEdit, std::string> take_out(std::span<const std::uint8_t> bytes,
                                                              const std::optional<std::string>& password,
                                                              std::uint64_t page, const std::vector<ContentObject>& objects,
                                                              const std::vector<std::size_t>& remove);

  PageContentEdit(PageContentEdit&&) noexcept;
  PageContentEdit& operator=(PageContentEdit&&) noexcept;
  ~PageContentEdit();

  // The glyph axes of the font the first removed text object is shown in, when that is a Type3
  // font whose glyphs do not stand upright in text space (a flipped /FontMatrix, as bitmap fonts
  // have); none otherwise.
  std::optional<GlyphAxes> first_removed_glyph_axes() const;

  // The bytes with the edit made (their encryption kept): the page's content becomes its old
  // content without the removed objects, isolated as draw_over_pages does so that nothing it
  // leaves in effect reaches what follows, then the content of the overlay's page (a one-page PDF) with its resources,
  // under names the page does not use yet; resources the page no longer uses are dropped from
  // it. qpdf's failures give the library's text. Call once.
  std::expected<Bytes, std::string> write(const std::optional<Bytes>& overlay);

 private:
  struct State;
  explicit PageContentEdit(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The bytes (opened with `password`, whose protection the result keeps) with page k of
// `overlay` (a PDF of one page for each listed page) drawn over page pages[k], with its
// resources under names the page does not use yet. What is drawn over a page starts from the
// page's first graphics state, whatever its content leaves in effect: that content is written
// out inside q … Q, with the text object, the marked-content sequences and every q it leaves
// open closed, a Q without its q left out (PDFium ignores it) and operands left at its end
// without an operator dropped (they draw nothing), as is an inline image without its end (its
// data would run on into what is drawn over it): otherwise it draws as before. Other pages are
// not changed. "The page is not in the file." when qpdf finds fewer pages; qpdf's failures give
// the library's text.
std::expected<Bytes, std::string> draw_over_pages(std::span<const std::uint8_t> bytes,
                                                  const std::optional<std::string>& password,
                                                  const std::vector<std::uint64_t>& pages,
                                                  std::span<const std::uint8_t> overlay);

// "This line cannot be changed without changing other content of the page; the page was left
// as it is."
std::string content_edit_refused_text();

}  // namespace qv
