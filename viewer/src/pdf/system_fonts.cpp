/*
 * Builds a fontconfig pattern from family, weight and slant, takes the best match, and accepts its
 * file only after checking the match's own family and weight.
 */
#include "pdf/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace qv {

namespace {

struct PatternDestroyer {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using ScopedPattern = std::unique_ptr<FcPattern, PatternDestroyer>;

// Folds only A to Z and compares other bytes exactly, so "ARIAL" equals "arial" but UTF-8 "É" and
// "é" differ.
bool same_ascii_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> find_font_file(std::string_view family, bool bold) {
  ScopedPattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  // The view need not end in a null byte, which `c_str()` guarantees.
  const std::string name(family);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions to have been applied to the pattern first.
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  ScopedPattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;

  // Both strings point into `match`, so they are never freed here and must be copied before it
  // goes.
  FcChar8* found_family = nullptr;
  FcChar8* file = nullptr;
  int weight = 0;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &found_family) != FcResultMatch ||
      FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch)
    return std::nullopt;
  if (!same_ascii_folded(reinterpret_cast<const char*>(found_family), family)) return std::nullopt;
  // Weights below FC_WEIGHT_BOLD (200) count as regular: semibold (180) passes when `bold` is
  // false and fails when it is true.
  if ((weight >= FC_WEIGHT_BOLD) != bold) return std::nullopt;
  return std::filesystem::path(reinterpret_cast<const char*>(file));
}

}  // namespace qv
