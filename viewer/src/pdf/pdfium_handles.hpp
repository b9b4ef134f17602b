#pragma once
// Owning handles for PDFium objects that are closed with one call. Each closes its object when
// it goes (through the locked binding). A page that was edited needs FPDFPage_GenerateContent
// before its handle goes; that stays the caller's call.

#include <memory>
#include <type_traits>

#include "pdf/pdfium.hpp"

namespace qv {

struct PdfiumPageCloser {
  void operator()(pdfium::FPDF_PAGE page) const { pdfium::FPDF_ClosePage(page); }
};
struct PdfiumTextPageCloser {
  void operator()(pdfium::FPDF_TEXTPAGE text_page) const { pdfium::FPDFText_ClosePage(text_page); }
};
struct PdfiumBitmapDestroyer {
  void operator()(pdfium::FPDF_BITMAP bitmap) const { pdfium::FPDFBitmap_Destroy(bitmap); }
};
// For page objects not (yet) inserted into a page. Once FPDFPage_InsertObject took an object,
// the page owns it: call `release()` on the handle then, never destroy it again.
struct PdfiumPageObjectDestroyer {
  void operator()(pdfium::FPDF_PAGEOBJECT object) const { pdfium::FPDFPageObj_Destroy(object); }
};

using ScopedPage = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_PAGE>, PdfiumPageCloser>;
using ScopedTextPage = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_TEXTPAGE>, PdfiumTextPageCloser>;
using ScopedBitmap = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_BITMAP>, PdfiumBitmapDestroyer>;
using ScopedPageObject = std::unique_ptr<std::remove_pointer_t<pdfium::FPDF_PAGEOBJECT>, PdfiumPageObjectDestroyer>;

// FPDF_LoadPage into a handle; empty when the page does not load.
inline ScopedPage load_page(pdfium::FPDF_DOCUMENT document, int index) {
  return ScopedPage(pdfium::FPDF_LoadPage(document, index));
}

// FPDFText_LoadPage into a handle; empty when the text does not load.
inline ScopedTextPage load_text_page(pdfium::FPDF_PAGE page) {
  return ScopedTextPage(pdfium::FPDFText_LoadPage(page));
}

// Hands the object to the page (FPDFPage_InsertObject). False when the page refused it: PDFium
// then destroys the object itself (a page whose dictionary is not marked /Type /Page), so it
// must not be touched again either way. Set the object up completely before inserting it.
inline bool insert_page_object(pdfium::FPDF_PAGE page, ScopedPageObject object) {
  const int before = pdfium::FPDFPage_CountObjects(page);
  pdfium::FPDFPage_InsertObject(page, object.release());
  return pdfium::FPDFPage_CountObjects(page) == before + 1;
}

}  // namespace qv
