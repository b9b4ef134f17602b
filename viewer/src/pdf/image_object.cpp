/*
 * Builds PDFium image objects from decoded pictures, in two ways. One copies RGBA rows into a
 * bitmap that PDFium allocates; the other keeps the picture's channel count where PDFium has a
 * matching format and lends PDFium its own buffer. Both create the object, prepare a bitmap in
 * PDFium's channel order and then set it on the object. Scoped owners release everything on an
 * early return, and on success the caller owns an object that is not yet on a page.
 */
#include "pdf/image_object.hpp"

#include "pdf/document.hpp"

namespace qv {

using namespace pdfium;

std::expected<ScopedPageObject, std::string> new_bitmap_image_object(FPDF_DOCUMENT document,
                                                                     const RgbaImage& picture) {
  ScopedPageObject object(FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(engine_call_failed("FPDFPageObj_NewImageObj"));
  // A null buffer with stride 0 makes PDFium allocate the pixels itself.
  ScopedBitmap bitmap(FPDFBitmap_CreateEx(static_cast<int>(picture.width), static_cast<int>(picture.height),
                                          FPDFBitmap_BGRA, nullptr, 0));
  auto* buffer = bitmap ? static_cast<std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get())) : nullptr;
  const int stride = bitmap ? FPDFBitmap_GetStride(bitmap.get()) : 0;
  // Rows may be padded, so the stride can exceed width × 4 but must not be less. Together with the
  // pixel count this keeps the copy below inside both buffers.
  if (!buffer || stride < static_cast<int>(picture.width) * 4 ||
      picture.pixels.size() < std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(engine_call_failed("FPDFBitmap_CreateEx"));
  // PDFium's bitmaps hold B, G, R, A.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* from = picture.pixels.data() + std::size_t{y} * picture.width * 4;
    std::uint8_t* to = buffer + std::size_t{y} * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < picture.width; ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[3];
    }
  }
  // The object is on no page yet, so there are no loaded pages to pass.
  if (!FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
    return std::unexpected(engine_call_failed("FPDFImageObj_SetBitmap"));
  return object;
}

namespace {

// Grey and alpha as B, G, R, A, in a buffer of its own.
std::vector<std::uint8_t> widened_grey_alpha(const StoredImage& picture) {
  std::vector<std::uint8_t> out(picture.pixels.size() * 2);
  for (std::size_t i = 0, o = 0; i < picture.pixels.size(); i += 2, o += 4) {
    // Grey 100 with alpha 50 becomes 100, 100, 100, 50: two bytes turn into four, hence the
    // doubled size.
    out[o] = out[o + 1] = out[o + 2] = picture.pixels[i];
    out[o + 3] = picture.pixels[i + 1];
  }
  return out;
}

// Looks at every fourth byte from 3 on, so it needs 4-channel pixels.
bool opaque(const std::vector<std::uint8_t>& bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 255) return false;
  return true;
}

}  // namespace

std::expected<ScopedPageObject, std::string> new_stored_image_object(FPDF_DOCUMENT document, StoredImage picture) {
  const std::size_t count = std::size_t{picture.width} * picture.height;
  // The size must match exactly, because PDFium later reads the buffer by width, height and stride
  // alone.
  if (picture.width == 0 || picture.height == 0 || picture.channels < 1 || picture.channels > 4 ||
      picture.pixels.size() != count * picture.channels)
    return std::unexpected(engine_call_failed("FPDFBitmap_CreateEx"));
  ScopedPageObject object(FPDFPageObj_NewImageObj(document));
  if (!object) return std::unexpected(engine_call_failed("FPDFPageObj_NewImageObj"));

  std::vector<std::uint8_t> pixels = picture.channels == 2 ? widened_grey_alpha(picture) : std::move(picture.pixels);
  // Frees the grey and alpha bytes before PDFium makes its copy; after a move there is nothing
  // left to free.
  std::vector<std::uint8_t>().swap(picture.pixels);
  const std::uint32_t channels = picture.channels == 2 ? 4 : picture.channels;
  if (channels >= 3)  // PDFium's bitmaps hold B, G, R (, A)
    for (std::size_t i = 0; i < pixels.size(); i += channels) std::swap(pixels[i], pixels[i + 2]);
  // PDFium has no grey-with-alpha bitmap, so that case was widened to 4 channels. A fully opaque
  // picture is passed as BGRx, without an alpha channel.
  const int format = channels == 1   ? FPDFBitmap_Gray
                     : channels == 3 ? FPDFBitmap_BGR
                     : opaque(pixels) ? FPDFBitmap_BGRx
                                      : FPDFBitmap_BGRA;
  // PDFium copies from this buffer; it goes when the call returns.
  ScopedBitmap bitmap(FPDFBitmap_CreateEx(static_cast<int>(picture.width), static_cast<int>(picture.height), format,
                                          pixels.data(), static_cast<int>(picture.width * channels)));
  if (!bitmap) return std::unexpected(engine_call_failed("FPDFBitmap_CreateEx"));
  if (!FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
    return std::unexpected(engine_call_failed("FPDFImageObj_SetBitmap"));
  return object;
}

}  // namespace qv
