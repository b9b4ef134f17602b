/*
 * Finds, reads and caches a font file for each of two weights. arial_font_bytes goes through
 * read_font, which takes the path from arial_font_path and the contents from load_font_file_once.
 * A failure in either step becomes a null pointer, which is cached just as a success is.
 */
#include "pdf/fonts.hpp"

#include <cstdint>
#include <fstream>
#include <system_error>

#include "pdf/system_fonts.hpp"

namespace qv {

namespace {

// Limits the buffer that is allocated before reading; a file of exactly this size is still
// accepted.
constexpr std::uintmax_t MAX_FONT_FILE_SIZE = std::uintmax_t{64} << 20;

SharedBytes read_font(bool bold) {
  const std::optional<std::filesystem::path> path = arial_font_path(bold);
  if (!path) return nullptr;
  std::optional<Bytes> bytes = load_font_file_once(*path);
  return bytes ? share_bytes(std::move(*bytes)) : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> arial_font_path(bool bold) {
  if (auto found = find_font_file("Liberation Sans", bold)) return found;
  std::filesystem::path fallback = bold ? "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
                                        : "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  // With an error code, a file system failure counts as "not there" instead of throwing.
  std::error_code error;
  if (std::filesystem::is_regular_file(fallback, error)) return fallback;
  return std::nullopt;
}

std::optional<Bytes> load_font_file_once(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > MAX_FONT_FILE_SIZE) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(size);
  // The read fails when fewer than `size` bytes arrive, so a file that shrank after it was
  // measured, or that could not be opened, gives none rather than a partly filled buffer.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

SharedBytes arial_font_bytes(bool bold) {
  // One cell per weight, filled on the first call for that weight (thread-safe static
  // initialisation), never retried.
  if (bold) {
    static const SharedBytes bold_cell = read_font(true);
    return bold_cell;
  }
  static const SharedBytes regular_cell = read_font(false);
  return regular_cell;
}

}  // namespace qv
