#pragma once
// Finding installed font files through fontconfig.

#include <filesystem>
#include <optional>
#include <string_view>

namespace qv {

// The file of the installed font `family` in its regular (or bold) upright face. fontconfig
// always answers with some font, so the answer counts only when its family is the one asked
// for (ASCII case ignored) and its weight is the one asked for; otherwise none.
std::optional<std::filesystem::path> find_font_file(std::string_view family, bool bold);

}  // namespace qv
