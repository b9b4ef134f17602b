#pragma once
// The documents the speed and memory measurements run on, made on first use and kept in a
// cache folder (nothing large lives in git):
//   - a text PDF that LibreOffice made from generated prose (235 pages), and copies of it cut
//     or repeated with qpdf to any page count (10, 1000, 10,000 ...);
//   - a graphics-heavy PDF of 200 pages: each page a unique 600 × 400 RGB Flate image, about
//     400 filled and stroked Bézier curves drawn with an alpha ExtGState, and 40 lines of
//     Helvetica (about 79 MB).
// The cache folder is $QV_BENCH_DATA, else ${XDG_CACHE_HOME:-~/.cache}/quillvane-bench.
// Every function throws std::runtime_error when a document cannot be made.

#include <cstddef>
#include <filesystem>

namespace qv::bench {

std::filesystem::path data_folder();

// The LibreOffice text PDF with exactly `pages` pages (235 is the file LibreOffice wrote, cut to
// that count; other counts are qpdf copies of its pages, repeated in order).
std::filesystem::path libreoffice_text_pdf(std::size_t pages = 235);

// The 200-page graphics PDF.
std::filesystem::path graphics_pdf();

}  // namespace qv::bench
