#include "png_output.hpp"

#include "host_language.hpp"

#include <libdeflate.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qv::thumbnailer {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One PNG chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  std::uint32_t crc = libdeflate_crc32(0, type, 4);
  if (size > 0) crc = libdeflate_crc32(crc, data, size);  // a null buffer would restart the CRC
  put_u32(out, crc);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Whether every pixel of the B, G, R, X rows is grey (blue, green and red alike), as on a page
// of black text.
bool all_grey(std::uint32_t width, const std::vector<const std::uint8_t*>& rows) {
  for (const std::uint8_t* in : rows)
    for (std::uint32_t x = 0; x < width; ++x, in += 4)
      if (in[0] != in[1] || in[1] != in[2]) return false;
  return true;
}

// The PNG file of B, G, R, X rows: 8-bit RGB, or 8-bit grey when every pixel is grey (the same
// picture in a third of the bytes, which also makes it quicker to compress); no row filter, one
// IDAT compressed by libdeflate at its fastest level (a thumbnail is written once and read
// soon, so speed counts more than size). Empty when memory runs out.
std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, const std::vector<const std::uint8_t*>& rows) {
  const bool grey = all_grey(width, rows);
  const size_t channels = grey ? 1 : 3;
  const size_t row_bytes = 1 + size_t{width} * channels;
  std::vector<std::uint8_t> raw(row_bytes * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = raw.data() + y * row_bytes;
    *out++ = 0;  // filter: none
    const std::uint8_t* in = rows[y];
    if (grey) {
      for (std::uint32_t x = 0; x < width; ++x, in += 4) *out++ = in[0];
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(1));
  if (!compressor) return {};
  std::vector<std::uint8_t> idat(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  idat.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), idat.data(), idat.size()));
  if (idat.empty()) return {};

  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put_u32(ihdr, width);
  put_u32(ihdr, height);
  // 8 bits, grey or RGB, deflate, standard filters, not interlaced
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(grey ? 0 : 2), 0, 0, 0});
  std::vector<std::uint8_t> file(std::begin(SIGNATURE), std::end(SIGNATURE));
  file.reserve(file.size() + idat.size() + 64);
  put_chunk(file, "IHDR", ihdr.data(), ihdr.size());
  put_chunk(file, "IDAT", idat.data(), idat.size());
  put_chunk(file, "IEND", nullptr, 0);
  return file;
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
  std::vector<const std::uint8_t*> rows(height);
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

  const std::vector<std::uint8_t> png = encode(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rows);
  std::string error = png.empty() ? std::strerror(ENOMEM) : std::string();
  if (error.empty() && std::fwrite(png.data(), 1, png.size(), file) != png.size()) error = std::strerror(errno);
  if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) {
    unlink(temp.c_str());
    return std::unexpected(error);
  }
  return {};
}

} // namespace qv::thumbnailer
