/*
 * Turns the bytes of an image file into pixels in three steps: read_image_info recognises the
 * signature and reads size, orientation and channels, decode_checked hands the bytes to the
 * library for that format, and oriented rearranges the result. The decode functions at the end run
 * the steps in this order, so the size limit is applied before any pixel is unpacked. Failures
 * travel upwards as std::unexpected with a text in the user's language. What libtiff needs during
 * a call sits in a TiffSource on the caller's stack.
 */
#include "pdf/image_decode.hpp"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using ByteSpan = std::span<const std::uint8_t>;

// Input too short for the prefix at that offset gives false, so callers can test signatures
// without checking the size first.
bool starts_with(ByteSpan bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// Does no bounds check: the caller must know that at + 1 lies inside the bytes. 01 12 reads as
// 0x0112 in big-endian order and 0x1201 in little-endian.
std::uint16_t read_u16(ByteSpan b, std::size_t at, bool big_endian) {
  return big_endian ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1])
                    : static_cast<std::uint16_t>(b[at + 1] << 8 | b[at]);
}

std::uint32_t read_u32(ByteSpan b, std::size_t at, bool big_endian) {
  const std::uint32_t hi = read_u16(b, at, big_endian), lo = read_u16(b, at + 2, big_endian);
  // In little-endian data the half read first is the low one, whatever the variable is called: 2A
  // 01 00 00 gives the halves 0x012A and 0, and so 298.
  return big_endian ? hi << 16 | lo : lo << 16 | hi;
}

std::string unsupported_format_text() {
  return tr("The image format is not supported.", "Das Bildformat wird nicht unterstützt.");
}

// The detail goes in brackets before the full stop and is not translated: "PNG" gives "The image
// could not be read (PNG)."; an empty detail leaves the brackets out.
std::string unreadable_image_text(std::string_view detail) {
  std::string text = tr("The image could not be read", "Das Bild konnte nicht gelesen werden");
  if (!detail.empty()) text += fmt::format(" ({})", detail);
  return text + ".";
}

std::expected<void, std::string> check_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return std::unexpected(std::string(tr("The image is empty.", "Das Bild ist leer.")));
  // Both sides come from 32-bit header fields, so the 64-bit product cannot wrap. 16384 × 16384 is
  // exactly the limit and passes; one more column fails. The message shows the limit as 268
  // million.
  if (width * height > MAX_IMAGE_PIXELS)
    return std::unexpected(fmt::format(fmt::runtime(tr("The image is too large ({} × {} pixels; at most {} million "
                                                       "pixels can be read).",
                                                       "Das Bild ist zu groß ({} × {} Pixel; höchstens {} Millionen "
                                                       "Pixel können gelesen werden).")),
                                       width, height, MAX_IMAGE_PIXELS / 1'000'000));
  return {};
}

// ---- EXIF orientation inside the containers ----

// JPEG: the first APP1 segment holding "Exif\0\0", before the image data starts.
int jpeg_orientation(ByteSpan b) {
  std::size_t at = 2;  // after SOI
  // Marker and length take four bytes; a file that ends earlier simply has no orientation.
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return ORIENTATION_NONE;
    const std::uint8_t marker = b[at + 1];
    // Moving on by one byte makes the second 0xFF the possible start of the real marker.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return ORIENTATION_NONE;  // image data or end
    // The length counts its own two bytes but not the marker. With a marker at 2 and length 16,
    // the payload is the 14 bytes from 6 and the next marker is at 20.
    const std::size_t length = read_u16(b, at + 2, true);
    // A length below 2 would make length - 2 wrap to a huge value in the subspan below.
    if (length < 2 || at + 2 + length > b.size()) return ORIENTATION_NONE;
    const ByteSpan payload = b.subspan(at + 4, length - 2);
    // APP1 segments also carry other data, such as XMP; without the Exif prefix they are skipped
    // like any other segment.
    if (marker == 0xE1 && starts_with(payload, std::string_view("Exif\0\0", 6))) return exif_orientation(payload);
    at += 2 + length;
  }
  return ORIENTATION_NONE;
}

// PNG: the eXIf chunk.
int png_orientation(ByteSpan b) {
  std::size_t at = 8;  // after the signature
  // A chunk has 12 bytes around its data: length and type in front, checksum behind. The checksum
  // is not verified here.
  while (at + 12 <= b.size()) {
    const std::uint32_t length = read_u32(b, at, true);
    // Comparing with what is left, rather than adding to the position, cannot wrap, since the loop
    // condition guarantees at least 12 bytes.
    if (length > b.size() - at - 12) return ORIENTATION_NONE;
    if (starts_with(b, "eXIf", at + 4)) return exif_orientation(b.subspan(at + 8, length));
    // The walk passes over the pixel data and stops only at IEND, so an eXIf chunk behind the
    // pixels is found too.
    if (starts_with(b, "IEND", at + 4)) return ORIENTATION_NONE;
    at += 12 + std::size_t{length};
  }
  return ORIENTATION_NONE;
}

// WebP: the EXIF chunk of the RIFF container.
int webp_orientation(ByteSpan b) {
  std::size_t at = 12;  // after "RIFF", the size and "WEBP"
  while (at + 8 <= b.size()) {
    // RIFF stores the type first and then a little-endian size, the reverse of PNG, and has no
    // checksum, which leaves 8 bytes per chunk header.
    const std::uint32_t length = read_u32(b, at + 4, false);
    if (length > b.size() - at - 8) return ORIENTATION_NONE;
    if (starts_with(b, "EXIF", at)) return exif_orientation(b.subspan(at + 8, length));
    // A chunk of 5 data bytes takes 8 + 5 + 1 = 14 bytes; without the padding byte the walk would
    // misread every chunk after an odd one.
    at += 8 + std::size_t{length} + (length & 1);  // chunks are padded to an even size
  }
  return ORIENTATION_NONE;
}

// The size in a PNG's header chunk, which the format requires to come first. (stb_image's
// own header reading refuses large pictures with a misleading text.)
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_size(ByteSpan b) {
  // The signature takes 8 bytes and the chunk length 4, which puts the type at 12, the width at 16
  // and the height at 20; 24 bytes cover all of it.
  if (b.size() < 24 || !starts_with(b, "IHDR", 12)) return std::unexpected(unreadable_image_text("PNG"));
  return std::pair{read_u32(b, 16, true), read_u32(b, 20, true)};
}

// The channels stb_image gives a PNG when asked for the file's own: its colour type's, with an
// alpha channel added for a transparency chunk.
std::uint32_t png_channels(ByteSpan b) {
  // The colour type is byte 25, after the size and the bit depth. A shorter file, RGBA and unknown
  // types all count as 4 channels.
  if (b.size() < 26) return 4;
  std::uint32_t channels = 4;
  switch (b[25]) {
    case 0: channels = 1; break;  // grey
    case 4: channels = 2; break;  // grey, alpha
    case 2: channels = 3; break;  // RGB
    case 3: channels = 3; break;  // palette
    default: return 4;
  }
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t length = read_u32(b, at, true);
    // A transparency chunk has to precede the pixel data, so the search can end at the first IDAT.
    if (starts_with(b, "IDAT", at + 4) || starts_with(b, "IEND", at + 4) || length > b.size() - at - 12) break;
    // Grey becomes 2 channels, RGB and palette become 4. Type 4 has alpha already and may not
    // carry this chunk.
    if (starts_with(b, "tRNS", at + 4)) return channels + 1;
    at += 12 + std::size_t{length};
  }
  return channels;
}

// ---- stb_image: PNG, JPEG, GIF, BMP ----

std::string stb_error_text() {
  // stb_image keeps only the reason of its latest failure, so this has to be called straight after
  // the call that failed.
  const char* reason = stbi_failure_reason();
  return unreadable_image_text(reason ? reason : "");
}

// Width, height and channels.
std::expected<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::string> stb_size(ByteSpan b) {
  // stb_image takes the length as an int; a larger size would be cut by the cast below.
  if (b.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(unreadable_image_text(""));
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &channels))
    return std::unexpected(stb_error_text());
  // The clamp keeps the count within what StoredImage describes and what stb_decode can ask for.
  return std::tuple{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                    static_cast<std::uint32_t>(std::clamp(channels, 1, 4))};
}

// stb_image converts to the requested number of channels itself, so the result is labelled with
// `channels` and the file's own count is ignored. The pixels are copied out of the library's
// buffer, which is freed on return; until then both exist, which is the factor 2 in
// decode_memory_need.
std::expected<StoredImage, std::string> stb_decode(ByteSpan b, std::uint32_t channels) {
  int w = 0, h = 0, file_channels = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &file_channels, static_cast<int>(channels)),
      &stbi_image_free);
  if (!pixels) return std::unexpected(stb_error_text());
  StoredImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), channels, {}};
  image.pixels.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * channels);
  return image;
}

// ---- libwebp ----

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> webp_size(ByteSpan b) {
  // Parses only the header, so the size is known before any pixel is decoded.
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(b.data(), b.size(), &features) != VP8_STATUS_OK)
    return std::unexpected(unreadable_image_text("WebP"));
  return std::pair{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

// WebP has R, G, B without alpha; 3 or 4 channels.
std::expected<StoredImage, std::string> webp_decode(ByteSpan b, std::uint32_t channels) {
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> pixels(
      channels == 3 ? WebPDecodeRGB(b.data(), b.size(), &w, &h) : WebPDecodeRGBA(b.data(), b.size(), &w, &h), &WebPFree);
  if (!pixels) return std::unexpected(unreadable_image_text("WebP"));
  // Any request other than 3 was decoded as RGBA, so the picture can have more channels than asked
  // for. Later code must go by image.channels, not by the request.
  StoredImage image{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), channels == 3 ? 3u : 4u, {}};
  image.pixels.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * image.channels);
  return image;
}

// On an unreadable header this answers 4, the layout that loses nothing. read_image_info gets here
// only after webp_size has accepted the same bytes.
std::uint32_t webp_channels(ByteSpan b) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(b.data(), b.size(), &features) != VP8_STATUS_OK) return 4;
  return features.has_alpha ? 4 : 3;
}

// ---- libtiff, reading from memory ----

struct TiffSource {
  ByteSpan bytes;
  std::uint64_t position = 0;
  std::string error;  // libtiff's first error message
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // At or past the end the read gives 0 bytes; otherwise it is shortened to what is left, which
  // libtiff sees as a short read.
  if (size <= 0 || source->position >= source->bytes.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), source->bytes.size() - source->position);
  std::memcpy(buffer, source->bytes.data() + source->position, n);
  source->position += n;
  return static_cast<tmsize_t>(n);
}

// The file is opened for reading only, so a write reports failure.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }

// The offset is unsigned, yet steps backwards work: a negative offset arrives wrapped, and adding
// it wraps back, so position 100 with offset -20 gives 80. SEEK_SET keeps the base at 0.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->bytes.size();
  source->position = base + offset;  // reading past the end gives 0 bytes
  return source->position;
}

// Nothing to release: the bytes belong to the caller of the decoder.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }  // no mapping: reads go through tiff_read
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(user_data);
  // Only the first message is kept, and later ones leave it alone. vsnprintf cuts it to 511
  // characters, so a long message cannot overrun the buffer.
  if (source->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    source->error = module && *module ? fmt::format("{}: {}", module, text) : std::string(text);
  }
  return 1;  // handled: nothing goes to stderr
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }  // ignored

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using ScopedTiff = std::unique_ptr<TIFF, TiffCloser>;

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Opens the source with handlers of its own instead of libtiff's global ones, so decodes running
// at once keep their errors apart. The handlers are set before opening, so a failed open also
// leaves its reason in source.error. The options can be freed on return because libtiff copies
// them into the handle.
ScopedTiff open_tiff(TiffSource& source) {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &tiff_error, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &tiff_warning, &source);
  // Caps a single allocation at 2^28 × 4 bytes, 1 GiB, which stops damaged tags from requesting
  // absurd amounts.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MAX_IMAGE_PIXELS * 4));
  return ScopedTiff(TIFFClientOpenExt("image", "r", &source, &tiff_read, &tiff_write, &tiff_seek, &tiff_close,
                                      &tiff_size, &tiff_map, &tiff_unmap, options.get()));
}

std::string tiff_error_text(const TiffSource& source) { return unreadable_image_text(source.error); }

struct TiffHeader {
  std::uint32_t width = 0, height = 0;
  int orientation = ORIENTATION_NONE;
};

// Reads the first directory, the one current after opening. A file without width or height is an
// error, while a missing or invalid orientation just means upright.
std::expected<TiffHeader, std::string> tiff_header(TIFF* tiff, const TiffSource& source) {
  TiffHeader header;
  // TIFFGetField writes through untyped variable arguments, so the variable must have exactly the
  // tag's 16-bit type; passing the int in the header struct would fill only part of it.
  std::uint16_t orientation = ORIENTATION_NONE;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &header.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &header.height))
    return std::unexpected(tiff_error_text(source));
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  header.orientation = orientation >= 1 && orientation <= 8 ? orientation : ORIENTATION_NONE;
  return header;
}

// Decodes through libtiff's RGBA interface, which brings the file's different layouts to one
// packed 32-bit value per pixel, then unpacks these into bytes. The result has 4 channels in every
// case.
std::expected<StoredImage, std::string> tiff_decode(ByteSpan b) {
  TiffSource source{b};
  ScopedTiff tiff = open_tiff(source);
  if (!tiff) return std::unexpected(tiff_error_text(source));
  auto header = tiff_header(tiff.get(), source);
  if (!header) return std::unexpected(std::move(header.error()));
  // Has to come before the raster is allocated, since its size is taken straight from the header.
  if (auto size = check_size(header->width, header->height); !size) return std::unexpected(std::move(size.error()));
  char reason[1024] = {};
  // Tells whether the RGBA interface can handle this file and, if not, writes the reason into the
  // buffer.
  if (!TIFFRGBAImageOK(tiff.get(), reason)) return std::unexpected(unreadable_image_text(reason));
  std::vector<std::uint32_t> raster(std::size_t{header->width} * header->height);
  // Asking for the file's own orientation keeps the rows as stored, first row first; the
  // orientation is applied afterwards like every other format's.
  if (!TIFFReadRGBAImageOriented(tiff.get(), header->width, header->height, raster.data(), header->orientation, 1))
    return std::unexpected(tiff_error_text(source));
  StoredImage image{header->width, header->height, 4, {}};
  image.pixels.resize(raster.size() * 4);
  // The macros pick the channels out of the packed value, independent of the machine's byte order:
  // 0xFF0000C8 gives R 200, G 0, B 0, A 255.
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    image.pixels[i * 4] = static_cast<std::uint8_t>(TIFFGetR(p));
    image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
    image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
    image.pixels[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
  }
  return image;
}

}  // namespace

// Tests signatures one after the other, and the first match wins. The sv suffix matters: it keeps
// the zero bytes inside a signature, where a plain C string would end at the first one and match
// far too much.
std::optional<ImageFormat> detect_image_format(ByteSpan b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x89PNG\r\n\x1A\n"sv)) return ImageFormat::Png;
  if (starts_with(b, "\xFF\xD8\xFF"sv)) return ImageFormat::Jpeg;
  if (starts_with(b, "GIF89a"sv) || starts_with(b, "GIF87a"sv)) return ImageFormat::Gif;
  // RIFF is a container for other kinds of data too, so the type at offset 8 must match as well.
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return ImageFormat::WebP;
  if (starts_with(b, "MM\0*"sv) || starts_with(b, "II*\0"sv)) return ImageFormat::Tiff;
  if (starts_with(b, "DDS "sv)) return ImageFormat::Dds;
  if (starts_with(b, "BM"sv)) return ImageFormat::Bmp;
  if (starts_with(b, "\0\0\1\0"sv)) return ImageFormat::Ico;
  if (starts_with(b, "#?RADIANCE"sv)) return ImageFormat::Hdr;
  // The name follows a 4-byte big-endian box size, whose upper half is zero for any box below 64
  // KiB.
  if (starts_with(b, "\0\0"sv) && starts_with(b, "ftypavif"sv, 4)) return ImageFormat::Avif;
  if (starts_with(b, "\x76\x2F\x31\x01"sv)) return ImageFormat::OpenExr;
  if (starts_with(b, "qoif"sv)) return ImageFormat::Qoi;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return ImageFormat::Pnm;
  if (starts_with(b, "farbfeld"sv)) return ImageFormat::Farbfeld;
  return std::nullopt;
}

int exif_orientation(ByteSpan exif) {
  if (starts_with(exif, std::string_view("Exif\0\0", 6))) exif = exif.subspan(6);
  // The TIFF header takes 8 bytes: byte order, the number 42 and the offset of the first
  // directory.
  if (exif.size() < 8) return ORIENTATION_NONE;
  bool big_endian = false;
  if (starts_with(exif, std::string_view("MM\0*", 4)))
    big_endian = true;
  else if (!starts_with(exif, std::string_view("II*\0", 4)))
    return ORIENTATION_NONE;
  const std::uint32_t ifd = read_u32(exif, 4, big_endian);
  // At least 8 bytes are present, so the subtraction cannot wrap; passing this test means the two
  // bytes of the entry count can be read.
  if (ifd > exif.size() - 2) return ORIENTATION_NONE;
  const std::size_t count = read_u16(exif, ifd, big_endian);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 0 is at 10 and
    // entry 1 at 22.
    const std::size_t entry = ifd + 2 + i * 12;
    // Also bounds the loop when the count claims more entries than the data holds.
    if (entry + 12 > exif.size()) return ORIENTATION_NONE;
    if (read_u16(exif, entry, big_endian) != 0x0112) continue;
    const std::uint16_t type = read_u16(exif, entry + 2, big_endian);
    const std::uint32_t values = read_u32(exif, entry + 4, big_endian);
    if (type != 3 || values < 1) return ORIENTATION_NONE;  // SHORT, held in the entry itself
    // A SHORT fills the first two of the four value bytes in either byte order. Big-endian 01 12,
    // 00 03, 00 00 00 01, 00 06 00 00 therefore reads as orientation 6.
    const int value = read_u16(exif, entry + 8, big_endian);
    return value >= 1 && value <= 8 ? value : ORIENTATION_NONE;
  }
  return ORIENTATION_NONE;
}

// Fills the info from the format's own header reader. Each supported format has a case here and a
// decoder in decode_checked; the two have to be kept in step, because anything not handled
// specially there goes to stb_image.
std::expected<ImageInfo, std::string> read_image_info(ByteSpan bytes) {
  const std::optional<ImageFormat> format = detect_image_format(bytes);
  if (!format) return std::unexpected(unsupported_format_text());
  ImageInfo info;
  info.format = *format;
  switch (*format) {
    case ImageFormat::Png: {
      auto size = png_size(bytes);
      if (!size) return std::unexpected(std::move(size.error()));
      std::tie(info.width, info.height) = *size;
      info.orientation = png_orientation(bytes);
      info.channels = png_channels(bytes);
      break;
    }
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::Bmp: {
      auto size = stb_size(bytes);
      if (!size) return std::unexpected(std::move(size.error()));
      std::tie(info.width, info.height, info.channels) = *size;
      // GIF and BMP keep the upright default.
      if (*format == ImageFormat::Jpeg) info.orientation = jpeg_orientation(bytes);
      break;
    }
    case ImageFormat::WebP: {
      auto size = webp_size(bytes);
      if (!size) return std::unexpected(std::move(size.error()));
      std::tie(info.width, info.height) = *size;
      info.orientation = webp_orientation(bytes);
      info.channels = webp_channels(bytes);
      break;
    }
    // Channels stay at the default 4, which is what tiff_decode delivers. The handle closes at the
    // end of the case, and decoding opens the file anew.
    case ImageFormat::Tiff: {
      TiffSource source{bytes};
      ScopedTiff tiff = open_tiff(source);
      if (!tiff) return std::unexpected(tiff_error_text(source));
      auto header = tiff_header(tiff.get(), source);
      if (!header) return std::unexpected(std::move(header.error()));
      info.width = header->width;
      info.height = header->height;
      info.orientation = header->orientation;
      break;
    }
    // Formats that are recognised but have no decoder give the same text as unknown bytes.
    default:
      return std::unexpected(unsupported_format_text());
  }
  // One check for all formats, so a new case above gets the limit without doing anything for it.
  if (auto size = check_size(info.width, info.height); !size) return std::unexpected(std::move(size.error()));
  return info;
}

namespace {

// Decodes bytes whose header read_image_info accepted (the size check comes before any pixel
// is unpacked), in `channels` where the decoder can give them.
std::expected<StoredImage, std::string> decode_checked(ByteSpan bytes, const ImageInfo& info, std::uint32_t channels) {
  std::expected<StoredImage, std::string> image;
  switch (info.format) {
    case ImageFormat::WebP:
      image = webp_decode(bytes, channels);
      break;
    case ImageFormat::Tiff:
      image = tiff_decode(bytes);
      break;
    // PNG, JPEG, GIF and BMP; read_image_info has already turned away the formats without a
    // decoder.
    default:
      image = stb_decode(bytes, channels);
      break;
  }
  // A decoder that disagrees with its own header must not hand out a short buffer.
  if (image && (image->width == 0 || image->height == 0 ||
                image->pixels.size() != std::size_t{image->width} * image->height * image->channels))
    return std::unexpected(unreadable_image_text(""));
  return image;
}

// Only relabels the buffer and converts nothing: the picture must already have 4 channels.
RgbaImage as_rgba(StoredImage image) { return RgbaImage{image.width, image.height, std::move(image.pixels)}; }

// The picture turned and flipped as the orientation says (1 or an unknown value: unchanged).
StoredImage oriented(StoredImage image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  // w and h stay the stored sides, while out_w and out_h are the shown ones, exchanged for
  // orientations 5 to 8. Mixing them up would read the wrong rows.
  const std::size_t w = image.width, h = image.height, n = image.channels;
  const bool swap = orientation_swaps_sides(orientation);
  StoredImage out{static_cast<std::uint32_t>(swap ? h : w), static_cast<std::uint32_t>(swap ? w : h), image.channels, {}};
  out.pixels.resize(image.pixels.size());
  const std::size_t out_w = out.width, out_h = out.height;
  for (std::size_t y = 0; y < out_h; ++y) {
    for (std::size_t x = 0; x < out_w; ++x) {
      // Works backwards from each target pixel, so every one is written exactly once. A stored 3 ×
      // 2 picture with orientation 6 becomes 2 × 3: (0, 0) takes stored (0, 1), the bottom left,
      // and (1, 0) takes stored (0, 0).
      std::size_t sx = x, sy = y;  // the stored pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                          // flipped horizontally
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;          // turned 180°
        case 4: sy = h - 1 - y; break;                          // flipped vertically
        case 5: sx = y; sy = x; break;                          // 90° clockwise, then flipped
        case 6: sx = y; sy = h - 1 - x; break;                  // 90° clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;          // 270° clockwise, then flipped
        case 8: sx = w - 1 - y; sy = x; break;                  // 270° clockwise
      }
      std::memcpy(&out.pixels[(y * out_w + x) * n], &image.pixels[(sy * w + sx) * n], n);
    }
  }
  return out;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image_pixels(ByteSpan bytes) {
  auto info = read_image_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  auto image = decode_checked(bytes, *info, 4);
  if (!image) return std::unexpected(std::move(image.error()));
  return as_rgba(std::move(*image));
}

// Borrows the 4-channel form of StoredImage to share oriented with the decoders; the pixels are
// moved in and out, not copied.
RgbaImage apply_orientation(RgbaImage image, int orientation) {
  return as_rgba(oriented(StoredImage{image.width, image.height, 4, std::move(image.pixels)}, orientation));
}

std::expected<RgbaImage, std::string> decode_image(ByteSpan bytes) {
  auto info = read_image_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  auto image = decode_checked(bytes, *info, 4);
  if (!image) return std::unexpected(std::move(image.error()));
  return as_rgba(oriented(std::move(*image), info->orientation));
}

// A 4000 × 3000 picture in 4 channels needs 2 × 48,000,000 = 96,000,000 bytes. Turning it also
// holds two pictures at once, but by then the decoder's buffer is gone, so the peak does not grow.
std::uint64_t decode_memory_need(const ImageInfo& info, std::uint32_t channels) {
  return 2 * std::uint64_t{info.width} * info.height * channels;
}

std::string not_enough_memory_text(std::uint64_t needed, std::uint64_t available) {
  constexpr std::uint64_t mb = 1024 * 1024;
  // The need is rounded up and the free amount down, so a shortage never shows as two equal
  // numbers: 96,000,000 bytes needed and 95,500,000 free read as 92 MB and 91 MB.
  return fmt::format(fmt::runtime(tr("There is not enough free memory for this image (about {} MB needed, {} MB free).",
                                     "Für dieses Bild ist nicht genug Arbeitsspeicher frei (etwa {} MB nötig, {} MB frei).")),
                     (needed + mb - 1) / mb, available / mb);
}

std::expected<StoredImage, std::string> decode_image_stored(ByteSpan bytes) {
  auto info = read_image_info(bytes);
  if (!info) return std::unexpected(std::move(info.error()));
  // Asks for the file's own channel count instead of 4; the returned picture's `channels` says
  // what the decoder really gave.
  auto image = decode_checked(bytes, *info, info->channels);
  if (!image) return image;
  return oriented(std::move(*image), info->orientation);
}

}  // namespace qv
