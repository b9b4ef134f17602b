#pragma once
// A PDF written page by page as it is produced: each page holds one RGB image (Flate
// compressed) drawn into a rectangle. Nothing of a page is kept once it has been written, so
// a long print never holds more than the page at hand; the page tree, the cross-reference
// table and the trailer follow the last page.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/page_render.hpp"

namespace qv {

// A rectangle on a PDF page: points, origin at the page's lower-left corner, y up.
struct PdfRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class ImagePdfStream {
 public:
  // Receives the file's bytes in order; false stops the stream (every later call fails).
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;

  explicit ImagePdfStream(Sink sink);

  // Writes the header; called by the first add_page when not called before.
  bool begin();
  // One page of `page_width` × `page_height` points with `image` (RGBA; alpha is dropped)
  // stretched into `where`.
  bool add_page(float page_width, float page_height, const PageBitmap& image, const PdfRect& where);
  // The page tree, catalog, cross-reference table and trailer. False when any write failed.
  bool finish();

  std::size_t page_count() const { return page_objects_.size(); }
  bool ok() const { return ok_; }

 private:
  bool put(std::string_view text);
  bool put(std::span<const std::uint8_t> bytes);
  std::uint32_t new_object();   // the next object number, its offset left open
  void start_object(std::uint32_t number);
  bool put_image_data(const PageBitmap& image, std::uint64_t& compressed_length);

  Sink sink_;
  bool ok_ = true;
  bool begun_ = false;
  std::uint64_t offset_ = 0;
  std::vector<std::uint64_t> offsets_;  // by object number; [0] unused
  std::vector<std::uint32_t> page_objects_;
};

}  // namespace qv
