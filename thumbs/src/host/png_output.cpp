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

namespace {

// libpng reports errors through a longjmp; the message is kept for the caller.
struct PngFailure {
  std::string message;
};

void on_png_error(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->message = message ? message : "libpng";
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Encodes the rows into an open file: 8-bit RGB, the fastest zlib level and no row filter (a
// thumbnail is written once and read soon, so speed counts more than size). libpng takes the
// B, G, R, X pixels as they are and drops the fourth byte itself. The rows are set up before
// anything that can jump.
bool encode(FILE* file, png_uint_32 width, png_uint_32 height, std::vector<png_bytep>& rows, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  if (!png) {
    failure.message = std::strerror(ENOMEM);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (failure.message.empty()) failure.message = std::strerror(ENOMEM);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

std::expected<void, std::string> write_png(const QV_DIB_SECTION& bitmap, const std::string& path) {
  const BITMAPINFOHEADER& header = bitmap.header;
  if (header.biBitCount != 32 || header.biWidth <= 0 || header.biHeight == 0 || !bitmap.bits) {
    return std::unexpected(tr("the bitmap has an unexpected format",
                              "die Bitmap hat ein unerwartetes Format"));
  }
  const size_t width = static_cast<size_t>(header.biWidth);
  const bool top_down = header.biHeight < 0;
  const size_t height = static_cast<size_t>(top_down ? -int64_t{header.biHeight} : header.biHeight);

  // B, G, R, X rows, top row first.
  std::vector<png_bytep> rows(height);
  for (size_t y = 0; y < height; ++y) rows[y] = bitmap.bits + (top_down ? y : height - 1 - y) * width * 4;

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

  PngFailure failure;
  const bool encoded = encode(file, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rows, failure);
  std::string error = encoded ? std::string() : failure.message;
  if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    unlink(temp.c_str());
    return std::unexpected(error);
  }
  return {};
}

} // namespace qv::thumbnailer
