// The PDFium functions the provider uses, bound by name from libpdfium.so in the library's own
// folder, once per process. Every call goes through call(), under one process-wide lock held
// for that call only: PDFium is not thread-safe.
#pragma once

#include <cstddef>
#include <mutex>

namespace qv::thumbs::pdfium {

// Handles are opaque to us.
using Document = struct DocumentTag*;
using Page = struct PageTag*;
using Bitmap = struct BitmapTag*;
using FormHandle = struct FormHandleTag*;

// The form-fill environment's callback table: a version number and then only function
// pointers (and one pointer to a script platform), all left null here. PDFium reads the
// entries of version 1; the table is larger than it reads.
struct FormFillInfo {
  int version = 1;
  void* entries[48] = {};
};

constexpr int kBitmapBgra = 4;
constexpr int kRenderAnnotations = 0x01;
constexpr int kFormTypeNone = 0;

struct Api {
  void (*FPDF_InitLibrary)();
  Document (*FPDF_LoadMemDocument64)(const void* data, size_t size, const char* password);
  unsigned long (*FPDF_GetLastError)();
  void (*FPDF_CloseDocument)(Document document);
  Page (*FPDF_LoadPage)(Document document, int index);
  void (*FPDF_ClosePage)(Page page);
  float (*FPDF_GetPageWidthF)(Page page);
  float (*FPDF_GetPageHeightF)(Page page);
  Bitmap (*FPDFBitmap_CreateEx)(int width, int height, int format, void* first_scan, int stride);
  void (*FPDFBitmap_FillRect)(Bitmap bitmap, int left, int top, int width, int height,
                              unsigned long color);
  void (*FPDFBitmap_Destroy)(Bitmap bitmap);
  void (*FPDF_RenderPageBitmap)(Bitmap bitmap, Page page, int start_x, int start_y, int size_x,
                                int size_y, int rotate, int flags);
  int (*FPDF_GetFormType)(Document document);
  FormHandle (*FPDFDOC_InitFormFillEnvironment)(Document document, FormFillInfo* info);
  void (*FPDFDOC_ExitFormFillEnvironment)(FormHandle form);
  void (*FPDF_FFLDraw)(FormHandle form, Bitmap bitmap, Page page, int start_x, int start_y,
                       int size_x, int size_y, int rotate, int flags);
};

// The process's PDFium: worked out on the first call (later callers wait for it), then final.
// Null when libpdfium.so could not be loaded or bound; a failed load is not retried.
const Api* instance() noexcept;

std::mutex& call_lock() noexcept;

// Calls one PDFium function under the process-wide lock.
template <class R, class... P, class... A>
R call(R (*function)(P...), A... args) {
  std::lock_guard lock(call_lock());
  return function(args...);
}

} // namespace qv::thumbs::pdfium
