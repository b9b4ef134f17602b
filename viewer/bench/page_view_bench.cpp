// The page view on the 1000-page LibreOffice text document, beside the raw PDFium calls the same work needs,
// in one run:
//   FirstTexture: the file's bytes until the first page's pixels are ready for the texture,
//     at 150 dpi (1240 pixels wide). Raw: open, load page 1, render; "raw+sizes" also asks for
//     every page's size, which laying the pages out needs.
//   ScrollFrames: frames of the page view (headless GUI) scrolling down at 100 %, 40 logical
//     pixels a frame, without the time of the (at most two) pages rendered in a frame; the
//     texture cache is checked against its limits after every frame.
//   Rotate: one rotation of page 1 as a document command. Raw: load the page, set /Rotate,
//     save, open the saved bytes; "raw+sizes" again adds every page's size.
// The counters give milliseconds per run and our overhead over raw PDFium in percent.

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/app.hpp"
#include "bench_documents.hpp"
#include "app/page_layout.hpp"
#include "app/page_view.hpp"
#include "app/ui/central_panel.hpp"
#include "../tests/app/app_fakes.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/pdfium.hpp"
#include "pdf/pdfium_handles.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PAGES = 1000;
constexpr float DPI150_ZOOM = 150.0f / 72.0f;
constexpr std::int32_t DPI150_WIDTH = 1240;  // an A4 page at 150 dpi

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The 1000-page copy of the LibreOffice text PDF, read once.
const qv::Bytes& text_document() {
  static const qv::Bytes bytes = [] {
    std::ifstream in(qv::bench::libreoffice_text_pdf(PAGES), std::ios::binary);
    return qv::Bytes(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Textures that only count: when the first one was made, and how many pixels live.
class CountingTextures final : public qv::TextureService {
 public:
  qv::TextureId create(std::string_view, const qv::RgbaImage& image) override {
    if (!first_made) first_made = Clock::now();
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    live[next] = pixels;
    live_pixels += pixels;
    largest = std::max(largest, pixels);
    most_live = std::max(most_live, live.size());
    most_live_pixels = std::max(most_live_pixels, live_pixels);
    return next++;
  }
  void update(qv::TextureId, const qv::RgbaImage&) override {}
  void free(qv::TextureId texture) override {
    live_pixels -= live[texture];
    live.erase(texture);
  }
  std::uint32_t max_side() const override { return 16384; }  // what desktop OpenGL drivers allow

  std::optional<Clock::time_point> first_made;
  std::map<qv::TextureId, std::uint64_t> live;
  std::uint64_t live_pixels = 0, largest = 0, most_live_pixels = 0;
  std::size_t most_live = 0;
  qv::TextureId next = 1;
};

// An App over fakes whose textures are counted.
struct BenchApp {
  BenchApp() : app(qv::AppServices{textures, dialogs, clock, layouter, jobs}, qv::Settings{}) {}
  ~BenchApp() {
    app.document.reset();
    app.clear_document_caches();
  }
  CountingTextures textures;
  qv::test::FakeDialogs dialogs;
  qv::SteadyClock clock;
  qv::test::FakeLayouter layouter;
  qv::test::FakeJobs jobs;
  qv::test::FakeShell shell;
  qv::App app;
};

bool pdfium_ready(benchmark::State& state) {
  if (qv::find_and_load_pdfium()) return true;
  state.SkipWithError("PDFium did not load");
  return false;
}

void report(benchmark::State& state, double ours, double raw, double raw_sizes, int runs) {
  state.counters["ours_ms"] = ours / runs;
  state.counters["raw_ms"] = raw / runs;
  state.counters["raw+sizes_ms"] = raw_sizes / runs;
  state.counters["over_raw_%"] = 100.0 * (ours - raw) / raw;
  state.counters["over_raw+sizes_%"] = 100.0 * (ours - raw_sizes) / raw_sizes;
}

// Every page's size, as the layout needs it.
void read_all_sizes(qv::pdfium::FPDF_DOCUMENT document) {
  const int count = qv::pdfium::FPDF_GetPageCount(document);
  qv::pdfium::FS_SIZEF size{};
  for (int i = 0; i < count; ++i) qv::pdfium::FPDF_GetPageSizeByIndexF(document, i, &size);
  benchmark::DoNotOptimize(size);
}

// ---- The first page's texture ----

double raw_first_texture(const qv::Bytes& bytes, bool with_sizes) {
  using namespace qv::pdfium;
  const Clock::time_point start = Clock::now();
  unsigned long error = 0;
  FPDF_DOCUMENT document = load_mem_document(bytes.data(), bytes.size(), nullptr, error);
  if (with_sizes) read_all_sizes(document);
  {
    qv::ScopedPage page = qv::load_page(document, 0);
    const int height = static_cast<int>(std::lround(FPDF_GetPageHeightF(page.get()) * DPI150_WIDTH / FPDF_GetPageWidthF(page.get())));
    qv::ScopedBitmap bitmap(FPDFBitmap_CreateEx(DPI150_WIDTH, height, FPDFBitmap_BGRA, nullptr, 0));
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, DPI150_WIDTH, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, DPI150_WIDTH, height, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
    benchmark::DoNotOptimize(FPDFBitmap_GetBuffer(bitmap.get()));
  }
  const double elapsed = ms_since(start);
  FPDF_CloseDocument(document);
  return elapsed;
}

// From the bytes through the document's opening and the page view's first frame until the
// first page's texture is made; `opening` receives the time the opening alone took.
double our_first_texture(const qv::Bytes& bytes, double& opening) {
  BenchApp b;
  qv::SharedBytes shared = qv::share_bytes(qv::Bytes(bytes));
  const Clock::time_point start = Clock::now();
  auto document = qv::load_document(std::move(shared), std::nullopt, std::nullopt);
  opening += ms_since(start);
  b.app.document = std::move(*document);
  b.app.zoom = DPI150_ZOOM;
  const qv::PageLayout layout = qv::layout_pages(b.app, 1400);
  qv::update_page_textures(b.app, layout, {{0, 0}, {1400, 900}}, 1.0f);
  qv::run_page_renders(b.app, b.shell);  // in this process: the bench names no render helper
  return std::chrono::duration<double, std::milli>(*b.textures.first_made - start).count();
}

void BM_FirstTexture(benchmark::State& state) {
  if (!pdfium_ready(state)) return;
  const qv::Bytes& bytes = text_document();
  double ours = 0, opening = 0, raw = 0, raw_sizes = 0;
  int runs = 0;
  for (auto _ : state) {
    raw += raw_first_texture(bytes, false);
    raw_sizes += raw_first_texture(bytes, true);
    ours += our_first_texture(bytes, opening);
    ++runs;
  }
  report(state, ours, raw, raw_sizes, runs);
  state.counters["ours_opening_ms"] = opening / runs;  // the document with every page's geometry
}

// ---- Scrolling ----

void BM_ScrollFrames(benchmark::State& state) {
  if (!pdfium_ready(state)) return;
  constexpr int FRAMES = 2000;
  constexpr float STEP = 40.0f;
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {1000, 800};
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));

  BenchApp b;
  b.app.document = qv::test::open_fixture(text_document());
  b.app.fit_width = false;
  b.app.zoom = 1.0f;

  double own_total = 0, own_max = 0, render_total = 0;
  int frames = 0, over_4ms = 0, renders = 0;
  bool within_limits = true;
  for (auto _ : state) {
    const auto rendering_at_start = b.app.rendering_time;
    const qv::TextureId made_at_start = b.textures.next;
    for (int f = 0; f < FRAMES; ++f) {
      b.app.scroll_request = qv::Point{0, STEP * static_cast<float>(f)};
      const auto rendered_before = b.app.rendering_time;
      const Clock::time_point start = Clock::now();
      ImGui::NewFrame();
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("##central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      qv::show_document_view(b.app, b.shell);
      ImGui::End();
      ImGui::Render();
      qv::run_page_renders(b.app, b.shell);  // the renders this frame asked for, in this process
      const double own =
          ms_since(start) - std::chrono::duration<double, std::milli>(b.app.rendering_time - rendered_before).count();
      own_total += own;
      own_max = std::max(own_max, own);
      if (own > 4.0) ++over_4ms;
      ++frames;
      // Every texture within 24 million pixels; textures only for the wanted pages and two either side.
      const qv::Rect visible{b.app.scroll, {b.app.scroll.x + b.app.view_rect.width(), b.app.scroll.y + b.app.view_rect.height()}};
      const auto wanted = qv::wanted_pages(qv::layout_pages(b.app, b.app.view_rect.width()), visible);
      if (b.textures.largest > qv::PAGE_TEXTURE_MAX_PIXELS || b.textures.live.size() > wanted.size() + 4) within_limits = false;
    }
    render_total += std::chrono::duration<double, std::milli>(b.app.rendering_time - rendering_at_start).count();
    renders += static_cast<int>(b.textures.next - made_at_start);
    b.app.clear_document_caches();
  }
  state.counters["own_ms_per_frame"] = own_total / frames;
  state.counters["own_ms_max"] = own_max;
  state.counters["frames_over_4ms"] = over_4ms;
  state.counters["renders"] = renders;
  state.counters["render_ms_each"] = renders ? render_total / renders : 0;
  state.counters["most_textures"] = static_cast<double>(b.textures.most_live);
  state.counters["most_texture_Mpx"] = static_cast<double>(b.textures.most_live_pixels) / 1e6;
  state.counters["within_limits"] = within_limits ? 1 : 0;
  if (!within_limits) state.SkipWithError("the texture cache left its limits");
  b.app.document.reset();
  ImGui::DestroyContext(context);
}

// ---- Rotating one page ----

double raw_rotate(qv::pdfium::FPDF_DOCUMENT& document, bool with_sizes) {
  using namespace qv::pdfium;
  const Clock::time_point start = Clock::now();
  {
    qv::ScopedPage page = qv::load_page(document, 0);
    FPDFPage_SetRotation(page.get(), (FPDFPage_GetRotation(page.get()) + 1) % 4);
  }
  std::expected<qv::Bytes, std::string> saved = qv::save_pdf_bytes(document);
  unsigned long error = 0;
  FPDF_DOCUMENT reloaded = load_mem_document(saved->data(), saved->size(), nullptr, error);
  if (with_sizes) read_all_sizes(reloaded);
  const double elapsed = ms_since(start);
  FPDF_CloseDocument(reloaded);  // the next run turns the same page of the first document again
  return elapsed;
}

void BM_Rotate(benchmark::State& state) {
  if (!pdfium_ready(state)) return;
  const qv::Bytes& bytes = text_document();
  unsigned long error = 0;
  qv::pdfium::FPDF_DOCUMENT raw_document = qv::pdfium::load_mem_document(bytes.data(), bytes.size(), nullptr, error);
  BenchApp b;
  b.app.document = qv::test::open_fixture(bytes);
  double ours = 0, raw = 0, raw_sizes = 0;
  int runs = 0;
  for (auto _ : state) {
    raw += raw_rotate(raw_document, false);
    raw_sizes += raw_rotate(raw_document, true);
    const Clock::time_point start = Clock::now();
    qv::run_document_command(b.app, qv::RotatePages{{0}, true});
    ours += ms_since(start);
    if (b.app.error) state.SkipWithError(b.app.error->c_str());
    b.app.undo.clear();
    ++runs;
  }
  report(state, ours, raw, raw_sizes, runs);
  qv::pdfium::FPDF_CloseDocument(raw_document);
}

BENCHMARK(BM_FirstTexture)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScrollFrames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Rotate)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
