// A text box added to an invoice LibreOffice made, saved through the real save path (the marks
// flattened into the page, the document written over its file), then a second box with other
// characters added to the saved file in a later session and saved again. Prints the file sizes
// beside the invoice's own size, and whether pdftotext reads every box's text back
// (QV_TEXT_BOX_KEEP=1 keeps the saved file).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_documents.hpp"
#include "pdf/document.hpp"
#include "pdf/document_save.hpp"
#include "pdf/document_state.hpp"
#include "pdf/freetype_text_layout.hpp"
#include "pdf/pdfium.hpp"
#include "pdf/element.hpp"

namespace fs = std::filesystem;

namespace {

qv::Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return qv::Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opens `file`, adds one text box and saves it over the file; false on any failure.
bool add_text_box(const fs::path& file, const std::string& text, qv::Point at, const qv::TextLayouter& layouter,
                  float text_scale) {
  auto document = qv::load_document(qv::share_bytes(read_file(file)), std::nullopt, file);
  if (!document) return false;
  qv::DocumentState state;
  state.document = std::move(*document);
  state.elements.push_back(qv::Element{qv::next_element_id(), 0, qv::Element::Text{text, at, 14, {20, 20, 120, 255}, false}});
  qv::SaveHooks hooks;
  hooks.write_file_atomic = [](const fs::path& target, std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::unexpected(std::string("write failed"));
    return {};
  };
  hooks.finish_save = [](const std::string&, const std::string&) {};
  const qv::SaveRequest request{false, text_scale, true, "invoice", file.parent_path()};
  return qv::save_marked_document(state, request, layouter, hooks) && !state.error;
}

bool pdftotext_finds(const fs::path& file, const std::string& text) {
  const fs::path out = file.string() + ".txt";
  const std::string command = "pdftotext -enc UTF-8 '" + file.string() + "' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  const qv::Bytes read = read_file(out);
  fs::remove(out);
  return std::string(read.begin(), read.end()).find(text) != std::string::npos;
}

}  // namespace

int main() {
  if (!qv::find_and_load_pdfium()) return 1;
  auto files = qv::FreeTypeTextLayouter::system_font_files();
  if (!files) return 1;
  auto layouter = qv::FreeTypeTextLayouter::open(*files);
  if (!layouter) return 1;
  const float text_scale = qv::measure_text_scale(**layouter, true);

  const fs::path invoice = qv::bench::invoice_pdf();
  const fs::path file = fs::temp_directory_path() / ("qv-text-box-bench-" + std::to_string(getpid()) + ".pdf");
  fs::copy_file(invoice, file, fs::copy_options::overwrite_existing);
  const std::string first = "Paid 2024-09-30, thank you", second = "Zugestellt: Größe €·Łódź";
  const bool saved = add_text_box(file, first, {60, 760}, **layouter, text_scale);
  const std::uintmax_t once = fs::file_size(file);
  const bool saved_again = add_text_box(file, second, {60, 790}, **layouter, text_scale);
  const std::uintmax_t twice = fs::file_size(file);
  const bool readable = pdftotext_finds(file, "Paid") && pdftotext_finds(file, "Größe") &&
                        pdftotext_finds(file, "Łódź") && pdftotext_finds(file, "Invoice 2024-0917");
  // QV_TEXT_BOX_KEEP=1 keeps the saved file to look at.
  if (const char* keep = std::getenv("QV_TEXT_BOX_KEEP"); keep && *keep) std::printf("kept: %s\n", file.c_str());
  else fs::remove(file);

  std::printf("%-28s %10s\n", "file", "KB");
  std::printf("%-28s %10.1f\n", "invoice (anchor)", static_cast<double>(fs::file_size(invoice)) / 1024);
  std::printf("%-28s %10.1f   target <= 60\n", "+ one text box, saved", static_cast<double>(once) / 1024);
  std::printf("%-28s %10.1f\n", "+ a second box, saved again", static_cast<double>(twice) / 1024);
  std::printf("every text read back by pdftotext: %s\n", readable ? "yes" : "NO");
  return saved && saved_again && readable ? 0 : 1;
}
