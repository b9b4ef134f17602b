/*
 * Turns a Settings value into one line of text and back, and moves that text in and out of the
 * settings store. Writing appends piece by piece to one string. Reading is a recursive-descent
 * parser: Reader keeps a view of the text and one position that its methods move forward. A
 * failure returns false all the way up, so a half-filled Settings is dropped and load_settings
 * uses the defaults. The field names in settings_text must match those in Reader::field, because
 * an unmatched name is skipped without an error.
 */
#include "app/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "platform/environment.hpp"
#include "platform/settings_store.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {
namespace {

// Bytes that are no part of valid UTF-8 (file names may hold them) are written as \xhh.
void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\'': out += "\\'"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A length of 0 marks a byte that starts no valid sequence; it is written alone as \xhh.
    const std::size_t length = utf8_sequence_length(s, i);
    if (length == 0) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1]));  // C1 control
    } else {
      out += s.substr(i, length);
    }
    // The loop's ++i makes the last step, so a three-byte sequence adds 2 here and an invalid byte
    // adds 0.
    i += std::max<std::size_t>(length, 1) - 1;
  }
  out += '"';
}

// The shortest digits that read back as the same float, written without an exponent, with
// ".0" when there is no fractional part: 2.0, 0.1, 100000000000000000000.0.
void write_float(std::string& out, float v) {
  char buf[64];
  // Scientific form has one digit before the point and always an exponent, which lets digits and
  // magnitude be split apart and laid out again below.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  std::size_t e = sci.find('e');
  // Infinity and NaN have no exponent to split off, so they go out as to_chars spells them.
  if (!std::isfinite(v) || e == std::string_view::npos) {
    out += sci;
    return;
  }
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
    // The view has lost its first character, so the index of 'e' moves back by one.
    --e;
  }
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponent = sci.substr(e + 1);
  // from_chars accepts a minus sign but no plus, so "+20" would leave exp at 0.
  if (exponent.starts_with('+')) exponent.remove_prefix(1);
  int exp = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp);
  // 12.5 arrives as 1.25e+01: digits "125", exp 1, point 2, count 3, written as "12" "." "5".
  const int point = exp + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    // 0.05 is 5e-02, so point is -1 and one zero goes between "0." and "5".
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // 1e+20 has point 21 and count 1: twenty zeros are added, then ".0".
    out += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
}

// A reader of the stored text; every method returns false on an error.
class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader and the names it hands out.
  explicit Reader(std::string_view text) : s_(text) {}

  // Reads the whole text and writes each field into `out` as soon as it is read. After a false
  // return `out` may therefore hold some new values and some old ones.
  bool settings(Settings& out) {
    space();
    if (auto name = identifier()) {
      if (*name != "Settings") return false;
      space();
    }
    if (!take('(')) return false;
    // A name that comes twice is an error, for unknown fields as well as known ones.
    std::set<std::string_view> seen;
    for (;;) {
      space();
      // Testing here, before a name is required, accepts both "()" and a comma after the last
      // field.
      if (take(')')) break;
      auto name = identifier();
      if (!name || !seen.insert(*name).second) return false;
      space();
      if (!take(':')) return false;
      space();
      if (!field(*name, out)) return false;
      space();
      if (take(',')) continue;
      if (take(')')) break;
      return false;
    }
    space();
    // Anything but white space after the closing parenthesis makes the text invalid.
    return i_ == s_.size();
  }

 private:
  bool field(std::string_view name, Settings& out) {
    if (name == "recent") return string_list(out.recent);
    if (name == "hide_sidebar") return boolean(out.hide_sidebar);
    if (name == "hl_color") return index(out.hl_color);
    if (name == "ink_color") return index(out.ink_color);
    if (name == "ink_width") return real(out.ink_width);
    if (name == "text_color") return index(out.text_color);
    if (name == "text_size") return real(out.text_size);
    if (name == "text_bold") return boolean(out.text_bold);
    if (name == "lang") return language(out.lang);
    return skip_value(0);
  }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  bool take(char c) {
    // peek gives '\0' at the end and also for a real zero byte, so the end is tested separately.
    if (peek() != c || at_end()) return false;
    ++i_;
    return true;
  }
  void space() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  static bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

  // Gives none and does not move when no identifier starts here; otherwise the result points into
  // the text.
  std::optional<std::string_view> identifier() {
    if (!ident_start(peek())) return std::nullopt;
    std::size_t start = i_;
    while (!at_end() && ident_char(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // A number as written: sign, digits, point, exponent. Checked by whoever reads it.
  std::string_view number_token() {
    std::size_t start = i_;
    if (peek() == '+' || peek() == '-') ++i_;
    while (!at_end()) {
      char c = s_[i_];
      // A sign belongs to the number only right after an 'e': "1e-5" is one token, while "1-5"
      // stops after the 1. Letters are taken too, so "12abc" is one token that the number readers
      // then refuse as a whole.
      bool exponent_sign = (c == '+' || c == '-') && i_ > start && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E');
      if (!(ident_char(c) || c == '.' || exponent_sign)) break;
      ++i_;
    }
    return s_.substr(start, i_ - start);
  }

  bool boolean(bool& out) {
    // An empty optional equals no word, so a missing identifier ends in the final else.
    auto word = identifier();
    if (word == "true") out = true;
    else if (word == "false") out = false;
    else return false;
    return true;
  }

  bool index(std::uint64_t& out) {
    std::string_view t = number_token();
    // Digits only, which rules out signs, points and exponents. A number too large for 64 bits
    // fails in from_chars, which then leaves `out` as it was.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
  }

  bool real(float& out) {
    std::string_view t = number_token();
    // from_chars takes no leading plus; a lone "+" becomes empty and is refused.
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return false;
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The finite test is needed because from_chars also reads the words "inf" and "nan". `out` is
    // set only after all checks have passed.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
  }

  // Accepts None, Some(De) and Some(En). Any other language name is an error, and it makes the
  // whole settings text unreadable.
  bool language(std::optional<Lang>& out) {
    auto word = identifier();
    if (word == "None") {
      out.reset();
      return true;
    }
    if (word != "Some") return false;
    space();
    if (!take('(')) return false;
    space();
    auto value = identifier();
    if (value == "De") out = Lang::De;
    else if (value == "En") out = Lang::En;
    else return false;
    space();
    return take(')');
  }

  bool string_list(std::vector<std::filesystem::path>& out) {
    // Collected apart and moved over at the end, so a broken list leaves `out` unchanged.
    std::vector<std::filesystem::path> list;
    if (!take('[')) return false;
    for (;;) {
      space();
      if (take(']')) break;
      std::string item;
      if (!quoted('"', item)) return false;
      list.push_back(std::move(item));
      space();
      if (take(',')) continue;
      if (take(']')) break;
      return false;
    }
    out = std::move(list);
    return true;
  }

  // A string between `quote`s with the escapes the writer uses.
  bool quoted(char quote, std::string& out) {
    if (!take(quote)) return false;
    for (;;) {
      if (at_end()) return false;
      char c = s_[i_++];
      if (c == quote) return true;
      if (c != '\\') {
        // Bytes are copied unchecked, so UTF-8 sequences and raw line breaks pass through as they
        // stand.
        out += c;
        continue;
      }
      if (at_end()) return false;
      char e = s_[i_++];
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case '0': out += '\0'; break;
        case 'x': {  // one byte, as written for a file name that is not UTF-8
          std::uint8_t byte = 0;
          if (s_.size() - i_ < 2) return false;
          auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 2, byte, 16);
          // Comparing `end` insists on two hex digits: in "\x4g" only the 4 would be read.
          if (ec != std::errc() || end != s_.data() + i_ + 2) return false;
          i_ += 2;
          out += static_cast<char>(byte);
          break;
        }
        case 'u': {
          if (!take('{')) return false;
          std::size_t start = i_;
          while (!at_end() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
          std::string_view hex = s_.substr(start, i_ - start);
          std::uint32_t code = 0;
          // At most six digits keep the value within 0xFFFFFF, so the conversion below cannot
          // overflow and its result needs no check.
          if (hex.empty() || hex.size() > 6 || !take('}')) return false;
          std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
          // Surrogates and codes above 0x10FFFF are not characters that UTF-8 can encode.
          if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
          append_utf8(out, code);
          break;
        }
        default: return false;
      }
    }
  }

  // Any value of an unknown field: strings, characters, numbers, words (with a parenthesised
  // part, as in Some(..) or a named record), lists, records and maps.
  bool skip_value(int depth) {
    // The text decides how deep the recursion goes, so a limit protects the stack. Depths 0 to 64
    // are read; a value at depth 65 fails the whole text.
    if (depth > 64) return false;
    std::string ignored;
    char c = peek();
    if (c == '"') return quoted('"', ignored);
    if (c == '\'') return quoted('\'', ignored);
    if (c == '[') return skip_sequence(']', depth);
    if (c == '{') return skip_sequence('}', depth);
    if (c == '(') return skip_sequence(')', depth);
    if (ident_start(c)) {
      identifier();
      space();
      if (peek() == '(') return skip_sequence(')', depth);
      return true;
    }
    // An empty token means no value starts here, as in "x:,"; accepting it would let a missing
    // value pass.
    return !number_token().empty();
  }

  // "(", "[" or "{" up to its closing mark; items are values, "name: value" or "key: value".
  bool skip_sequence(char close, int depth) {
    // The caller has only peeked at the opening mark, so it is stepped over here.
    ++i_;
    for (;;) {
      space();
      if (take(close)) return true;
      if (!skip_value(depth + 1)) return false;
      space();
      // Only a following ':' shows that the item just skipped was a field name or map key; its
      // value is then skipped the same way.
      if (take(':')) {
        space();
        if (!skip_value(depth + 1)) return false;
        space();
      }
      if (take(',')) continue;
      if (take(close)) return true;
      return false;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string settings_text(const Settings& s) {
  std::string out = "(recent:[";
  for (std::size_t i = 0; i < s.recent.size(); ++i) {
    if (i) out += ',';
    // native() gives the path's own bytes, so a name that is not UTF-8 survives the round trip
    // through \xhh.
    write_string(out, s.recent[i].native());
  }
  out += fmt::format("],hide_sidebar:{},hl_color:{},ink_color:{},ink_width:", s.hide_sidebar, s.hl_color, s.ink_color);
  write_float(out, s.ink_width);
  out += fmt::format(",text_color:{},text_size:", s.text_color);
  write_float(out, s.text_size);
  out += fmt::format(",text_bold:{},lang:", s.text_bold);
  if (!s.lang) out += "None";
  else out += *s.lang == Lang::De ? "Some(De)" : "Some(En)";
  out += ')';
  return out;
}

std::optional<Settings> parse_settings_text(std::string_view text) {
  Settings settings;
  if (!Reader(text).settings(settings)) return std::nullopt;
  return settings;
}

Settings load_settings(SettingsStore& store) {
  if (auto text = store.text(SETTINGS_KEY))
    if (auto read = parse_settings_text(*text)) return std::move(*read);
  // Missing or unreadable: the defaults, and what is on disk stays until a setting changes.
  Settings defaults;
  // Made by the same writer as in save_settings, since only an identical text lets a later save of
  // untouched defaults count as no change.
  store.assume_text(SETTINGS_KEY, settings_text(defaults));
  return defaults;
}

void save_settings(SettingsStore& store, const Settings& settings) {
  store.set_text(SETTINGS_KEY, settings_text(settings));
}

// The argument of value_or is evaluated every time, so the system language is looked up even when
// `lang` is set.
Lang settings_language(const Settings& settings) { return settings.lang.value_or(system_ui_language()); }

}  // namespace qv
