// Makes the measurement documents (when missing) and prints their paths, one per line:
//   qv_bench_documents [PAGES ...]
// With no counts: the LibreOffice text PDF at 10, 235, 1000 and 10,000 pages, then the
// graphics PDF. Shell benchmarks use it to find their files.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench_documents.hpp"

int main(int argc, char** argv) {
  try {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::stoul(argv[i]));
    if (counts.empty()) counts = {10, 235, 1000, 10000};
    for (std::size_t pages : counts) std::printf("%s\n", qv::bench::libreoffice_text_pdf(pages).c_str());
    std::printf("%s\n", qv::bench::graphics_pdf().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
