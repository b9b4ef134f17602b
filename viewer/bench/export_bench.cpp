// Exporting a 250-page text document at 150 dpi as PNG and as JPEG, beside MuPDF's
// `mutool draw` (PNG) and poppler's `pdftoppm` (JPEG) on the same file when they are
// installed. The counter "pages/s" compares them.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>

#include "export/export_job.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/pdfium.hpp"
#include "platform/process_runner.hpp"

namespace {

// Sets the document length, the expected progress and the rate alike, so the tools' figures stay
// comparable.
constexpr std::size_t PAGES = 250;
// The external tools get the same resolution as the text "150" in their arguments; change those
// with it.
constexpr float DPI = 150;

// A4 pages of running text, built once.
const qv::Bytes& text_document() {
  // Filled on the first call and returned by reference, so the exports and the external tools work
  // on the same bytes.
  static const qv::Bytes bytes = qv::test::running_text_pdf(PAGES);
  return bytes;
}

void report(benchmark::State& state) {
  // Must run after the loop, when the iteration count is final. kIsRate divides by the measured
  // time: 2 iterations of 250 pages in 10 s give 50 pages/s.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(PAGES * state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void export_pages(benchmark::State& state, qv::ExportFormat format) {
  if (!qv::find_and_load_pdfium()) {
    state.SkipWithError("PDFium did not load");
    return;
  }
  std::vector<std::size_t> pages(PAGES);
  // Zero-based indexes 0 to 249, which select the whole document.
  std::iota(pages.begin(), pages.end(), 0);
  for (auto _ : state) {
    qv::test::TempDir dir;
    qv::BackgroundJob job = qv::BackgroundJob::start(qv::JobKind::Export, PAGES);
    qv::run_export_job({{qv::ExportTarget::Folder, dir.path()}, text_document(), std::nullopt, pages, "bench", DPI,
                        format, job.report()});
    // A missing outcome, a failed one and a short page count all count as failure; otherwise an
    // incomplete export would look fast.
    auto outcome = job.take_outcome();
    if (!outcome || !*outcome || job.pages_done() != PAGES) state.SkipWithError("export failed");
  }
  report(state);
}

// Runs a program on the document in a fresh folder per iteration; `args` may name
// {pdf} and {out}.
void run_tool(benchmark::State& state, const char* program, std::vector<std::string> args) {
  const char* path = std::getenv("PATH");
  // Looked up before any work, so a machine without the tool shows a skipped benchmark.
  auto found = qv::find_program(program, path ? path : "/usr/bin:/bin");
  if (!found) {
    state.SkipWithError((std::string(program) + " is not installed").c_str());
    return;
  }
  // Written once outside the timed loop; `source` must stay in scope while the tool reads the
  // file.
  qv::test::TempDir source;
  const std::filesystem::path pdf = source.write("text.pdf", text_document());
  for (auto _ : state) {
    qv::test::TempDir dir;
    qv::ProcessRequest request{*found, {}, std::chrono::minutes(10)};
    for (const std::string& a : args) {
      std::string arg = a;
      // Works on a copy, since `args` serves each iteration anew. Only the first occurrence per
      // argument is replaced, and 5 is the length of either placeholder.
      if (auto at = arg.find("{pdf}"); at != std::string::npos) arg.replace(at, 5, pdf.string());
      if (auto at = arg.find("{out}"); at != std::string::npos) arg.replace(at, 5, dir.path().string());
      request.args.push_back(arg);
    }
    auto result = qv::run_process(request);
    // Null when the result holds something other than a finished process, so that case fails like
    // a nonzero exit.
    auto* finished = std::get_if<qv::ProcessFinished>(&result);
    if (!finished || finished->exit_code != 0) state.SkipWithError("the program failed");
  }
  report(state);
}

void BM_ExportPng(benchmark::State& state) { export_pages(state, qv::ExportFormat::Png); }
void BM_ExportJpeg(benchmark::State& state) { export_pages(state, qv::ExportFormat::Jpg); }
void BM_MutoolDrawPng(benchmark::State& state) {
  // mutool replaces %d with the page number, giving one file per page.
  run_tool(state, "mutool", {"draw", "-q", "-r", "150", "-o", "{out}/page%d.png", "{pdf}"});
}
void BM_PdftoppmJpeg(benchmark::State& state) {
  run_tool(state, "pdftoppm", {"-r", "150", "-jpeg", "{pdf}", "{out}/page"});
}

// Wall time is used because the external tools do their work in child processes, whose CPU time
// this process's own clock would miss.
BENCHMARK(BM_ExportPng)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MutoolDrawPng)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportJpeg)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PdftoppmJpeg)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
