#pragma once
// The interface fonts: found through a FontSource (fontconfig on the system, a fake in tests),
// baked into the GUI's font atlas as families, and looked up by family and size.
//
// Sizes are em sizes, as in typography: a font at size 14 has an em of 14 logical pixels.
// Each family is baked at a few sizes; a size in between is drawn from the nearest larger
// baked size, scaled.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"

struct ImFont;
struct ImFontAtlas;

namespace qv {

enum class FontFamily {
  Proportional,  // interface text: the interface font, the built-in font, then the symbols font
  Strong,        // bold interface text, then the interface font
  Icons,         // the icon font, then the interface font
  Arial,         // text marks, regular (only when both Arial-compatible faces were found)
  ArialBold,     // text marks, bold
};
inline constexpr std::size_t FONT_FAMILY_COUNT = 5;

// One font file found for a family, read whole.
struct FontFile {
  std::string family;  // the family name the source answered with
  std::filesystem::path path;
  Bytes bytes;
};

// Where font files come from.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // The installed face of exactly this family and weight, read whole; none when the family is
  // missing or its file cannot be read.
  virtual std::optional<FontFile> find(std::string_view family, bool bold) const = 0;
};

// fontconfig: a match counts only when fontconfig answers with the family asked for.
class FontconfigFontSource final : public FontSource {
 public:
  std::optional<FontFile> find(std::string_view family, bool bold) const override;
};

// The faces the interface uses, each none when it is missing.
struct InterfaceFontFiles {
  std::optional<FontFile> ui;       // Noto Sans, else DejaVu Sans
  std::optional<FontFile> strong;   // the bold face of the same family, else the other's bold
  std::optional<FontFile> icons;    // Material Icons
  std::optional<FontFile> symbols;  // Noto Sans Symbols2, else DejaVu Sans
  std::optional<FontFile> arial;    // Liberation Sans, metric-compatible with Arial
  std::optional<FontFile> arial_bold;
};

InterfaceFontFiles find_interface_fonts(const FontSource& source);

// A font ready for drawing: the baked font and the size to hand the GUI for the asked em size.
struct FontRef {
  ImFont* font = nullptr;
  float size = 0;  // drawing size in pixels (the GUI's font size, which is the line height)
};

// The baked families. Lives as long as the GUI context whose atlas it filled, since the atlas
// reads the font bytes kept here.
class UiFonts {
 public:
  UiFonts() = default;  // no families: every lookup gives no font
  UiFonts(UiFonts&&) = default;
  UiFonts& operator=(UiFonts&&) = default;
  UiFonts(const UiFonts&) = delete;  // the atlas points into these bytes
  UiFonts& operator=(const UiFonts&) = delete;

  // The family at em size `em`: the smallest baked size at least `em` (else the largest),
  // scaled. Arial and ArialBold fall back to the proportional family when they were not baked.
  FontRef get(FontFamily family, float em) const;

  // The family's largest baked font and the em size it was baked at (the same fallback as
  // get); a null font when nothing was baked.
  struct Baked {
    float em = 0;
    ImFont* font = nullptr;
  };
  Baked largest(FontFamily family) const;

  // The proportional font at the body size, the GUI's default font.
  ImFont* body() const;

  bool has(FontFamily family) const { return !baked_[index(family)].empty(); }
  // Both Arial-compatible faces were found; the Arial families exist exactly then.
  bool arial_loaded() const { return has(FontFamily::Arial); }
  // Which faces were found.
  const InterfaceFontFiles& files() const { return files_; }

  // The em sizes each family is baked at, ascending.
  static std::vector<float> baked_sizes(FontFamily family);

 private:
  friend UiFonts bake_interface_fonts(ImFontAtlas& atlas, InterfaceFontFiles files);
  const std::vector<Baked>& family_list(FontFamily family) const;
  static std::size_t index(FontFamily family) { return static_cast<std::size_t>(family); }

  InterfaceFontFiles files_;
  std::array<std::vector<Baked>, FONT_FAMILY_COUNT> baked_;
};

// Adds every family to the atlas and builds it. The atlas must be empty.
UiFonts bake_interface_fonts(ImFontAtlas& atlas, InterfaceFontFiles files);

// The GUI size (pixel line height) at which a font of these bytes has an em of `em`: the
// atlas scales fonts by their ascender minus descender.
float line_height_for_em(const Bytes& font, float em);

}  // namespace qv
