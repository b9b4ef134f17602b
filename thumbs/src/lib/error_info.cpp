#include "error_info.hpp"

namespace qv::thumbs {
namespace {

// Holds one reference to the thread's error object and drops it when the thread ends.
struct ErrorSlot {
  IUnknown* info = nullptr;
  ~ErrorSlot() {
    if (info) info->lpVtbl->Release(info);
  }
};

thread_local ErrorSlot error_slot;

} // namespace

HRESULT GetErrorInfo(ULONG, IUnknown** info) noexcept {
  if (!info) return E_POINTER;
  *info = error_slot.info;
  error_slot.info = nullptr;
  return *info ? S_OK : S_FALSE;
}

HRESULT SetErrorInfo(ULONG, IUnknown* info) noexcept {
  if (info) info->lpVtbl->AddRef(info);
  IUnknown* old = error_slot.info;
  error_slot.info = info;
  if (old) old->lpVtbl->Release(old);
  return S_OK;
}

HRESULT keep_error_info(HRESULT failure) noexcept {
  IUnknown* info = nullptr;
  GetErrorInfo(0, &info);
  SetErrorInfo(0, info);
  if (info) info->lpVtbl->Release(info);
  return failure;
}

} // namespace qv::thumbs
