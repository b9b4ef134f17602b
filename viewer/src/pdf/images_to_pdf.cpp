#include "pdf/images_to_pdf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "pdf/document.hpp"
#include "pdf/image_decode.hpp"
#include "pdf/image_object.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using namespace pdfium;

bool is_image_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  for (const char* known : {"jpg", "jpeg", "png", "bmp", "gif", "webp", "tif", "tiff"})
    if (extension == known) return true;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) return false;
  return detect_image_format(bytes).has_value();
}

ImagePlacement place_image(double w, double h, int orientation) {
  ImagePlacement p;
  const bool landscape = w > h;
  p.page_width = landscape ? A4_LONG_SIDE : A4_SHORT_SIDE;
  p.page_height = landscape ? A4_SHORT_SIDE : A4_LONG_SIDE;
  const double by_width = p.page_width / w, by_height = p.page_height / h;
  const double s = std::isnan(by_height) ? by_width : std::min(by_width, by_height);
  const double dw = s * w, dh = s * h;
  const double x0 = (p.page_width - dw) / 2, y0 = (p.page_height - dh) / 2;
  switch (orientation) {
    case 2: p.a = -dw; p.d = dh; p.e = x0 + dw; p.f = y0; break;
    case 3: p.a = -dw; p.d = -dh; p.e = x0 + dw; p.f = y0 + dh; break;
    case 4: p.a = dw; p.d = -dh; p.e = x0; p.f = y0 + dh; break;
    case 5: p.b = -dh; p.c = -dw; p.e = x0 + dw; p.f = y0 + dh; break;
    case 6: p.b = -dh; p.c = dw; p.e = x0; p.f = y0 + dh; break;
    case 7: p.b = dh; p.c = dw; p.e = x0; p.f = y0; break;
    case 8: p.b = dh; p.c = -dw; p.e = x0 + dw; p.f = y0; break;
    default: p.a = dw; p.d = dh; p.e = x0; p.f = y0; break;
  }
  return p;
}

namespace {

// PDFium reads the JPEG through this while the call runs; "Inline" copies it into the PDF.
int read_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
  const auto* bytes = static_cast<const Bytes*>(param);
  if (position > bytes->size() || size > bytes->size() - position) return 0;
  std::memcpy(buffer, bytes->data() + position, size);
  return 1;
}

struct ImageObject {
  ScopedPageObject object;
  double shown_width = 0, shown_height = 0;
  int orientation = ORIENTATION_NONE;  // still to apply through the matrix
};

// A JPEG's compressed bytes, unchanged, in an image object; the orientation goes into the matrix.
std::expected<ImageObject, std::string> jpeg_object(FPDF_DOCUMENT document, const Bytes& bytes, const ImageInfo& info) {
  ImageObject result;
  result.object.reset(FPDFPageObj_NewImageObj(document));
  if (!result.object) return std::unexpected(engine_call_failed("FPDFPageObj_NewImageObj"));
  FPDF_FILEACCESS access{static_cast<unsigned long>(bytes.size()), &read_block, const_cast<Bytes*>(&bytes)};
  if (!FPDFImageObj_LoadJpegFileInline(nullptr, 0, result.object.get(), &access))
    return std::unexpected(engine_call_failed("FPDFImageObj_LoadJpegFileInline"));
  const bool swap = orientation_swaps_sides(info.orientation);
  result.shown_width = swap ? info.height : info.width;
  result.shown_height = swap ? info.width : info.height;
  result.orientation = info.orientation;
  return result;
}

// Any other format: decoded in its own channels, turned in its pixels, embedded as a bitmap.
std::expected<ImageObject, std::string> pixel_object(FPDF_DOCUMENT document, const Bytes& bytes) {
  auto image = decode_image_stored(bytes);
  if (!image) return std::unexpected(std::move(image.error()));
  ImageObject result;
  result.shown_width = image->width;
  result.shown_height = image->height;
  auto object = new_stored_image_object(document, std::move(*image));
  if (!object) return std::unexpected(std::move(object.error()));
  result.object = std::move(*object);
  return result;
}

// What a picture's page keeps in the document until it is saved (the JPEG file, or PDFium's
// copy of the pixels: grey, or R, G, B, with a mask beside them for alpha), and what making it
// takes at most on top of that: decoding, then the decoded picture beside PDFium's copy and
// the transient second copy PDFium makes of it.
struct PageMemory {
  std::uint64_t kept = 0;
  std::uint64_t making = 0;
};

PageMemory page_memory(const ImageInfo& info, std::size_t file_size) {
  if (info.format == ImageFormat::Jpeg) return {file_size, file_size};
  const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
  const std::uint64_t decoded = pixels * info.channels, widened = info.channels == 2 ? decoded + pixels * 4 : decoded;
  const bool alpha = info.channels == 2 || info.channels == 4;
  const std::uint64_t copy = pixels * (info.channels == 1 ? 1 : 3) + (alpha ? pixels : 0);
  return {copy, std::max(decode_memory_need(info, info.channels), widened + 2 * copy)};
}

// Appends one page holding the image. Once inserted, the page owns the object. `kept` counts
// what the pages made so far hold.
std::expected<void, std::string> add_image_page(FPDF_DOCUMENT document, const Bytes& bytes, std::uint64_t& kept,
                                                std::uint64_t memory_budget) {
  auto info = read_image_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  const PageMemory memory = page_memory(*info, bytes.size());
  // Saving, at the end, holds every page's pixels and the file made of them.
  const std::uint64_t needed = std::max(kept + memory.making, 2 * (kept + memory.kept));
  if (needed > memory_budget) return std::unexpected(not_enough_memory_text(needed, memory_budget));
  kept += memory.kept;
  auto image = info->format == ImageFormat::Jpeg ? jpeg_object(document, bytes, *info) : pixel_object(document, bytes);
  if (!image) return std::unexpected(std::move(image.error()));

  const ImagePlacement place = place_image(image->shown_width, image->shown_height, image->orientation);
  ScopedPage page(FPDFPage_New(document, FPDF_GetPageCount(document), place.page_width, place.page_height));
  if (!page) return std::unexpected(engine_call_failed("FPDFPage_New"));
  // A new image object carries the identity matrix, so this becomes its matrix.
  FPDFPageObj_Transform(image->object.get(), place.a, place.b, place.c, place.d, place.e, place.f);
  if (!insert_page_object(page.get(), std::move(image->object)))
    return std::unexpected(engine_call_failed("FPDFPage_InsertObject"));
  if (!FPDFPage_GenerateContent(page.get())) return std::unexpected(engine_call_failed("FPDFPage_GenerateContent"));
  return {};
}

}  // namespace

std::expected<Bytes, std::string> images_to_pdf(const std::vector<ImageFile>& images, std::uint64_t memory_budget) {
  PdfDocument document = PdfDocument::adopt(FPDF_CreateNewDocument());
  if (!document) return std::unexpected(engine_call_failed("FPDF_CreateNewDocument"));
  std::uint64_t kept = 0;
  for (const ImageFile& image : images) {
    auto added = add_image_page(document.get(), image.bytes, kept, memory_budget);
    if (!added) return std::unexpected(fmt::format("{}: {}", image.name, added.error()));
  }
  if (FPDF_GetPageCount(document.get()) == 0)
    return std::unexpected(std::string(tr("No images selected.", "Keine Bilder ausgewählt.")));
  return save_pdf_bytes(document.get());
}

}  // namespace qv
