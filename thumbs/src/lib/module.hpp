// The library's own module: its handle, kept by DllMain, and the folder it was loaded from.
#pragma once

#include "quillvane_thumbs.h"

#include <optional>
#include <string>

namespace qv::thumbs {

// The handle DllMain kept on process attach (an address inside the library), or null.
HINSTANCE module_handle() noexcept;

// The absolute folder of the loaded library file named by module, or nothing when the
// loader gives no absolute path for it.
std::optional<std::string> module_folder(HINSTANCE module);

} // namespace qv::thumbs
