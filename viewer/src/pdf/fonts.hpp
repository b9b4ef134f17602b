#pragma once
// The TrueType font that text written into PDFs embeds: Liberation Sans, which has Arial's
// metrics, found through fontconfig, else at its Debian install path.

#include <filesystem>
#include <optional>

#include "pdf/bytes.hpp"

namespace qv {

// The font file's bytes for the weight, read on the first call for that weight and kept for the
// rest of the process (also when it was missing: a later call does not look again); null when
// the font is not installed or cannot be read. Safe from any thread.
SharedBytes arial_font_bytes(bool bold);

// The file of the weight: fontconfig's Liberation Sans, else the Debian path under
// /usr/share/fonts/truetype/liberation2/; none when neither is there.
std::optional<std::filesystem::path> arial_font_path(bool bold);

// The whole file, or none when it cannot be read as a regular file of at most 64 MiB.
std::optional<Bytes> load_font_file_once(const std::filesystem::path& path);

}  // namespace qv
