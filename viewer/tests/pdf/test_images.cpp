/*
 * Builds the image files the tests decode, in memory and from plain pixel arrays or literal bytes.
 * Library encoders produce the pixel data, and the byte helpers put containers and metadata around
 * it: the append functions write integers in a chosen byte order, and png_chunk adds length and
 * checksum. One EXIF builder serves the JPEG, PNG and WebP variants, which differ in the prefix
 * and byte order they ask for. The functions keep no shared state; where an encoder's failure is
 * checked, it ends in a std::runtime_error.
 */
#include "test_images.hpp"

#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fixtures/test_files.hpp"

namespace qv::test {
namespace {

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
// Writes the low 16 bits of v and drops the rest. 0x0112 becomes 01 12 in big-endian order and 12
// 01 in little-endian order.
void append_u16(Bytes& out, std::uint32_t v, bool big_endian) {
  if (big_endian) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  } else {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}
// The order of the two halves has to follow the same flag as the bytes inside them: 0x0A0B0C0D
// gives 0A 0B 0C 0D or 0D 0C 0B 0A.
void append_u32(Bytes& out, std::uint32_t v, bool big_endian) {
  if (big_endian) {
    append_u16(out, v >> 16, true);
    append_u16(out, v & 0xFFFF, true);
  } else {
    append_u16(out, v & 0xFFFF, false);
    append_u16(out, v >> 16, false);
  }
}
void append_u24_le(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Write callback for stb_image_write, which may deliver one file in several pieces; appending them
// to the Bytes behind context keeps their order.
void collect(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// CRC-32 as PNG chunks need it, one bit at a time. It starts from all ones and inverts the result,
// so empty input gives 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length field counts the data alone: an empty chunk has length 0 and still takes 12 bytes.
// The type must have exactly four characters.
Bytes png_chunk(std::string_view type, const Bytes& data) {
  Bytes chunk;
  append_u32(chunk, static_cast<std::uint32_t>(data.size()), true);
  append(chunk, type);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The checksum covers type and data but not the length, hence the skipped four bytes. It is
  // computed before append_u32 makes the chunk grow.
  append_u32(chunk, crc32(chunk.data() + 4, chunk.size() - 4), true);
  return chunk;
}

int w_of(const RgbaImage& image) { return static_cast<int>(image.width); }
int h_of(const RgbaImage& image) { return static_cast<int>(image.height); }

}  // namespace

RgbaImage quadrant_image(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // With an odd size the middle column or row falls to the right or bottom: w = 5 puts columns
      // 0 and 1 left, 2 to 4 right.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const Rgba c = bottom ? (right ? YELLOW : BLUE) : (right ? GREEN : RED);
      std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return image;
}

Bytes png_bytes(const RgbaImage& image) {
  Bytes out;
  if (!stbi_write_png_to_func(&collect, &out, w_of(image), h_of(image), 4, image.pixels.data(), w_of(image) * 4))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

// The channel count sets both the PNG colour format and the row stride, so the rows must be
// tightly packed.
Bytes png_bytes(const StoredImage& image) {
  Bytes out;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height), n = static_cast<int>(image.channels);
  if (!stbi_write_png_to_func(&collect, &out, w, h, n, image.pixels.data(), w * n))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

// Quality 95 is still lossy, so decoded colours come close to the input without matching it
// exactly. The alpha channel is not stored.
Bytes jpeg_bytes(const RgbaImage& image) {
  Bytes out;
  if (!stbi_write_jpg_to_func(&collect, &out, w_of(image), h_of(image), 4, image.pixels.data(), 95))
    throw std::runtime_error("JPEG encoding failed");
  return out;
}

Bytes bmp_bytes(const RgbaImage& image) {
  Bytes out;
  if (!stbi_write_bmp_to_func(&collect, &out, w_of(image), h_of(image), 4, image.pixels.data()))
    throw std::runtime_error("BMP encoding failed");
  return out;
}

Bytes webp_bytes(const RgbaImage& image) {
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), w_of(image), h_of(image), w_of(image) * 4, &data);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  Bytes out(data, data + size);
  // The buffer belongs to libwebp and has to go back through WebPFree, after its content has been
  // copied.
  WebPFree(data);
  return out;
}

// Takes the simple file apart and rebuilds it as VP8X header, image chunk and EXIF chunk. The RIFF
// size is written last because it depends on the finished body.
Bytes webp_bytes_with_exif(const RgbaImage& image, int orientation) {
  const Bytes simple = webp_bytes(image);
  // The 12 bytes skipped are "RIFF", the file size and "WEBP"; body gets its own "WEBP" below.
  const Bytes bitstream_chunk(simple.begin() + 12, simple.end());  // the VP8L chunk
  Bytes exif = exif_block(orientation, false, false);
  if (exif.size() % 2) exif.push_back(0);
  Bytes body;
  append(body, "WEBP");
  append(body, "VP8X");
  // The payload is one flag byte, three reserved bytes and two sizes of three bytes each: 1 + 3 +
  // 3 + 3 = 10.
  append_u32(body, 10, false);
  body.push_back(0x08 | 0x10);  // EXIF and alpha present
  append_u24_le(body, 0);
  // The format stores the canvas size minus one: a width of 64 is written as 63.
  append_u24_le(body, image.width - 1);
  append_u24_le(body, image.height - 1);
  body.insert(body.end(), bitstream_chunk.begin(), bitstream_chunk.end());
  append(body, "EXIF");
  append_u32(body, static_cast<std::uint32_t>(exif.size()), false);
  body.insert(body.end(), exif.begin(), exif.end());
  Bytes out;
  append(out, "RIFF");
  append_u32(out, static_cast<std::uint32_t>(body.size()), false);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes tiff_bytes(const RgbaImage& image, int orientation) {
  TempDir dir;
  const std::string path = (dir.path() / "image.tif").string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("TIFFOpen failed");
  // Marks the fourth sample as alpha that has not been multiplied into the colours.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    auto* row = const_cast<std::uint8_t*>(image.pixels.data() + std::size_t{y} * image.width * 4);
    if (TIFFWriteScanline(tiff, row, y, 0) < 0) throw std::runtime_error("TIFFWriteScanline failed");
  }
  // Closing writes out the pending data and the directory, so it has to happen before the file is
  // read back.
  TIFFClose(tiff);
  return read_file(path);
}

Bytes red_pixel_gif() {
  static const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2 colours
                                     0xFF, 0, 0, 0, 0, 0,                                   // red, black
                                     0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                       // image 1 × 1
                                     2, 2, 0x44, 0x01, 0,                                   // LZW: clear, 0, end
                                     0x3B};
  return Bytes(std::begin(gif), std::end(gif));
}

Bytes exif_block(int orientation, bool big_endian, bool with_prefix) {
  Bytes out;
  // The explicit lengths keep the zero bytes, at which a view made from a plain literal would end.
  if (with_prefix) append(out, std::string_view("Exif\0\0", 6));
  append(out, big_endian ? std::string_view("MM\0*", 4) : std::string_view("II*\0", 4));
  // Offsets count from the byte-order mark, not from the prefix, so the directory is at 8 in both
  // forms: four mark bytes plus this field.
  append_u32(out, 8, big_endian);       // first directory
  append_u16(out, 1, big_endian);       // one entry
  append_u16(out, 0x0112, big_endian);  // Orientation
  append_u16(out, 3, big_endian);       // SHORT
  append_u32(out, 1, big_endian);       // one value
  // A SHORT sits in the first two of the four value bytes in both byte orders, so the padding
  // follows it.
  append_u16(out, static_cast<std::uint32_t>(orientation), big_endian);
  append_u16(out, 0, big_endian);  // padding of the value field
  append_u32(out, 0, big_endian);  // no next directory
  return out;
}

Bytes with_jpeg_exif(const Bytes& jpeg, int orientation) {
  const Bytes exif = exif_block(orientation);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);  // SOI
  out.push_back(0xFF);
  out.push_back(0xE1);
  // The segment length includes its own two bytes but not the marker: 32 bytes of EXIF with prefix
  // give 34.
  append_u16(out, static_cast<std::uint32_t>(exif.size() + 2), true);
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes with_png_exif(const Bytes& png, int orientation) {
  // The IHDR chunk takes 4 bytes of length, 4 of type, 13 of data and 4 of checksum.
  const std::size_t after_header = 8 + 25;  // signature, IHDR chunk
  Bytes out(png.begin(), png.begin() + after_header);
  const Bytes chunk = png_chunk("eXIf", exif_block(orientation, true, false));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + after_header, png.end());
  return out;
}

Bytes with_jpeg_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // Looks for the first baseline (C0) or progressive (C2) frame marker; the loop bound keeps the
  // highest index written, i + 8, inside the data.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // Two length bytes and one precision byte follow the marker, then the height, which comes
      // before the width.
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  throw std::runtime_error("no frame header");
}

Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  append(out, "\x89PNG\r\n\x1A\n");
  Bytes header;
  append_u32(header, width, true);
  append_u32(header, height, true);
  for (std::uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8-bit RGBA
  const Bytes ihdr = png_chunk("IHDR", header), iend = png_chunk("IEND", {});
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

Bytes grey_png(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
  Bytes header;
  append_u32(header, width, true);
  append_u32(header, height, true);
  for (std::uint8_t b : {8, 0, 0, 0, 0}) header.push_back(b);  // 8-bit grey
  // Each PNG row begins with a filter byte, hence the extra element. The same buffer is fed to
  // deflate for each row.
  Bytes row(std::size_t{width} + 1, value);
  row[0] = 0;  // no filter
  Bytes data;
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::uint8_t out[1 << 16];
  // The pass with y == height has no input; it sends Z_FINISH, which writes the end of the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    z.next_in = y < height ? row.data() : nullptr;
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // until it leaves room.
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      data.insert(data.end(), out, out + (sizeof out - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  Bytes png;
  append(png, "\x89PNG\r\n\x1A\n");
  for (const Bytes& chunk : {png_chunk("IHDR", header), png_chunk("IDAT", data), png_chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  return png;
}

}  // namespace qv::test
