// Writing a thumbnail bitmap as a PNG file.
#pragma once

#include "quillvane_thumbs.h"

#include <expected>
#include <string>

namespace qv::thumbnailer {

// Writes the 32-bit bitmap as an 8-bit RGB PNG, or grey when every pixel is grey. The file is
// written beside the target and renamed over it, so a failed write leaves the target as it
// was. The error is a text.
std::expected<void, std::string> write_png(const QV_DIB_SECTION& bitmap, const std::string& path);

} // namespace qv::thumbnailer
