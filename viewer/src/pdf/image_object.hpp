#pragma once
// Image page objects made from decoded pictures.

#include <expected>
#include <string>

#include "pdf/image.hpp"
#include "pdf/image_decode.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {

// A new image object of `document` holding the picture's pixels (alpha kept), not yet on any
// page; its matrix is the identity. On failure the engine text naming the call that failed.
std::expected<ScopedPageObject, std::string> new_bitmap_image_object(pdfium::FPDF_DOCUMENT document,
                                                                     const RgbaImage& picture);

// The same from a picture in its stored channels, which is consumed: its buffer becomes the
// pixels PDFium copies from (R and B exchanged in place), so besides that copy nothing of the
// picture's size is made, except for grey with alpha (widened to four channels). Grey stays
// grey in the PDF, and an alpha channel that is opaque everywhere is left out.
std::expected<ScopedPageObject, std::string> new_stored_image_object(pdfium::FPDF_DOCUMENT document,
                                                                     StoredImage picture);

}  // namespace qv
