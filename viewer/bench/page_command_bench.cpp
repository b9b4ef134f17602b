// Page commands on long documents beside qpdf's command line doing the same to the same file, in
// one run, interleaved (ours, then qpdf, per round); each figure is the median of the rounds.
//   rotate:  every page turned clockwise, RotatePages through run_document_command (the new bytes
//            written and the document reloaded from them), against qpdf --rotate=+90:1-z;
//   turn 1:  page 1 alone turned, against qpdf --rotate=+90:1;
//   reverse: ReorderPages with the last page first, against qpdf --pages . z-1;
//   delete:  DeletePages of page 1, against qpdf --pages . 2-z.
// The documents are the 200-page LibreOffice text PDF and the 200-page graphics PDF. "reload"
// is the part of ours spent opening the new bytes in PDFium (with every page's size).
//   qv_page_command_bench [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/pdfium.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Measurement {
  const char* name;
  std::function<qv::DocumentCommand(std::size_t pages)> command;
  std::vector<std::string> qpdf_args;  // between the input and the output file
};

// One command on a fresh state per round (opened outside the timing), then qpdf on the file.
void measure(const fs::path& file, const char* document_name, const Measurement& m, int rounds,
             const fs::path& scratch) {
  const qv::Bytes bytes = qv::test::read_file(file);
  std::vector<double> ours, reload, qpdf;
  for (int round = 0; round < rounds; ++round) {
    qv::DocumentState state;
    auto loaded = qv::load_document(qv::share_bytes(qv::Bytes(bytes)), std::nullopt, std::nullopt);
    if (!loaded) throw std::runtime_error(loaded.error().text);
    state.document = std::move(*loaded);
    const qv::DocumentCommand command = m.command(state.document->pages.size());

    Clock::time_point start = Clock::now();
    qv::run_document_command(state, command);
    ours.push_back(ms_since(start));
    if (state.error) throw std::runtime_error(*state.error);

    start = Clock::now();
    (void)qv::load_document_bytes(*state.document, state.document->bytes);
    reload.push_back(ms_since(start));

    std::vector<std::string> argv{"qpdf", file.string()};
    argv.insert(argv.end(), m.qpdf_args.begin(), m.qpdf_args.end());
    argv.push_back((scratch / "out.pdf").string());
    start = Clock::now();
    const qv::test::CommandResult r = qv::test::run_command(argv);
    qpdf.push_back(ms_since(start));
    if (r.exit_code != 0 && r.exit_code != 3) throw std::runtime_error("qpdf failed: " + r.err);
  }
  const double o = median(ours), q = median(qpdf);
  std::printf("%-8s %-9s ours %8.1f ms (reload %6.1f)   qpdf CLI %8.1f ms   ours/qpdf %.2f\n", m.name, document_name, o,
              median(reload), q, o / q);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (auto loaded = qv::find_and_load_pdfium(); !loaded) throw std::runtime_error(loaded.error());
    const fs::path text = qv::bench::libreoffice_text_pdf(200);
    const fs::path graphics = qv::bench::graphics_pdf();
    qv::test::TempDir scratch;

    const Measurement rotate{"rotate",
                             [](std::size_t n) {
                               std::vector<std::uint64_t> all(n);
                               std::iota(all.begin(), all.end(), 0);
                               return qv::RotatePages{all, true};
                             },
                             {"--rotate=+90:1-z"}};
    const Measurement turn_one{"turn 1", [](std::size_t) { return qv::RotatePages{{0}, true}; }, {"--rotate=+90:1"}};
    const Measurement reverse{"reverse",
                              [](std::size_t n) {
                                std::vector<std::uint64_t> order(n);
                                std::iota(order.rbegin(), order.rend(), 0);
                                return qv::ReorderPages{order};
                              },
                              {"--pages", ".", "z-1", "--"}};
    const Measurement remove{"delete", [](std::size_t) { return qv::DeletePages{{0}}; }, {"--pages", ".", "2-z", "--"}};

    std::printf("median of %d interleaved rounds, 200 pages each\n", rounds);
    for (const Measurement* m : {&rotate, &turn_one, &reverse, &remove}) {
      measure(text, "text", *m, rounds, scratch.path());
      measure(graphics, "graphics", *m, rounds, scratch.path());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
