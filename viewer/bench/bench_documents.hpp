#pragma once
// The documents the speed and memory measurements run on, made on first use and kept in a
// cache folder (nothing large lives in git):
//   - a text PDF that LibreOffice made from generated prose (235 pages), and copies of it cut
//     or repeated with qpdf to any page count (10, 1000, 10,000 ...);
//   - a graphics-heavy PDF of 200 pages: each page a unique 600 × 400 RGB Flate image, about
//     400 filled and stroked Bézier curves drawn with an alpha ExtGState, and 40 lines of
//     Helvetica (about 79 MB);
//   - a one-page invoice that LibreOffice made.
// The cache folder is $QV_BENCH_DATA, else ${XDG_CACHE_HOME:-~/.cache}/quillvane-bench.
// Every function throws std::runtime_error when a document cannot be made.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::bench {

std::filesystem::path data_folder();

// The LibreOffice text PDF with exactly `pages` pages (235 is the file LibreOffice wrote, cut to
// that count; other counts are qpdf copies of its pages, repeated in order).
std::filesystem::path libreoffice_text_pdf(std::size_t pages = 235);

// The 200-page graphics PDF.
std::filesystem::path graphics_pdf();

// A one-page invoice LibreOffice made (Liberation Sans, a table of line items; about 24 KB).
std::filesystem::path invoice_pdf();

// A finished child process: its wall time, its peak resident memory and whether it exited 0.
struct ProgramRun {
  double ms = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs a program (no shell, looked up on PATH; stdin, stdout and stderr as ours) and waits.
ProgramRun run_program(const std::vector<std::string>& argv);

// The middle value (the upper one of the two middle values for an even count); 0 for none.
double median(std::vector<double> values);

}  // namespace qv::bench
