// One large picture made into a PDF, as opening it does: the wall time and the peak resident
// memory of the run (the process does nothing else). Not a test: run it by hand, e.g.
//   build/viewer/bench/qv_large_image_bench make 16000 16000 grey /tmp/big.png
//   build/viewer/bench/qv_large_image_bench convert /tmp/big.png
// "make" writes a PNG of one colour (grey: 8-bit grey; rgb: 8-bit colour; rgba: with alpha);
// "convert" measures images_to_pdf on a file (and writes the PDF when given a second file).

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/image_encode.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/pdfium.hpp"
#include "../tests/pdf/test_images.hpp"

namespace {

double peak_megabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

int make(std::uint32_t width, std::uint32_t height, const std::string& kind, const std::string& file) {
  qv::Bytes png;
  if (kind == "grey") {
    png = qv::test::grey_png(width, height, 128);
  } else {
    qv::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 128)};
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = kind == "rgba" ? 100 : 255;
    png = *qv::encode_png(image);
  }
  qv::test::write_file(file, png);
  std::printf("%s: %u x %u %s, %zu bytes\n", file.c_str(), width, height, kind.c_str(), png.size());
  return 0;
}

int convert(const std::string& file, const std::string& output) {
  if (auto loaded = qv::find_and_load_pdfium(); !loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  std::vector<qv::ImageFile> images;
  images.push_back({file, qv::test::read_file(file)});
  const double before = peak_megabytes();
  const auto start = std::chrono::steady_clock::now();
  std::expected<qv::Bytes, std::string> pdf = qv::images_to_pdf(images);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (pdf && !output.empty()) qv::test::write_file(output, *pdf);
  if (pdf) std::printf("PDF of %zu bytes", pdf->size());
  else std::printf("error: %s", pdf.error().c_str());
  std::printf(" in %.2f s; peak resident %.0f MB (%.0f MB before the conversion)\n", seconds, peak_megabytes(), before);
  return pdf ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "make")
    return make(static_cast<std::uint32_t>(std::stoul(args[1])), static_cast<std::uint32_t>(std::stoul(args[2])), args[3],
                args[4]);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "convert") return convert(args[1], args.size() == 3 ? args[2] : "");
  std::fprintf(stderr, "usage: qv_large_image_bench make <width> <height> grey|rgb|rgba <file> | convert <file> [<pdf>]\n");
  return 64;
}
