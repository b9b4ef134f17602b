// The anchor of the memory measurement: the memory PDFium alone needs to render one page. Loads
// libpdfium.so from the given folder, reads the file into memory, opens it and renders the page
// WIDTH pixels wide onto white in BGRA with annotations (as the page view does), then prints
// the resident size before the page was loaded and the peak resident size after the render,
// in kB.
//   qv_raw_page_peak PDFIUM_FOLDER INPUT PAGE WIDTH      (PAGE counts from 0)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "raw_pdfium.hpp"

namespace {

long status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  void* pdfium = qv::bench::raw::open_pdfium(argv[1]);
  if (!pdfium) return 1;
  const qv::bench::raw::RenderFunctions f(pdfium);

  const std::vector<unsigned char> bytes = qv::bench::raw::read_all(argv[2]);
  void* document = bytes.empty() ? nullptr : f.load(bytes.data(), bytes.size(), nullptr);
  if (!document) return 1;
  const long before = status_kb("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak counts from here
  void* page = f.load_page(document, std::atoi(argv[3]));
  if (!page) return 1;
  const float w = std::max(f.width_of(page), 1.0f), h = std::max(f.height_of(page), 1.0f);
  const int bw = std::max(std::atoi(argv[4]), 1);
  const int bh = std::max(static_cast<int>(std::lround(h * static_cast<float>(bw) / w)), 1);
  void* bitmap = f.create(bw, bh, 4, nullptr, 0);
  f.fill(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
  f.render(bitmap, page, 0, 0, bw, bh, 0, 0x01 | 0x10);
  std::printf("%ld %ld\n", before, status_kb("VmHWM"));
  return 0;
}
