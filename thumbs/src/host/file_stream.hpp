// A read-only IStream over a file, as the shell hands a file to a thumbnail provider.
#pragma once

#include "quillvane_thumbs.h"

#include <expected>
#include <string>

namespace qv::thumbnailer {

// Opens a regular file for reading. The stream starts with one reference, which the caller
// releases. The error is a text in the interface language.
std::expected<IStream*, std::string> open_file_stream(const std::string& path);

} // namespace qv::thumbnailer
