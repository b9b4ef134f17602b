// Saving a document: PDFium's rewrite alone (what a save wrote before, changed or not) beside a
// save with nothing changed and a save with one cover mark, in one run, interleaved; sizes in
// bytes beside the original file's, times as medians in milliseconds.
//   qv_save_bench [FILE ...]
// With no files: the 235-page LibreOffice text PDF, the 200-page graphics PDF and pgfmanual.pdf
// (when installed). Each file is measured as it is and protected with AES-256.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document.hpp"
#include "pdf/password.hpp"
#include "pdf/pdfium.hpp"
#include "pdf/document_save.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 5;
const char* const PASSWORD = "bench-secret";

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// No text marks are saved here, so nothing is laid out.
struct NoLayout final : qv::TextLayouter {
  qv::SharedLaidOutText layout(qv::TextFont, std::string_view, float, qv::Rgba) const override {
    return std::make_shared<const qv::LaidOutText>();
  }
} const NO_LAYOUT;

template <typename Result>
qv::Bytes value_or_throw(Result result) {
  if (!result) throw std::runtime_error(result.error());
  return std::move(*result);
}

// What PDFium writes for the document unchanged: what every save wrote before saves kept the
// file's own bytes, and what a save with marks cost when PDFium wrote them in.
qv::Bytes pdfium_rewrite(const qv::Bytes& file, const std::optional<std::string>& password) {
  auto opened = qv::load_pdf_bytes(file, password);
  if (!opened) throw std::runtime_error(opened.error().text);
  return value_or_throw(qv::save_pdf_bytes(opened->get()));
}

// A state holding the document opened from `file`, with a path to save over.
qv::DocumentState open_state(const qv::Bytes& file, const std::optional<std::string>& password) {
  qv::DocumentState state;
  auto loaded = qv::load_document(qv::share_bytes(file), password, fs::path("/bench/saved.pdf"));
  if (!loaded) throw std::runtime_error(loaded.error().text);
  state.document = std::move(*loaded);
  return state;
}

// What a save of the state writes (through the hooks' atomic write).
qv::Bytes save(qv::DocumentState& state) {
  qv::Bytes written;
  qv::SaveHooks hooks;
  hooks.write_file_atomic = [&](const fs::path&, std::span<const std::uint8_t> bytes) {
    written.assign(bytes.begin(), bytes.end());
    return std::expected<void, std::string>();
  };
  hooks.finish_save = [](const fs::path&, const std::string&) {};
  if (!qv::save_marked_document(state, {}, NO_LAYOUT, hooks)) throw std::runtime_error(state.error.value_or("not saved"));
  return written;
}

void measure(const std::string& name, const qv::Bytes& file, const std::optional<std::string>& password) {
  std::vector<double> pdfium_ms, save_ms, marked_ms;
  std::size_t pdfium_size = 0, save_size = 0, marked_size = 0;
  for (int i = 0; i < RUNS; ++i) {
    Clock::time_point start = Clock::now();
    const qv::Bytes written = pdfium_rewrite(file, password);
    pdfium_ms.push_back(ms_since(start));
    pdfium_size = written.size();

    qv::DocumentState state = open_state(file, password);
    start = Clock::now();
    save_size = save(state).size();
    save_ms.push_back(ms_since(start));

    state.elements = {{qv::next_element_id(), 0, qv::Element::Cover{{{60, 60}, {200, 90}}}}};
    start = Clock::now();
    marked_size = save(state).size();
    marked_ms.push_back(ms_since(start));
  }
  const double original = static_cast<double>(file.size());
  const auto grown = [&](std::size_t size) { return 100 * (static_cast<double>(size) / original - 1); };
  std::printf("%-28s %11zu %11zu %+6.1f%% %11zu %+6.1f%% %11zu %+6.1f%% %9.1f %9.1f %9.1f\n", name.c_str(),
              file.size(), pdfium_size, grown(pdfium_size), save_size, grown(save_size), marked_size,
              grown(marked_size), qv::bench::median(pdfium_ms), qv::bench::median(save_ms),
              qv::bench::median(marked_ms));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (auto loaded = qv::find_and_load_pdfium(); !loaded) throw std::runtime_error(loaded.error());
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    if (files.empty()) {
      files = {qv::bench::libreoffice_text_pdf(235), qv::bench::graphics_pdf()};
      const fs::path manual = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";
      if (fs::exists(manual)) files.push_back(manual);
    }
    std::printf("%-28s %11s %11s %7s %11s %7s %11s %7s %9s %9s %9s\n", "file", "original", "PDFium", "", "saved", "",
                "with mark", "", "PDFium ms", "save ms", "mark ms");
    for (const fs::path& path : files) {
      const qv::Bytes plain = qv::test::read_file(path);
      measure(path.filename().string(), plain, std::nullopt);
      const qv::Bytes locked = value_or_throw(qv::rewrite_with_password(plain, std::nullopt, std::string(PASSWORD)));
      measure(path.filename().string() + " (AES-256)", locked, std::string(PASSWORD));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
