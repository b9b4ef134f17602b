// The free-threaded marshaler: an object aggregated into another, answering IMarshal for it.
// Its marshalling hands the interface pointer itself across, which is all an in-process
// caller needs from an object that may be used on any thread.
#pragma once

#include "quillvane_thumbs.h"

namespace qv::thumbs {

// Makes a marshaler whose IMarshal forwards its IUnknown entries to outer. *marshaler receives
// the marshaler's own (inner) unknown with one reference, which outer keeps and releases.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) noexcept;

} // namespace qv::thumbs
