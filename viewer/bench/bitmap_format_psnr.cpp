// How far PDFium's quicker BGRx drawing lies from its BGRA drawing on opaque white: every page
// of each file is rendered WIDTH pixels wide both ways (with annotations, as the page view
// does) and compared over R, G and B. Prints each file's worst pages with their PSNR, the number
// of pages under 45 dB, and the time each format took; a page both ways identical counts as
// infinite. Raw PDFium, loaded from the given folder.
//   qv_bitmap_format_psnr PDFIUM_FOLDER WIDTH FILE...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "raw_pdfium.hpp"

namespace {

constexpr int BGRX = 3, BGRA = 4;
constexpr int FLAGS = 0x01 | 0x10;  // FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER
constexpr double THRESHOLD_DB = 45.0;

struct Functions : qv::bench::raw::RenderFunctions {
  explicit Functions(void* pdfium)
      : RenderFunctions(pdfium),
        page_count(qv::bench::raw::bind<int (*)(void*)>(pdfium, "FPDF_GetPageCount")),
        close_page(qv::bench::raw::bind<void (*)(void*)>(pdfium, "FPDF_ClosePage")),
        buffer(qv::bench::raw::bind<void* (*)(void*)>(pdfium, "FPDFBitmap_GetBuffer")),
        destroy(qv::bench::raw::bind<void (*)(void*)>(pdfium, "FPDFBitmap_Destroy")) {}
  int (*page_count)(void*);
  void (*close_page)(void*);
  void* (*buffer)(void*);
  void (*destroy)(void*);
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  void* pdfium = qv::bench::raw::open_pdfium(argv[1]);
  if (!pdfium) return 1;
  const Functions f(pdfium);
  const int width = std::max(std::atoi(argv[2]), 1);
  for (int file = 3; file < argc; ++file) {
    const std::vector<unsigned char> bytes = qv::bench::raw::read_all(argv[file]);
    void* document = bytes.empty() ? nullptr : f.load(bytes.data(), bytes.size(), nullptr);
    if (!document) {
      std::printf("%s: does not open\n", argv[file]);
      continue;
    }
    const int pages = f.page_count(document);
    std::vector<std::pair<double, int>> psnr;  // dB, page
    double time[2] = {0, 0};
    for (int p = 0; p < pages; ++p) {
      void* page = f.load_page(document, p);
      if (!page) continue;
      const float w = std::max(f.width_of(page), 1.0f), h = std::max(f.height_of(page), 1.0f);
      const int bh = std::max(static_cast<int>(std::lround(h * static_cast<float>(width) / w)), 1);
      std::vector<unsigned char> drawn[2];
      for (int k = 0; k < 2; ++k) {
        const auto begin = std::chrono::steady_clock::now();
        void* bitmap = f.create(width, bh, k == 0 ? BGRA : BGRX, nullptr, 0);
        f.fill(bitmap, 0, 0, width, bh, 0xFFFFFFFF);
        f.render(bitmap, page, 0, 0, width, bh, 0, FLAGS);
        time[k] += seconds_since(begin);
        const auto* px = static_cast<const unsigned char*>(f.buffer(bitmap));
        drawn[k].assign(px, px + static_cast<std::size_t>(width) * bh * 4);
        f.destroy(bitmap);
      }
      f.close_page(page);
      double squared = 0;
      for (std::size_t i = 0; i < drawn[0].size(); ++i) {
        if (i % 4 == 3) continue;  // the fourth byte: 0xFF in BGRA on white, unused in BGRx
        const double d = static_cast<double>(drawn[0][i]) - drawn[1][i];
        squared += d * d;
      }
      const double mse = squared / (static_cast<double>(drawn[0].size()) * 3 / 4);
      psnr.emplace_back(mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse), p);
    }
    std::ranges::sort(psnr);
    const auto under = std::ranges::count_if(psnr, [](const auto& v) { return v.first < THRESHOLD_DB; });
    const auto identical = std::ranges::count_if(psnr, [](const auto& v) { return std::isinf(v.first); });
    std::printf("%s: %zu pages at %d px; %td identical both ways, %td under %.0f dB (target: none)\n", argv[file], psnr.size(),
                width, identical, under, THRESHOLD_DB);
    std::printf("  worst pages:");
    for (std::size_t i = 0; i < std::min<std::size_t>(psnr.size(), 8); ++i)
      std::printf(" %d (%.1f dB)", psnr[i].second + 1, psnr[i].first);
    std::printf("\n  rendering took %.2f s in BGRA, %.2f s in BGRx\n", time[0], time[1]);
    std::fflush(stdout);
  }
  return 0;
}
