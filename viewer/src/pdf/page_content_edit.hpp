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
#include <vector>

#include "pdf/bytes.hpp"

namespace qv {

// What edit_page_content does to one page.
struct PageContentEdit {
  std::uint64_t page = 0;
  // PDFium's type (FPDF_PAGEOBJ_*) of every top-level object of the page, in its order. The
  // content is changed only when reading it yields exactly these objects, so that an index
  // names the same object here as in PDFium.
  std::vector<int> object_types;
  // The text objects to take out, as indices into that list.
  std::vector<std::size_t> remove;
  // A one-page PDF whose page content is drawn over the page, with the resources it uses.
  std::optional<Bytes> overlay;
};

// The bytes (opened with `password`; the result keeps their encryption) with the edit made:
// the page's content becomes its old content without the removed objects, inside q … Q so that
// nothing it leaves in effect reaches what follows, then the overlay's content with its
// resources (under names the page does not use yet); resources the page no longer uses are
// dropped from it. Refused (content_edit_refused_text) when the content does not yield the
// expected objects, or when taking an object out would change other content: a text object
// placed after it without a new position, a text object that clips, content that ends inside
// an unfinished operand. qpdf's failures give the library's text.
std::expected<Bytes, std::string> edit_page_content(std::span<const std::uint8_t> bytes,
                                                    const std::optional<std::string>& password,
                                                    const PageContentEdit& edit);

// "This line cannot be changed without changing other content of the page; the page was left
// as it is."
std::string content_edit_refused_text();

}  // namespace qv
