#pragma once
// How the text search compares: a page's characters and the query folded the same way, and the
// places where the query stands in a page's folded text. Pure functions, callable from any
// thread (the text worker searches with them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A page character as the search compares it, from its text (UTF-8, as PageChar holds it):
// white space, U+0002 and characters without text become one space; letter case is removed.
char32_t search_char(std::string_view text);
// The same from the code PDFium gives for the character (what its text is made from).
char32_t search_char_of_code(char32_t code);

// The query trimmed of white space at both ends and folded character by character, the same
// way as the page's characters.
std::u32string search_needle(std::string_view query);

// The positions where `needle` (not empty) stands in `text`, scanning from the start and
// going on after the end of each match, so matches never overlap.
std::vector<std::uint64_t> match_starts(std::u32string_view text, std::u32string_view needle);

}  // namespace qv
