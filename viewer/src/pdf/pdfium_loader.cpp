// Where the program looks for PDFium: beside its executable, then in the build-time folder.
// The current folder is never searched: a library planted in the working folder would run.

#include <system_error>

#include "pdf/pdfium.hpp"

#ifndef QV_PDFIUM_DEV_DIR
#error "QV_PDFIUM_DEV_DIR must name the build-time PDFium folder"
#endif

namespace qv {

std::vector<std::filesystem::path> pdfium_search_folders() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && executable.has_parent_path()) folders.push_back(executable.parent_path());
  folders.emplace_back(QV_PDFIUM_DEV_DIR);
  return folders;
}

std::expected<void, std::string> find_and_load_pdfium() {
  if (pdfium_loaded()) return {};
  return load_pdfium_from_folders(pdfium_search_folders());
}

}  // namespace qv
