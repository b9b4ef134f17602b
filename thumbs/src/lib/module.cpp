#include "module.hpp"

#include <dlfcn.h>

#include <atomic>

namespace qv::thumbs {
namespace {

std::atomic<HINSTANCE> own_module{nullptr};

// The loader's part on Windows: tell DllMain the library is attached, with the library's base
// address as its handle.
__attribute__((constructor)) void attach_module() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&attach_module), &info) != 0) {
    DllMain(info.dli_fbase, DLL_PROCESS_ATTACH, nullptr);
  }
}

} // namespace

HINSTANCE module_handle() noexcept { return own_module.load(std::memory_order_acquire); }

std::optional<std::string> module_folder(HINSTANCE module) {
  Dl_info info{};
  if (!module || dladdr(module, &info) == 0 || !info.dli_fname) return std::nullopt;
  const std::string path = info.dli_fname;
  // A relative name would be looked up from the working folder: refuse it.
  if (path.empty() || path.front() != '/') return std::nullopt;
  const size_t slash = path.find_last_of('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace qv::thumbs

extern "C" QV_THUMBS_API BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) qv::thumbs::own_module.store(module, std::memory_order_release);
  return TRUE;
}
