#include "export/image_encode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// Both libraries report errors by calling back and never returning; the callbacks copy the
// message here and jump back to the encode function. Only plain data lives across the jumps.
struct CodecError {
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200];
};

std::string incomplete_image_text() {
  return tr("The picture holds fewer pixels than its size needs.",
            "Das Bild enthält weniger Pixel, als seine Größe verlangt.");
}

// Zero sizes are left to the libraries, which name them in their messages.
bool pixels_complete(const RgbaImage& image) {
  return image.width == 0 || image.pixels.size() / 4 / image.width >= image.height;
}

// ---- PNG ----

[[noreturn]] void png_error_callback(png_structp png, png_const_charp message) {
  auto* error = static_cast<CodecError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message ? message : "libpng error");
  std::longjmp(error->jump, 1);
}

void png_warning_callback(png_structp, png_const_charp) {}

void png_write_callback(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");  // jumps: only once the exception is done with
}

void png_flush_callback(png_structp) {}

// Returns false with `error.message` filled when libpng gave up.
bool write_png(const RgbaImage& image, Bytes* out, CodecError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_error_callback, png_warning_callback);
  if (!png) {
    std::snprintf(error.message, sizeof error.message, "%s", "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(error.jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (!info) png_error(png, "out of memory");
  png_set_write_fn(png, out, png_write_callback, png_flush_callback);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.pixels.data() + row * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG ----

[[noreturn]] void jpeg_error_callback(j_common_ptr cinfo) {
  auto* error = static_cast<CodecError*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

void jpeg_message_callback(j_common_ptr, int) {}

// Returns false with `error.message` filled when libjpeg gave up. On success `*buffer`
// (malloc'd by libjpeg) holds `*size` bytes; the caller frees it either way.
bool write_jpeg(const RgbaImage& image, int quality, unsigned char** buffer, unsigned long* size, CodecError& error) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = jpeg_error_callback;
  err.emit_message = jpeg_message_callback;
  cinfo.client_data = &error;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBX;  // the fourth byte of each pixel is skipped
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(image.pixels.data() + row * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::expected<Bytes, std::string> encode_png(const RgbaImage& image) {
  if (!pixels_complete(image)) return std::unexpected(incomplete_image_text());
  Bytes out;
  out.reserve(static_cast<std::size_t>(image.width) * image.height / 2 + 1024);
  CodecError error{};
  if (!write_png(image, &out, error)) return std::unexpected(std::string(error.message));
  return out;
}

std::expected<Bytes, std::string> encode_jpeg(const RgbaImage& image, int quality) {
  if (!pixels_complete(image)) return std::unexpected(incomplete_image_text());
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  CodecError error{};
  const bool ok = write_jpeg(image, quality, &buffer, &size, error);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
  if (!ok || !buffer) return std::unexpected(std::string(error.message));
  return Bytes(buffer, buffer + size);
}

}  // namespace qv
