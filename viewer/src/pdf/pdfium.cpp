/*
 * Loads PDFium at run time and publishes its function table through one atomic pointer, which
 * every later call reads. Loading runs under the loader lock and takes the call lock inside it,
 * just for the library's initialisation. The helpers that need several PDFium calls in a row take
 * the call lock once and use the table directly.
 */
#include "pdf/pdfium.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pdf/ui_language.hpp"

namespace qv::pdfium {
namespace {

// The loaded library's bindings: filled at most once, never emptied or unloaded.
std::atomic<const Functions*> PDFIUM{nullptr};

// Held by the loader for its whole run, so two loads cannot both bind a library.
std::mutex& loader_lock() {
  static std::mutex lock;
  return lock;
}

std::string dl_error_text() {
  // dlerror() returns null when no error is pending, and a std::string must not be built from
  // null.
  const char* text = dlerror();
  return text ? text : "";
}

struct BindFailure {
  std::string function;
  std::string detail;  // dlerror()
};

// Looks every listed function up in `handle`; on failure names the missing function.
std::expected<void, BindFailure> bind_all(void* handle, Functions& fns) {
// The first dlerror() clears any older error, so the text read after a failed dlsym belongs to
// that lookup. The first missing name ends the binding and leaves `fns` partly filled, so the
// caller must discard it.
#define QV_PDFIUM_BIND(ret, name, params)                                \
  {                                                                      \
    dlerror();                                                           \
    void* symbol = dlsym(handle, #name);                                 \
    if (!symbol) return std::unexpected(BindFailure{#name, dl_error_text()}); \
    fns.name = reinterpret_cast<ret(*) params>(symbol);                  \
  }
  QV_PDFIUM_FUNCTIONS(QV_PDFIUM_BIND)
#undef QV_PDFIUM_BIND
  return {};
}

}  // namespace

namespace detail {

const Functions& bound_functions() {
  // Pairs with the release store in load_pdfium_from_folders: a thread that sees the pointer also
  // sees the filled table and the initialised library.
  const Functions* fns = PDFIUM.load(std::memory_order_acquire);
  if (!fns) {
    // A broken invariant: main never lets the program run without PDFium.
    std::fputs("PDFium nicht initialisiert\n", stderr);
    std::abort();
  }
  return *fns;
}

std::mutex& call_lock() {
  static std::mutex lock;
  return lock;
}

namespace {
thread_local std::chrono::nanoseconds LOCK_WAIT{0};
}  // namespace

// Reached only when the constructor's try_to_lock failed, so an uncontended call reads no clock.
// Waits add up per thread: 3 ms and later 5 ms make lock_wait() return 8 ms.
void CallLock::wait() {
  const auto begin = std::chrono::steady_clock::now();
  lock_.lock();
  LOCK_WAIT += std::chrono::steady_clock::now() - begin;
}

}  // namespace detail

std::chrono::nanoseconds lock_wait() { return detail::LOCK_WAIT; }

FPDF_DOCUMENT load_mem_document(const void* data, size_t size, FPDF_BYTESTRING password,
                                unsigned long& error) {
  // The calls below go through `fns`, since the qv::pdfium wrappers would take the same
  // non-recursive mutex again and deadlock.
  const Functions& fns = detail::bound_functions();
  const detail::CallLock lock;
  FPDF_DOCUMENT document = fns.FPDF_LoadMemDocument64(data, size, password);
  if (!document) error = fns.FPDF_GetLastError();
  return document;
}

std::vector<char32_t> text_page_codes(FPDF_TEXTPAGE text_page) {
  const Functions& fns = detail::bound_functions();
  const detail::CallLock lock;
  // A negative count, PDFium's sign of an error, becomes 0 and gives an empty result; cast to
  // size_t it would ask for an enormous vector.
  const int count = std::max(fns.FPDFText_CountChars(text_page), 0);
  std::vector<char32_t> codes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) codes[static_cast<std::size_t>(i)] = static_cast<char32_t>(fns.FPDFText_GetUnicode(text_page, i));
  return codes;
}

}  // namespace qv::pdfium

namespace qv {

bool pdfium_loaded() { return pdfium::PDFIUM.load(std::memory_order_acquire) != nullptr; }

std::expected<void, std::string> load_pdfium_from_folders(const std::vector<std::filesystem::path>& folders) {
  std::lock_guard loading(pdfium::loader_lock());
  // Checked under the loader lock, so a thread that waited for another's successful load returns
  // here instead of loading again.
  if (pdfium_loaded()) return {};

  std::string error = "libpdfium.so nicht gefunden";  // stored only in German; replaced by the first failure
  for (const auto& folder : folders) {
    const std::filesystem::path path = folder / "libpdfium.so";
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = std::string(tr("Loading ", "Laden von ")) + path.string() +
              tr(" failed (dlopen): ", " fehlgeschlagen (dlopen): ") + pdfium::dl_error_text();
      continue;
    }
    auto fns = std::make_unique<pdfium::Functions>();
    auto bound = pdfium::bind_all(handle, *fns);
    if (!bound) {
      // The dlsym error text was already copied into `bound`, so closing the library cannot
      // disturb it.
      dlclose(handle);
      error = std::string(tr("Binding ", "Binden von ")) + bound.error().function + " (" + path.string() +
              tr(") failed (dlsym): ", ") fehlgeschlagen (dlsym): ") + bound.error().detail;
      continue;
    }
    {
      std::lock_guard call(pdfium::detail::call_lock());
      // Called through `fns` because the wrappers abort while PDFIUM is still null, and before the
      // store so that no other thread can reach an uninitialised library.
      fns->FPDF_InitLibrary();
    }
    pdfium::PDFIUM.store(fns.release(), std::memory_order_release);  // never freed: PDFium stays loaded
    return {};
  }
  return std::unexpected(error);
}

}  // namespace qv
