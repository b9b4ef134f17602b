#pragma once
// Kept for code that includes it; the UTF-8 helpers live in "pdf/text_encoding.hpp".

#include <string>
#include <string_view>

namespace qv {

// The text with every invalid UTF-8 sequence replaced by U+FFFD (as sanitize_utf8).
std::string utf8_or_replaced(std::string_view raw);

}  // namespace qv
