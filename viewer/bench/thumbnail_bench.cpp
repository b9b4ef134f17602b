// The thumbnail host (quillvane-thumbnailer -s 256, a PNG of page 1) beside the least PDFium
// needs for the same picture (qv_raw_thumbnail: load PDFium, read the file, open it, render
// page 1), both as fresh processes as a file manager starts them, on the 235-page text PDF
// and the 200-page graphics PDF. Runs alternate between the two; the figures are medians of
// the wall time and of the peak resident memory (getrusage of the finished child). Each run
// writes a file that is not there yet, as a file manager's thumbnail cache hands out a new
// name each time (replacing a file costs the file system more than writing a new one).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_documents.hpp"

namespace {

constexpr int RUNS = 21;

}  // namespace

int main() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qv-thumbnail-bench-" + std::to_string(getpid()));
  std::filesystem::create_directory(folder);
  std::printf("%-10s %9s %9s %7s %12s %12s %9s %14s\n", "document", "ours_ms", "raw_ms", "ratio", "ours_peak_MB",
              "raw_peak_MB", "file_MB", "peak-file_MB");
  int failures = 0;
  for (const auto& [name, file] : {std::pair{"text", qv::bench::libreoffice_text_pdf(235)},
                                   std::pair{"graphics", qv::bench::graphics_pdf()}}) {
    std::vector<double> ours_ms, raw_ms, ours_mb, raw_mb;
    for (int i = 0; i < RUNS; ++i) {
      const std::filesystem::path out = folder / (std::string(name) + "-" + std::to_string(i) + ".png");
      const std::vector<std::string> ours_cmd = {QV_THUMBNAILER, "-s", "256", file.string(), out.string()};
      const std::vector<std::string> raw_cmd = {QV_RAW_THUMBNAIL, QV_PDFIUM_FOLDER, "256", file.string()};
      const qv::bench::ProgramRun a = i % 2 ? qv::bench::run_program(ours_cmd) : qv::bench::run_program(raw_cmd);
      const qv::bench::ProgramRun b = i % 2 ? qv::bench::run_program(raw_cmd) : qv::bench::run_program(ours_cmd);
      const qv::bench::ProgramRun& ours = i % 2 ? a : b;
      const qv::bench::ProgramRun& raw = i % 2 ? b : a;
      if (!ours.ok || !raw.ok) ++failures;
      ours_ms.push_back(ours.ms);
      raw_ms.push_back(raw.ms);
      ours_mb.push_back(ours.peak_mb);
      raw_mb.push_back(raw.peak_mb);
    }
    const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::printf("%-10s %9.1f %9.1f %7.2f %12.1f %12.1f %9.1f %14.1f\n", name, qv::bench::median(ours_ms), qv::bench::median(raw_ms),
                qv::bench::median(ours_ms) / qv::bench::median(raw_ms), qv::bench::median(ours_mb), qv::bench::median(raw_mb), file_mb, qv::bench::median(ours_mb) - file_mb);
  }
  std::filesystem::remove_all(folder);
  if (failures) std::fprintf(stderr, "%d runs failed\n", failures);
  return failures ? 1 : 0;
}
