// Rendering and opening beside raw PDFium doing the same work, in one run, interleaved page by
// page (the order swapped every other run, so neither side profits from the other's caches):
//   FullRender96/text, /graphics: every page of the 235-page LibreOffice text PDF and the first
//     pages of the 200-page graphics PDF at 96 dpi as printing and export render them
//     (render_page_dpi). Raw: load the page, a BGRA bitmap filled white, FPDF_RenderPageBitmap
//     with the same flags, close the page; "raw_bgrx" the same in BGRx, PDFium's quickest
//     format. "identical" is 1 when every page's pixels equal raw BGRA's byte for byte.
//   Opening/10, /10000: the bytes of the 10- and 10,000-page copies of the text PDF until the
//     Document stands (load_document: the PDFium document, its form environment, the page
//     geometry it holds at once). Raw: FPDF_LoadMemDocument64 and FPDF_GetPageCount.
// Counters are milliseconds per run (medians over the runs) and ratios ours / raw.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/pdfium.hpp"
#include "pdf/pdfium_handles.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float DPI = 96;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

using qv::bench::median;

qv::SharedBytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return qv::share_bytes(qv::Bytes(std::istreambuf_iterator<char>(in), {}));
}

bool pdfium_ready(benchmark::State& state) {
  if (qv::find_and_load_pdfium()) return true;
  state.SkipWithError("PDFium did not load");
  return false;
}

// ---- Full render ----

// One page the raw way; `out` receives its pixels in R, G, B, A order when given.
double raw_render(qv::pdfium::FPDF_DOCUMENT document, int index, int format, std::vector<std::uint8_t>* out) {
  using namespace qv::pdfium;
  const Clock::time_point start = Clock::now();
  qv::ScopedPage page = qv::load_page(document, index);
  const int width = std::max(qv::round_to_i32(DPI * (qv::usable_page_extent(FPDF_GetPageWidthF(page.get())) / 72.0f)), 1);
  const float scale = static_cast<float>(width) / qv::usable_page_extent(FPDF_GetPageWidthF(page.get()));
  const int height = std::max(qv::round_to_i32(qv::usable_page_extent(FPDF_GetPageHeightF(page.get())) * scale), 1);
  qv::ScopedBitmap bitmap(FPDFBitmap_CreateEx(width, height, format, nullptr, 0));
  FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0,
                        FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER | FPDF_PRINTING);
  benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
  const double elapsed = ms_since(start);
  if (out) {
    const auto* buffer = static_cast<const std::uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = FPDFBitmap_GetStride(bitmap.get());
    out->clear();
    for (int y = 0; y < height; ++y)
      out->insert(out->end(), buffer + static_cast<std::ptrdiff_t>(y) * stride,
                  buffer + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(width) * 4);
  }
  return elapsed;
}

void full_render(benchmark::State& state, const std::filesystem::path& file, int pages) {
  if (!pdfium_ready(state)) return;
  const qv::SharedBytes bytes = read_file(file);
  auto ours_document = qv::load_pdf_bytes(bytes, std::nullopt);
  unsigned long error = 0;
  qv::pdfium::FPDF_DOCUMENT raw_document = qv::pdfium::load_mem_document(bytes->data(), bytes->size(), nullptr, error);
  if (!ours_document || !raw_document) {
    state.SkipWithError("the document did not open");
    return;
  }
  pages = std::min(pages, qv::pdfium::FPDF_GetPageCount(raw_document));
  std::vector<double> ours_runs, bgra_runs, bgrx_runs;
  bool identical = true, first = true;
  int run = 0;
  std::vector<std::uint8_t> expected;
  for (auto _ : state) {
    double ours = 0, bgra = 0, bgrx = 0;
    for (int i = 0; i < pages; ++i) {
      auto ours_page = [&] {
        const Clock::time_point start = Clock::now();
        std::optional<qv::PageBitmap> bitmap = qv::render_page_dpi(*ours_document, static_cast<std::uint64_t>(i), DPI);
        ours += ms_since(start);
        if (first) identical = identical && bitmap && bitmap->pixels == expected;
      };
      if (first) raw_render(raw_document, i, qv::pdfium::FPDFBitmap_BGRA, &expected);
      if (run % 2) {
        ours_page();
        bgra += raw_render(raw_document, i, qv::pdfium::FPDFBitmap_BGRA, nullptr);
        bgrx += raw_render(raw_document, i, qv::pdfium::FPDFBitmap_BGRx, nullptr);
      } else {
        bgrx += raw_render(raw_document, i, qv::pdfium::FPDFBitmap_BGRx, nullptr);
        bgra += raw_render(raw_document, i, qv::pdfium::FPDFBitmap_BGRA, nullptr);
        ours_page();
      }
    }
    first = false;
    ++run;
    ours_runs.push_back(ours);
    bgra_runs.push_back(bgra);
    bgrx_runs.push_back(bgrx);
  }
  qv::pdfium::FPDF_CloseDocument(raw_document);
  const double o = median(ours_runs), a = median(bgra_runs), x = median(bgrx_runs);
  state.counters["pages"] = pages;
  state.counters["ours_ms"] = o;
  state.counters["raw_bgra_ms"] = a;
  state.counters["raw_bgrx_ms"] = x;
  state.counters["ours/raw_bgra"] = o / a;
  state.counters["ours/raw_bgrx"] = o / x;
  state.counters["identical"] = identical ? 1 : 0;
  if (!identical) state.SkipWithError("the pixels differ from raw PDFium's BGRA render");
}

void BM_FullRender96_text(benchmark::State& state) { full_render(state, qv::bench::libreoffice_text_pdf(235), 235); }
void BM_FullRender96_graphics(benchmark::State& state) { full_render(state, qv::bench::graphics_pdf(), 12); }

// ---- Opening ----

void BM_Opening(benchmark::State& state) {
  if (!pdfium_ready(state)) return;
  const qv::SharedBytes small = read_file(qv::bench::libreoffice_text_pdf(10));
  const qv::SharedBytes large = read_file(qv::bench::libreoffice_text_pdf(10000));
  std::vector<double> ours_small, ours_large, raw_small, raw_large;
  auto ours = [](const qv::SharedBytes& bytes) {
    const Clock::time_point start = Clock::now();
    auto document = qv::load_document(bytes, std::nullopt, std::nullopt);
    const double elapsed = ms_since(start);
    if (!document) throw std::runtime_error("did not open");
    return elapsed;
  };
  auto raw = [](const qv::SharedBytes& bytes) {
    const Clock::time_point start = Clock::now();
    unsigned long error = 0;
    qv::pdfium::FPDF_DOCUMENT document = qv::pdfium::load_mem_document(bytes->data(), bytes->size(), nullptr, error);
    benchmark::DoNotOptimize(qv::pdfium::FPDF_GetPageCount(document));
    const double elapsed = ms_since(start);
    qv::pdfium::FPDF_CloseDocument(document);
    return elapsed;
  };
  for (auto _ : state) {
    raw_small.push_back(raw(small));
    ours_small.push_back(ours(small));
    raw_large.push_back(raw(large));
    ours_large.push_back(ours(large));
  }
  state.counters["ours_10_ms"] = median(ours_small);
  state.counters["raw_10_ms"] = median(raw_small);
  state.counters["ours_10000_ms"] = median(ours_large);
  state.counters["raw_10000_ms"] = median(raw_large);
  state.counters["ours_growth_ms"] = median(ours_large) - median(ours_small);
  state.counters["raw_growth_ms"] = median(raw_large) - median(raw_small);
}

BENCHMARK(BM_FullRender96_text)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FullRender96_graphics)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
