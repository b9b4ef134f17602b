#pragma once
// What the raw anchors share: PDFium loaded from a folder with dlopen and its functions looked
// up by name, with nothing of the program in between; the whole file read into memory at once.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qv::bench::raw {

inline void* open_pdfium(const std::string& folder) {
  return dlopen((folder + "/libpdfium.so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <class F>
F bind(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) {
    std::fprintf(stderr, "no %s in PDFium\n", name);
    std::exit(1);
  }
  return reinterpret_cast<F>(symbol);
}

// The functions a raw page render calls, bound from the loaded library (which is initialised).
struct RenderFunctions {
  explicit RenderFunctions(void* pdfium)
      : load(bind<void* (*)(const void*, size_t, const char*)>(pdfium, "FPDF_LoadMemDocument64")),
        load_page(bind<void* (*)(void*, int)>(pdfium, "FPDF_LoadPage")),
        width_of(bind<float (*)(void*)>(pdfium, "FPDF_GetPageWidthF")),
        height_of(bind<float (*)(void*)>(pdfium, "FPDF_GetPageHeightF")),
        create(bind<void* (*)(int, int, int, void*, int)>(pdfium, "FPDFBitmap_CreateEx")),
        fill(bind<void (*)(void*, int, int, int, int, unsigned long)>(pdfium, "FPDFBitmap_FillRect")),
        render(bind<void (*)(void*, void*, int, int, int, int, int, int)>(pdfium, "FPDF_RenderPageBitmap")) {
    bind<void (*)()>(pdfium, "FPDF_InitLibrary")();
  }
  void* (*load)(const void*, size_t, const char*);
  void* (*load_page)(void*, int);
  float (*width_of)(void*);
  float (*height_of)(void*);
  void* (*create)(int, int, int, void*, int);
  void (*fill)(void*, int, int, int, int, unsigned long);
  void (*render)(void*, void*, int, int, int, int, int, int);
};

// The file's bytes; empty when it cannot be read.
inline std::vector<unsigned char> read_all(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return {};
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return bytes;
}

}  // namespace qv::bench::raw
