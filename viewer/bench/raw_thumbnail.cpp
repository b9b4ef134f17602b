// The anchor of the thumbnail measurement: what a thumbnail needs from PDFium and nothing
// else. Loads libpdfium.so from the given folder, reads the file into memory in one go, opens
// it, and renders page 1 with its longer edge SIZE pixels onto white in BGRA (as the thumbnail
// library does), then exits. No PNG is written.
//   qv_raw_thumbnail PDFIUM_FOLDER SIZE INPUT
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "raw_pdfium.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* pdfium = qv::bench::raw::open_pdfium(argv[1]);
  if (!pdfium) return 1;
  const qv::bench::raw::RenderFunctions f(pdfium);

  const std::vector<unsigned char> bytes = qv::bench::raw::read_all(argv[3]);
  if (bytes.empty()) return 1;

  void* document = f.load(bytes.data(), bytes.size(), nullptr);
  void* page = document ? f.load_page(document, 0) : nullptr;
  if (!page) return 1;
  const float w = std::max(f.width_of(page), 1.0f), h = std::max(f.height_of(page), 1.0f);
  const float scale = static_cast<float>(std::atoi(argv[2])) / std::max(w, h);
  const int bw = std::max(static_cast<int>(std::lround(w * scale)), 1);
  const int bh = std::max(static_cast<int>(std::lround(h * scale)), 1);
  void* bitmap = f.create(bw, bh, 4, nullptr, 0);
  f.fill(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
  f.render(bitmap, page, 0, 0, bw, bh, 0, 0x01);
  return 0;  // the process ends here: nothing to close for a measurement
}
