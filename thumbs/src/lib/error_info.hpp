// The thread's current error object, which a failing call leaves in place for its caller.
#pragma once

#include "quillvane_thumbs.h"

namespace qv::thumbs {

// Takes the thread's error object (one reference passes to the caller) and clears the slot;
// S_FALSE with null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IUnknown** info) noexcept;
// Makes info (or nothing) the thread's error object; the slot takes its own reference.
HRESULT SetErrorInfo(ULONG reserved, IUnknown* info) noexcept;

// Run by a failing call before it returns: takes the thread's error object and sets it again,
// so that the caller still finds it. Returns failure unchanged.
HRESULT keep_error_info(HRESULT failure) noexcept;

} // namespace qv::thumbs
