/*
 * Writes a PDF front to back into a sink, without ever seeking. put counts the bytes sent,
 * start_object notes that count as the object's offset, and finish turns the offsets into the
 * cross-reference table. Objects 1 and 2 are reserved for the catalog and page tree, which can
 * only be written once the pages are known, so pages are numbered from 3. The first failed write
 * clears ok_, after which put sends nothing more.
 */
#include "print/image_pdf_stream.hpp"

#include <fmt/format.h>

#include <zlib.h>

namespace qv {

namespace {

constexpr std::uint32_t CATALOG_OBJECT = 1;
constexpr std::uint32_t PAGES_OBJECT = 2;
constexpr std::size_t DEFLATE_CHUNK = 256 * 1024;
constexpr std::uint32_t ROWS_PER_STEP = 32;

// PDF numbers allow no exponent, hence the fixed format. 612 goes from "612.0000" to "612." to
// "612"; the decimal point stops the loop from eating zeros of the whole part. A tiny negative
// value would end as "-0" and is written as "0".
std::string num(float value) {
  std::string text = fmt::format("{:.4f}", value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// A zlib stream that is always ended.
struct Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() { ready = deflateInit(&stream, Z_BEST_SPEED) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

}  // namespace

ImagePdfStream::ImagePdfStream(Sink sink) : sink_(std::move(sink)), offsets_(PAGES_OBJECT + 1, 0) {}

// Every byte passes through here, which keeps offset_ equal to the position in the file as long as
// the sink accepts the data.
bool ImagePdfStream::put(std::span<const std::uint8_t> bytes) {
  if (!ok_) return false;
  if (!bytes.empty() && !sink_(bytes)) ok_ = false;
  offset_ += bytes.size();
  return ok_;
}

bool ImagePdfStream::put(std::string_view text) {
  return put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint32_t ImagePdfStream::new_object() {
  offsets_.push_back(0);
  return static_cast<std::uint32_t>(offsets_.size() - 1);
}

// Must be called right before the object's body is written, since the current offset is what the
// cross-reference table will point at.
void ImagePdfStream::start_object(std::uint32_t number) {
  offsets_[number] = offset_;
  put(fmt::format("{} 0 obj\n", number));
}

bool ImagePdfStream::begin() {
  if (begun_) return ok_;
  begun_ = true;
  // The second line is a comment of bytes above 127, the PDF convention that tells transfer tools
  // the file is binary.
  return put(std::string_view("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

bool ImagePdfStream::put_image_data(const PageBitmap& image, std::uint64_t& compressed_length) {
  Deflater deflater;
  if (!deflater.ready) return ok_ = false;
  // Only one strip of rows is held as RGB at a time: for a 2480 pixel wide image that is 2480 * 3
  // * 32 = 238080 bytes.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * 3 * ROWS_PER_STEP);
  std::vector<std::uint8_t> out(DEFLATE_CHUNK);
  z_stream& z = deflater.stream;
  compressed_length = 0;

  auto drain = [&](int flush) {
    // A completely filled output buffer may mean that more is waiting, so deflate is called until
    // it leaves room. If nothing was left after all, it reports Z_BUF_ERROR and produces 0 bytes,
    // which is harmless; only Z_STREAM_ERROR counts as failure.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) return ok_ = false;
      const std::size_t produced = out.size() - z.avail_out;
      compressed_length += produced;
      if (!put(std::span<const std::uint8_t>(out.data(), produced))) return false;
    } while (z.avail_out == 0);
    return true;
  };

  for (std::uint32_t row = 0; row < image.height; row += ROWS_PER_STEP) {
    // The last strip may be shorter: 100 rows go as 32, 32, 32 and 4.
    const std::uint32_t rows = std::min(ROWS_PER_STEP, image.height - row);
    const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(row) * image.width * 4;
    std::uint8_t* to = rgb.data();
    for (std::size_t i = 0, n = static_cast<std::size_t>(rows) * image.width; i < n; ++i, in += 4, to += 3) {
      to[0] = in[0];
      to[1] = in[1];
      to[2] = in[2];
    }
    z.next_in = rgb.data();
    z.avail_in = static_cast<uInt>(to - rgb.data());
    if (!drain(Z_NO_FLUSH)) return false;
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  // Z_FINISH flushes what deflate still holds back and writes the stream's end.
  return drain(Z_FINISH);
}

bool ImagePdfStream::add_page(float page_width, float page_height, const PageBitmap& image, const PdfRect& where) {
  if (!begin()) return false;
  const std::uint32_t page = new_object();
  const std::uint32_t contents = new_object();
  const std::uint32_t picture = new_object();
  // The compressed size is unknown until the image has been sent, so the image dictionary refers
  // to this separate object, which is written after the data.
  const std::uint32_t length = new_object();

  start_object(page);
  put(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im0 {} 0 R >> >> "
                  "/Contents {} 0 R >>\nendobj\n",
                  PAGES_OBJECT, num(page_width), num(page_height), picture, contents));

  // An image fills the unit square, so this matrix scales it to the rectangle's size and moves it
  // to the lower-left corner.
  const std::string drawing = fmt::format("q {} 0 0 {} {} {} cm /Im0 Do Q\n", num(where.width), num(where.height),
                                          num(where.x), num(where.y));
  start_object(contents);
  put(fmt::format("<< /Length {} >>\nstream\n", drawing.size()));
  put(drawing);
  put(std::string_view("endstream\nendobj\n"));

  start_object(picture);
  put(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                  "/Interpolate true /Filter /FlateDecode /Length {} 0 R >>\nstream\n",
                  image.width, image.height, length));
  std::uint64_t compressed = 0;
  if (ok_) put_image_data(image, compressed);
  // The newline before endstream is not part of the data and is not counted in the length.
  put(std::string_view("\nendstream\nendobj\n"));

  start_object(length);
  put(fmt::format("{}\nendobj\n", compressed));
  // Only a page written in full enters the page tree.
  if (ok_) page_objects_.push_back(page);
  return ok_;
}

bool ImagePdfStream::finish() {
  if (!begin()) return false;
  start_object(PAGES_OBJECT);
  std::string kids;
  for (std::uint32_t page : page_objects_) kids += fmt::format("{} 0 R ", page);
  put(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>\nendobj\n", kids, page_objects_.size()));
  start_object(CATALOG_OBJECT);
  put(fmt::format("<< /Type /Catalog /Pages {} 0 R >>\nendobj\n", PAGES_OBJECT));

  // Taken before the table is built, because startxref must give the position where it begins.
  const std::uint64_t xref = offset_;
  std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size());
  // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
  // space precedes the newline.
  for (std::size_t i = 1; i < offsets_.size(); ++i) table += fmt::format("{:010} 00000 n \n", offsets_[i]);
  table += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n", offsets_.size(), CATALOG_OBJECT,
                       xref);
  return put(table);
}

}  // namespace qv
