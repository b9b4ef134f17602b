#include "pdfium_binding.hpp"

#include "module.hpp"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace qv::thumbs::pdfium {
namespace {

template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

#define QV_BIND(name) bind(library, #name, api.name)

// Loads libpdfium.so from the library's own folder (no other folder is searched), binds the
// functions and starts the library. Nothing when any step fails.
std::optional<Api> load_pdfium() {
  const std::optional<std::string> folder = module_folder(module_handle());
  if (!folder) return std::nullopt;
  const std::string path = (*folder == "/" ? std::string() : *folder) + "/libpdfium.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;

  Api api{};
  const bool bound =
      QV_BIND(FPDF_InitLibrary) && QV_BIND(FPDF_LoadMemDocument64) && QV_BIND(FPDF_GetLastError) &&
      QV_BIND(FPDF_CloseDocument) && QV_BIND(FPDF_LoadPage) && QV_BIND(FPDF_ClosePage) &&
      QV_BIND(FPDF_GetPageWidthF) && QV_BIND(FPDF_GetPageHeightF) && QV_BIND(FPDFBitmap_CreateEx) &&
      QV_BIND(FPDFBitmap_FillRect) && QV_BIND(FPDFBitmap_Destroy) &&
      QV_BIND(FPDF_RenderPageBitmap) && QV_BIND(FPDF_GetFormType) &&
      QV_BIND(FPDFDOC_InitFormFillEnvironment) && QV_BIND(FPDFDOC_ExitFormFillEnvironment) &&
      QV_BIND(FPDF_FFLDraw);
  if (!bound) {
    dlclose(library);
    return std::nullopt;
  }
  // Loaded for good: the library handle is never closed and PDFium never shut down.
  call(api.FPDF_InitLibrary);
  return api;
}

#undef QV_BIND

} // namespace

std::mutex& call_lock() noexcept {
  static std::mutex lock;
  return lock;
}

const Api* instance() noexcept {
  // Worked out once; a thread arriving meanwhile waits for the result.
  static const std::optional<Api> loaded = [] {
    try {
      return load_pdfium();
    } catch (...) {
      return std::optional<Api>();
    }
  }();
  return loaded ? &*loaded : nullptr;
}

} // namespace qv::thumbs::pdfium
