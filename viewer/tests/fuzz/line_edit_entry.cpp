// The content stream of a page whose line the user edits: the page is read as PDFium reads it,
// a line of its text taken out where it stands and new text drawn over it, or the edit refused.

#include <optional>
#include <string>

#include "fuzz/fuzz_entries.hpp"
#include "pdf/document.hpp"
#include "pdf/fonts.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium.hpp"
#include "pdf/text_edit.hpp"

namespace qv::fuzz {
namespace {

// A one-page PDF drawn by `content`, with a font, a Type3 font, an image and a graphics state
// for it to use (PDFium finds the objects without a cross-reference table).
Bytes page_with_content(std::string_view content) {
  std::string pdf =
      "%PDF-1.7\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R /T3 6 0 R >> /XObject << /Im1 8 0 R >> "
      "/ExtGState << /GS1 << /ca 0.5 /CA 0.5 >> /GSF << /Font [5 0 R 12] >> >> >> >> endobj\n"
      "4 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n";
  pdf += content;
  pdf +=
      "\nendstream endobj\n"
      "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
      "6 0 obj << /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 -0.001 0 0] "
      "/CharProcs << /A 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /A] >> /FirstChar 65 "
      "/LastChar 65 /Widths [600] >> endobj\n"
      "7 0 obj << /Length 37 >> stream\n600 0 0 0 600 700 d1 0 0 600 700 re f\nendstream endobj\n"
      "8 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Length 1 >> stream\n\x80\nendstream endobj\n"
      "trailer << /Root 1 0 R /Size 9 >>\n%%EOF\n";
  return Bytes(pdf.begin(), pdf.end());
}

}  // namespace

void prepare_line_edit() {
  if (auto loaded = find_and_load_pdfium(); !loaded) check(false, "PDFium does not load");
  (void)arial_font_bytes(false);
  (void)arial_font_bytes(true);
}

void line_edit_input(Input input) {
  static const bool prepared = (prepare_line_edit(), true);
  (void)prepared;
  auto document = load_document(share_bytes(page_with_content(as_text(input))), std::nullopt, std::nullopt);
  if (!document || document->pages.empty()) return;
  const std::vector<TextLine> lines = extract_text_lines(*document, 0);
  if (lines.empty()) return;
  const TextLine& line = lines[input.size() % lines.size()];
  const SharedBytes before = document->bytes;
  const auto edited = apply_text_edit(*document, 0, line.objects, "Edit \u0141");
  if (!edited) {
    check(document->bytes == before, "a refused edit changed the document");
    return;
  }
  std::string text;
  for (const PageChar& c : extract_page_text(*document, 0)) text += c.text;
  check(text.find("Edit") != std::string::npos, "the edited page does not hold the new text");
}

}  // namespace qv::fuzz
