// The anchor of the thumbnail measurement: what a thumbnail needs from PDFium and nothing
// else. Loads libpdfium.so from the given folder, reads the file into memory in one go, opens
// it, and renders page 1 with its longer edge SIZE pixels onto white in BGRA (as the thumbnail
// library does), then exits. No PNG is written.
//   qv_raw_thumbnail PDFIUM_FOLDER SIZE INPUT
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

template <class F>
F bind(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    std::fprintf(stderr, "qv_raw_thumbnail: no %s\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F>(symbol);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* pdfium = dlopen((std::string(argv[1]) + "/libpdfium.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!pdfium) return 1;
  auto init = bind<void (*)()>(pdfium, "FPDF_InitLibrary");
  auto load = bind<void* (*)(const void*, size_t, const char*)>(pdfium, "FPDF_LoadMemDocument64");
  auto load_page = bind<void* (*)(void*, int)>(pdfium, "FPDF_LoadPage");
  auto width_of = bind<float (*)(void*)>(pdfium, "FPDF_GetPageWidthF");
  auto height_of = bind<float (*)(void*)>(pdfium, "FPDF_GetPageHeightF");
  auto create = bind<void* (*)(int, int, int, void*, int)>(pdfium, "FPDFBitmap_CreateEx");
  auto fill = bind<void (*)(void*, int, int, int, int, unsigned long)>(pdfium, "FPDFBitmap_FillRect");
  auto render = bind<void (*)(void*, void*, int, int, int, int, int, int)>(pdfium, "FPDF_RenderPageBitmap");
  init();

  const int fd = open(argv[3], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  close(fd);

  void* document = load(bytes.data(), bytes.size(), nullptr);
  void* page = document ? load_page(document, 0) : nullptr;
  if (!page) return 1;
  const float w = std::max(width_of(page), 1.0f), h = std::max(height_of(page), 1.0f);
  const float scale = static_cast<float>(std::atoi(argv[2])) / std::max(w, h);
  const int bw = std::max(static_cast<int>(std::lround(w * scale)), 1);
  const int bh = std::max(static_cast<int>(std::lround(h * scale)), 1);
  void* bitmap = create(bw, bh, 4, nullptr, 0);
  fill(bitmap, 0, 0, bw, bh, 0xFFFFFFFF);
  render(bitmap, page, 0, 0, bw, bh, 0, 0x01 | 0x10);
  return 0;  // the process ends here: nothing to close for a measurement
}
