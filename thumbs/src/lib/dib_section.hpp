// Device-independent bitmaps in memory, freed by the caller with DeleteDibSection.
#pragma once

#include "quillvane_thumbs.h"

namespace qv::thumbs {

// Makes a zero-filled bitmap of the header's size: 32 bits per pixel, BI_RGB, one plane.
// *bits receives the first pixel byte. Null (and null bits) for any other format, a size of 0
// or one too large to allocate.
HBITMAP CreateDIBSection(const BITMAPINFOHEADER& header, void** bits) noexcept;

} // namespace qv::thumbs
