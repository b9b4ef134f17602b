/*
 * Converts text between UTF-8, UTF-16 and code points, and trims, classifies and replaces
 * characters. Functions that take UTF-8 of unknown validity read it through decode_utf8, which
 * moves its index forward by at least one byte per call, so their loops end on malformed input
 * too. Bad input turns into U+FFFD instead of an error. The functions share no state, and the
 * trimming ones return views into the caller's buffer, which must outlive them.
 */
#include "pdf/text_encoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qv {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid input gives U+FFFD and advances
// by one byte (or by the length of a truncated but well-started sequence).
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  // Reads without a bounds check, so callers keep i below text.size().
  const auto lead = static_cast<std::uint8_t>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t c = 0;
  // The smallest value that needs this length; a smaller one is an overlong form.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return REPLACEMENT;
  }
  std::size_t k = 1;
  for (; k < static_cast<std::size_t>(length); ++k) {
    if (i + k >= text.size()) break;
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    // The byte that breaks the sequence is not consumed, as it may start a character: E2 82 41
    // gives U+FFFD, then "A".
    if ((next & 0xC0) != 0x80) break;
    c = (c << 6) | (next & 0x3F);
  }
  if (k != static_cast<std::size_t>(length)) {
    i += k;
    return REPLACEMENT;
  }
  i += k;
  // A complete but overlong or surrogate sequence is consumed whole: C0 80 gives a single U+FFFD.
  if (c < minimum || !is_unicode_scalar(c)) return REPLACEMENT;
  return c;
}

// Decodes the last UTF-8 sequence ending before `end`; returns its start.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Needs end > 0. It steps back over at most three continuation bytes and may stop on a stray
  // one, so the caller must check that decoding from here ends exactly at `end`.
  std::size_t start = end - 1;
  int back = 0;
  while (start > 0 && back < 3 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start, ++back;
  return start;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (!is_unicode_scalar(c)) return;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  std::size_t end = at;
  // A U+FFFD properly written in the text decodes to the same value as an error, so its three
  // bytes are compared to tell them apart.
  if (decode_utf8(text, end) != REPLACEMENT || text.substr(at, 3) == "\xEF\xBF\xBD") return end - at;
  return 0;
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One invalid byte becomes three, so the result can outgrow the reserved size.
  for (std::size_t i = 0; i < text.size();) append_utf8(out, decode_utf8(text, i));
  return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = REPLACEMENT;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf8(text, i);
    if (c >= 0x10000) {
      // The reverse split: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::optional<char32_t> first_character(std::string_view text) {
  // Cutting at four bytes may split the second character, but only the first is used.
  if (text.empty()) return std::nullopt;
  // One UTF-8 sequence is at most four bytes.
  return utf32_from_utf8(text.substr(0, std::min<std::size_t>(text.size(), 4))).front();
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_winansi_character(char32_t c) {
  // The characters Windows-1252 places at 0x80..0x9F.
  static constexpr std::array<char16_t, 27> HIGH{u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰',
                                                 u'Š', u'‹', u'Œ', u'Ž', u'‘', u'’', u'“', u'”', u'•',
                                                 u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ'};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
  // Without the range test the cast would drop high bits, and U+120AC would pass as U+20AC, the
  // euro sign.
  return c <= 0xFFFF && std::find(HIGH.begin(), HIGH.end(), static_cast<char16_t>(c)) != HIGH.end();
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = previous_start(text, end);
    std::size_t i = start;
    const char32_t c = decode_utf8(text, i);
    // For a space followed by a stray 80, decoding stops after the space, short of `end`, so both
    // bytes stay.
    if (i != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t i = begin;
    if (!is_white_space(decode_utf8(text, i))) break;
    begin = i;
  }
  return text.substr(begin);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

// An empty `from` would match at every position and the loop would not end. Neither view may point
// into `text`, whose buffer changes during the replacement.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::u32string utf32_from_utf8(std::string_view text) {
  // Sanitizing first lets the loop below trust each lead byte for the length and read the
  // following bytes unchecked.
  const std::string valid = sanitize_utf8(text);
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

}  // namespace qv
