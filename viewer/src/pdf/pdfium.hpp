#pragma once
// The PDFium binding. PDFium is not linked: it is loaded at run time (libpdfium.so) and every
// function listed in "pdf/pdfium_api.hpp" is looked up by name.
//
// Calling PDFium: `qv::pdfium::FPDF_LoadPage(doc, 0)` and so on. Each of these names is a
// function that takes the process-wide PDFium lock for that one call and calls the bound
// function; PDFium is not thread-safe. The lock is held across several calls only by the
// helpers declared at the end of this namespace, each of which says why. Calling one
// before the library is loaded stops the program with "PDFium nicht initialisiert".

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/pdfium_api.hpp"

namespace qv::pdfium {

// The bound functions, one pointer per listed function.
struct Functions {
#define QV_PDFIUM_POINTER(ret, name, params) ret(*name) params = nullptr;
  QV_PDFIUM_FUNCTIONS(QV_PDFIUM_POINTER)
#undef QV_PDFIUM_POINTER
};

namespace detail {
// The installed bindings; stops the program with "PDFium nicht initialisiert" when PDFium
// has not been loaded.
const Functions& bound_functions();
// The process-wide PDFium call lock.
std::mutex& call_lock();

// Holds the call lock while it lives. Taken at once when it is free; otherwise the wait is
// added to the calling thread's lock_wait().
class CallLock {
 public:
  CallLock() : lock_(call_lock(), std::try_to_lock) {
    if (!lock_.owns_lock()) wait();
  }

 private:
  void wait();
  std::unique_lock<std::mutex> lock_;
};

template <auto Member, class Fn>
struct LockedCall;
template <auto Member, class R, class... A>
struct LockedCall<Member, R (*)(A...)> {
  static R call(A... args) {
    auto fn = bound_functions().*Member;
    const CallLock lock;
    return fn(args...);
  }
};
}  // namespace detail

// qv::pdfium::<name>(...): the bound function, called under the PDFium lock.
#define QV_PDFIUM_WRAPPER(ret, name, params) \
  inline constexpr auto name = &detail::LockedCall<&Functions::name, ret(*) params>::call;
QV_PDFIUM_FUNCTIONS(QV_PDFIUM_WRAPPER)
#undef QV_PDFIUM_WRAPPER

// How long the calling thread has waited for the PDFium lock since it started, in all.
std::chrono::nanoseconds lock_wait();

// Opens a document from memory and reads FPDF_GetLastError in the same hold of the PDFium lock,
// so another thread's PDFium call cannot change the reason in between. `error` is set only
// when no document comes back.
FPDF_DOCUMENT load_mem_document(const void* data, size_t size, FPDF_BYTESTRING password,
                                unsigned long& error);

// The Unicode value of every character of a text page, in order (FPDFText_GetUnicode for each
// index), read in one hold of the PDFium lock: a page's few thousand characters then cost one
// turn at the lock instead of one each, which matters while another thread renders.
std::vector<char32_t> text_page_codes(FPDF_TEXTPAGE text_page);

}  // namespace qv::pdfium

namespace qv {

// Whether PDFium has been loaded into this process.
bool pdfium_loaded();

// Loads and binds PDFium unless it is loaded already (then success at once, nothing else
// happens). Tries libpdfium.so in the folder of the running executable, then in the build-time
// PDFium folder. On failure returns the description of the last folder's failure, naming the
// failed step and the system's error. Called once by main before the window opens.
std::expected<void, std::string> find_and_load_pdfium();

// The folders find_and_load_pdfium tries, in order.
std::vector<std::filesystem::path> pdfium_search_folders();

// find_and_load_pdfium with its own folder list (for tests, and for a program that loads from
// its own folder only). Tries "<folder>/libpdfium.so" for each folder in order: a library
// that cannot be opened, or that lacks a listed function (it is released again), is skipped.
// The first that binds is installed process-wide, FPDF_InitLibrary is called once, and the
// library is never unloaded.
std::expected<void, std::string> load_pdfium_from_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace qv
