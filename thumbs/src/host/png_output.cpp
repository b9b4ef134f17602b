#include "png_output.hpp"

#include "host_language.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::thumbnailer {

std::expected<void, std::string> write_png(const QV_DIB_SECTION& bitmap, const std::string& path) {
  const BITMAPINFOHEADER& header = bitmap.header;
  if (header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0 || !bitmap.bits) {
    return std::unexpected(tr("the bitmap has an unexpected format",
                              "die Bitmap hat ein unerwartetes Format"));
  }
  const size_t width = static_cast<size_t>(header.biWidth);
  const bool top_down = header.biHeight < 0;
  const size_t height = static_cast<size_t>(top_down ? -int64_t{header.biHeight} : header.biHeight);

  // B, G, R, X pixels to tightly packed B, G, R rows, top row first.
  std::vector<uint8_t> rows(width * height * 3);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* src = bitmap.bits + (top_down ? y : height - 1 - y) * width * 4;
    uint8_t* dst = rows.data() + y * width * 3;
    for (size_t x = 0; x < width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
  }

  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGR;
  image.flags = PNG_IMAGE_FLAG_FAST;  // a thumbnail is written once and read soon: speed over size
  const bool encoded = png_image_write_to_stdio(&image, file, 0, rows.data(),
                                                static_cast<png_int_32>(width * 3), nullptr) != 0;
  std::string error = encoded ? std::string() : std::string(image.message);
  png_image_free(&image);
  if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    unlink(temp.c_str());
    return std::unexpected(error);
  }
  return {};
}

} // namespace qv::thumbnailer
