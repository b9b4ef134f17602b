#pragma once
// PNG and JPEG files from RGBA pictures, in memory. Safe to call from several threads at once.

#include <expected>
#include <string>

#include "pdf/bytes.hpp"
#include "pdf/image.hpp"

namespace qv {

inline constexpr int EXPORT_JPEG_QUALITY = 92;

// 8-bit RGBA exactly as given, zlib's fastest level, adaptive row filtering (each row gets
// the filter that suits it), no colour profile, no metadata. The error is libpng's message.
std::expected<Bytes, std::string> encode_png(const RgbaImage& image);

// 8-bit RGB with the alpha byte dropped (not blended), baseline JPEG at `quality` (the
// standard's example tables scaled as libjpeg does: 200 − 2 × quality per cent for quality
// 50 and above). The error is libjpeg's message.
std::expected<Bytes, std::string> encode_jpeg(const RgbaImage& image, int quality = EXPORT_JPEG_QUALITY);

}  // namespace qv
