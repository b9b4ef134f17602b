// What already leads stays ahead: merging two 200-page documents (merge_documents) beside
// qpdf's command line doing the same (--empty --pages a b), and setting and removing AES-256
// on the 235-page text PDF (apply_password, which rewrites and reopens the document) beside
// qpdf's --encrypt and --decrypt. Runs alternate; the figures are medians in milliseconds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "pdf/document.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/password.hpp"
#include "pdf/pdfium.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// An odd count lets the median be one measured run instead of the mean of two.
constexpr int RUNS = 7;

qv::Bytes read_file(const fs::path& path) {
  // A file that cannot be opened gives empty bytes here, not an error.
  std::ifstream in(path, std::ios::binary);
  return qv::Bytes(std::istreambuf_iterator<char>(in), {});
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void print(const char* what, double ours, double qpdf) {
  // The last column is ours divided by qpdf's, so below 1 means ours was quicker: 50 ms beside 200
  // ms prints 0.25.
  std::printf("%-34s %9.1f %9.1f %7.2f\n", what, ours, qpdf, ours / qpdf);
}

}  // namespace

int main() {
  if (!qv::find_and_load_pdfium()) return 1;
  const fs::path half = qv::bench::libreoffice_text_pdf(200);
  const fs::path text = qv::bench::libreoffice_text_pdf(235);
  // The process id keeps two benchmarks running at once from writing to the same files.
  const fs::path out = fs::temp_directory_path() / ("qv-keep-bench-" + std::to_string(getpid()) + ".pdf");
  const fs::path locked = fs::temp_directory_path() / ("qv-keep-bench-locked-" + std::to_string(getpid()) + ".pdf");
  const qv::Bytes half_bytes = read_file(half);
  const qv::Bytes text_bytes = read_file(text);
  // Any failed step clears this and nothing sets it again; the table is still printed, but the
  // exit status becomes 1.
  bool ok = true;

  std::vector<double> merge_ours, merge_qpdf, set_ours, set_qpdf, remove_ours, remove_qpdf;
  for (int i = 0; i < RUNS; ++i) {
    {
      // The inner scope frees the merged result after its time is taken and before qpdf starts.
      const Clock::time_point start = Clock::now();
      auto merged = qv::merge_documents({{"a.pdf", half_bytes}, {"b.pdf", half_bytes}});
      merge_ours.push_back(ms_since(start));
      ok = ok && merged.has_value();
    }
    const qv::bench::ProgramRun merged = qv::bench::run_program({"qpdf", "--empty", "--pages", half.string(), half.string(), "--", out.string()});
    merge_qpdf.push_back(merged.ms);
    ok = ok && merged.ok;

    // Opened afresh and untimed each round, so setting the password starts from the original bytes
    // every time.
    auto document = qv::load_document(qv::share_bytes(text_bytes), std::nullopt, std::nullopt);
    if (!document) return 1;
    Clock::time_point start = Clock::now();
    ok = ok && qv::apply_password(*document, std::string("secret")).has_value();
    set_ours.push_back(ms_since(start));
    start = Clock::now();
    // This works on the document the previous call has just protected, so the two calls must keep
    // this order.
    ok = ok && qv::apply_password(*document, std::nullopt).has_value();
    remove_ours.push_back(ms_since(start));

    // The user and owner passwords are the same, and the file written here is the input of the
    // decryption below.
    const qv::bench::ProgramRun set = qv::bench::run_program({"qpdf", "--encrypt", "secret", "secret", "256", "--", text.string(), locked.string()});
    const qv::bench::ProgramRun removed = qv::bench::run_program({"qpdf", "--password=secret", "--decrypt", locked.string(), out.string()});
    set_qpdf.push_back(set.ms);
    remove_qpdf.push_back(removed.ms);
    ok = ok && set.ok && removed.ok;
  }
  // Removing a file that was never written is no error, so this also holds after qpdf has failed.
  fs::remove(out);
  fs::remove(locked);

  using qv::bench::median;
  // The widths match those in print, which keeps the headings above their columns.
  std::printf("%-34s %9s %9s %7s\n", "", "ours_ms", "qpdf_ms", "ratio");
  print("merge 200 + 200 pages", median(merge_ours), median(merge_qpdf));
  print("AES-256 set (235 pages)", median(set_ours), median(set_qpdf));
  print("AES-256 remove (235 pages)", median(remove_ours), median(remove_qpdf));
  if (!ok) std::fprintf(stderr, "a run failed\n");
  return ok ? 0 : 1;
}
