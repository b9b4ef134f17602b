// The thumbnail host (quillvane-thumbnailer -s 256, a PNG of page 1) beside the least PDFium
// needs for the same picture (qv_raw_thumbnail: load PDFium, read the file, open it, render
// page 1), both as fresh processes as a file manager starts them, on the 235-page text PDF
// and the 200-page graphics PDF. Runs alternate between the two; the figures are medians of
// the wall time and of the peak resident memory (getrusage of the finished child).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_documents.hpp"

extern char** environ;

namespace {

constexpr int RUNS = 9;

struct Run {
  double ms = 0;
  double peak_mb = 0;
  bool ok = false;
};

Run run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  Run result;
  result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("qv-thumbnail-bench-" + std::to_string(getpid()) + ".png");
  std::printf("%-10s %9s %9s %7s %12s %12s %9s %14s\n", "document", "ours_ms", "raw_ms", "ratio", "ours_peak_MB",
              "raw_peak_MB", "file_MB", "peak-file_MB");
  int failures = 0;
  for (const auto& [name, file] : {std::pair{"text", qv::bench::libreoffice_text_pdf(235)},
                                   std::pair{"graphics", qv::bench::graphics_pdf()}}) {
    std::vector<double> ours_ms, raw_ms, ours_mb, raw_mb;
    for (int i = 0; i < RUNS; ++i) {
      const std::vector<std::string> ours_cmd = {QV_THUMBNAILER, "-s", "256", file.string(), out.string()};
      const std::vector<std::string> raw_cmd = {QV_RAW_THUMBNAIL, QV_PDFIUM_FOLDER, "256", file.string()};
      const Run a = i % 2 ? run(ours_cmd) : run(raw_cmd);
      const Run b = i % 2 ? run(raw_cmd) : run(ours_cmd);
      const Run& ours = i % 2 ? a : b;
      const Run& raw = i % 2 ? b : a;
      if (!ours.ok || !raw.ok) ++failures;
      ours_ms.push_back(ours.ms);
      raw_ms.push_back(raw.ms);
      ours_mb.push_back(ours.peak_mb);
      raw_mb.push_back(raw.peak_mb);
    }
    const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::printf("%-10s %9.1f %9.1f %7.2f %12.1f %12.1f %9.1f %14.1f\n", name, median(ours_ms), median(raw_ms),
                median(ours_ms) / median(raw_ms), median(ours_mb), median(raw_mb), file_mb, median(ours_mb) - file_mb);
  }
  std::filesystem::remove(out);
  if (failures) std::fprintf(stderr, "%d runs failed\n", failures);
  return failures ? 1 : 0;
}
