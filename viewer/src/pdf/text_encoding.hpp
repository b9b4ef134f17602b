#pragma once
// UTF-8 / UTF-16 conversions for PDFium's text interfaces, which speak UTF-16LE.

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
inline bool is_unicode_scalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Appends `c` as UTF-8; appends nothing when it is not a scalar value.
void append_utf8(std::string& out, char32_t c);

// The length of the valid UTF-8 sequence that begins at text[at]; 0 when none begins there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 to UTF-16 (invalid sequences become U+FFFD). PDFium wants the result NUL-terminated:
// pass `.c_str()`.
std::u16string utf16_from_utf8(std::string_view text);

// UTF-8 to code points (invalid sequences become U+FFFD).
std::u32string utf32_from_utf8(std::string_view text);

// The first character of a UTF-8 text; none for an empty text.
std::optional<char32_t> first_character(std::string_view text);

// Unicode white space (the White_Space property).
bool is_white_space(char32_t c);

// The character is in Windows-1252: below U+0080, U+00A0..U+00FF, or one of the 27 that it
// places at 0x80..0x9F.
bool is_winansi_character(char32_t c);

// The UTF-8 text without white space at both ends, at its start only or at its end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Replaces every occurrence of `from` (not empty) by `to`, left to right, never rescanning `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace qv
