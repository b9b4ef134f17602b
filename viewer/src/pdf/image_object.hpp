#pragma once
// Image page objects made from RGBA pictures.

#include <expected>
#include <string>

#include "pdf/image.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {

// A new image object of `document` holding the picture's pixels (alpha kept), not yet on any
// page; its matrix is the identity. On failure the engine text naming the call that failed.
std::expected<ScopedPageObject, std::string> new_bitmap_image_object(pdfium::FPDF_DOCUMENT document,
                                                                     const RgbaImage& picture);

}  // namespace qv
