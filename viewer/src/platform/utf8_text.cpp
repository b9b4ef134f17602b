/*
 * Forwards to sanitize_utf8, so both names give the same text.
 */
#include "platform/utf8_text.hpp"

#include "pdf/text_encoding.hpp"

namespace qv {

std::string utf8_or_replaced(std::string_view raw) { return sanitize_utf8(raw); }

}  // namespace qv
