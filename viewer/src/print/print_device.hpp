#pragma once
// The printer as the print job sees it, and where a page goes on the paper.
//
// A PrintDevice takes one spooler document of pages, each an image placed in device pixels
// inside the printable area. place_page works out that placement the same way for every
// device: a page whose orientation differs from the paper's is turned 90° clockwise, it is
// shrunk to fit the printable area but never enlarged, rendered at the printer's resolution
// times that factor (at most 300 dpi) and centred.

#include <cstdint>
#include <string>

#include "pdf/page_render.hpp"

namespace qv {

// The printer's geometry, read once per job: the printable area in device pixels and the
// device pixels per inch.
struct DeviceGeometry {
  std::int32_t horz_res = 0;
  std::int32_t vert_res = 0;
  std::int32_t dpi_x = 0;
  std::int32_t dpi_y = 0;
  bool operator==(const DeviceGeometry&) const = default;
};

// Where one page goes: the image is rendered at `render_dpi` (turned first when `turned`)
// and stretched into the rectangle x, y, width, height (device pixels, origin at the
// printable area's top-left corner).
struct PagePlacement {
  bool turned = false;
  float scale = 1;       // the fit factor, at most 1
  float render_dpi = 0;  // at most 300
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PagePlacement&) const = default;
};

inline constexpr float MAX_PRINT_DPI = 300.0f;

// The placement of a page of `width` × `height` points (as displayed) on the device. All
// arithmetic in f32; coordinates rounded half away from zero, saturating, NaN giving 0.
PagePlacement place_page(float width, float height, const DeviceGeometry& device);

// The bitmap turned 90° clockwise: the pixel at column x, row y goes to column
// (old height − 1 − y), row x.
PageBitmap rotate_clockwise(const PageBitmap& bitmap);

// One printer for one job. Destroying the device releases it (after end_document when a
// document was started).
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // Starts the spooler document named `title`; false when the printer refuses it.
  virtual bool start_document(const std::string& title) = 0;
  // The printable area and resolution; valid once the document has started.
  virtual DeviceGeometry geometry() const = 0;
  // One page: `image` (RGBA, already turned when the placement says so) stretched into the
  // placement's rectangle. Whether the printer took it is seen only at the end.
  virtual void print_page(const PageBitmap& image, const PagePlacement& placement) = 0;
  // Closes the spooler document; the pages sent stay in it. False when the printer did not
  // take the document after all (the connection broke, the job was refused or cancelled).
  virtual bool end_document() = 0;
  // Withdraws the spooler document so that nothing of it prints, unless end_document has begun
  // already. Any thread, also while another call of the device runs; pages after it are
  // dropped and end_document reports false.
  virtual void cancel() = 0;
};

}  // namespace qv
