#include "thumbnail_render.hpp"

#include "dib_section.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qv::thumbs {
namespace {

float page_side(float points) noexcept {
  return std::isfinite(points) && points > 1.0f ? points : 1.0f;
}

// Saturating, NaN to 0, then at least 1.
int32_t pixel_count(float value) noexcept {
  int32_t pixels = 0;
  if (std::isnan(value)) {
    pixels = 0;
  } else if (value >= 2147483647.0f) {
    pixels = std::numeric_limits<int32_t>::max();
  } else if (value <= -2147483648.0f) {
    pixels = std::numeric_limits<int32_t>::min();
  } else {
    pixels = static_cast<int32_t>(value);
  }
  return std::max(pixels, int32_t{1});
}

// A PDFium handle closed (under the call lock) when it goes out of scope.
template <class Handle>
class Owned {
public:
  using Close = void (*)(Handle);
  Owned(Handle handle, Close close) noexcept : handle_(handle), close_(close) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (handle_) pdfium::call(close_, handle_);
  }
  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
  Handle handle_;
  Close close_;
};

struct SectionDeleter {
  void operator()(QV_DIB_SECTION* section) const noexcept { DeleteDibSection(section); }
};

} // namespace

uint32_t clamp_thumbnail_edge(uint32_t cx) noexcept {
  return std::clamp(cx, MIN_THUMBNAIL_SIZE, MAX_THUMBNAIL_SIZE);
}

ThumbnailSize thumbnail_size(float page_width, float page_height, uint32_t edge) noexcept {
  const float w = page_side(page_width);
  const float h = page_side(page_height);
  const float scale = static_cast<float>(edge) / std::max(w, h);
  return {pixel_count(std::round(w * scale)), pixel_count(std::round(h * scale))};
}

HRESULT render_first_page(const pdfium::Api& api, std::span<const uint8_t> pdf, uint32_t edge,
                          HBITMAP& out) {
  using namespace pdfium;
  if (pdf.empty()) return E_FAIL;
  // Declared in closing order backwards: the page closes before the form environment exits,
  // and that before the document closes; the form-fill table outlives the environment.
  const Owned<Document> document(call(api.FPDF_LoadMemDocument64, static_cast<const void*>(pdf.data()),
                                      pdf.size(), static_cast<const char*>(nullptr)),
                                 api.FPDF_CloseDocument);
  if (!document) {
    call(api.FPDF_GetLastError); // damaged or protected: either way no thumbnail
    return E_FAIL;
  }
  FormFillInfo form_info;
  const bool has_form = call(api.FPDF_GetFormType, document.get()) != kFormTypeNone;
  const Owned<FormHandle> form(
      has_form ? call(api.FPDFDOC_InitFormFillEnvironment, document.get(), &form_info) : nullptr,
      api.FPDFDOC_ExitFormFillEnvironment);
  const Owned<Page> page(call(api.FPDF_LoadPage, document.get(), 0), api.FPDF_ClosePage);
  if (!page) return E_FAIL;

  const ThumbnailSize size = thumbnail_size(call(api.FPDF_GetPageWidthF, page.get()),
                                            call(api.FPDF_GetPageHeightF, page.get()), edge);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = size.width;
  header.biHeight = -size.height; // top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  std::unique_ptr<QV_DIB_SECTION, SectionDeleter> section(CreateDIBSection(header, &bits));
  if (!section || !bits) return E_FAIL;

  // PDFium draws straight into the section's pixels: its BGRA bitmap has the section's byte
  // order (B, G, R, A) and rows of width * 4 bytes, and stays opaque on the white fill.
  const Owned<Bitmap> bitmap(call(api.FPDFBitmap_CreateEx, size.width, size.height, kBitmapBgra, bits,
                                  size.width * 4),
                             api.FPDFBitmap_Destroy);
  if (!bitmap) return E_FAIL;
  const int flags = kRenderAnnotations;
  call(api.FPDFBitmap_FillRect, bitmap.get(), 0, 0, size.width, size.height, 0xFFFFFFFFul);
  call(api.FPDF_RenderPageBitmap, bitmap.get(), page.get(), 0, 0, size.width, size.height, 0, flags);
  if (form) {
    call(api.FPDF_FFLDraw, form.get(), bitmap.get(), page.get(), 0, 0, size.width, size.height, 0,
         flags);
  }
  out = section.release();
  return S_OK;
}

} // namespace qv::thumbs
