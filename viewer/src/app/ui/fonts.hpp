#pragma once
// The interface fonts: found through a FontSource (fontconfig on the system, a fake in tests),
// baked into font atlases as families, and looked up by family and size.
//
// Sizes are em sizes, as in typography: a font at size 14 has an em of 14 logical pixels.
// Each interface family has a few sizes; a size in between is drawn from the nearest larger
// one, scaled. Text marks are drawn at their exact size on screen instead, so they stay sharp
// at every zoom.
//
// Only the body font is baked at the start, into the GUI's own atlas. Every other font is baked
// the first time it is asked for, into a small atlas of its own with its own texture, so the
// start does not wait for sizes it does not show. Text drawn in such a font must be drawn with
// its atlas's texture (ImGui::PushFont does that; see draw_text in widgets.hpp).

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"

struct ImFont;
struct ImFontAtlas;

namespace qv {

class TextureService;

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

// A family at one of its sizes; an em of 0 stands for the family's measuring font.
struct FontSize {
  FontFamily family;
  float em = 0;
};

// The families, baked as they are asked for. Lives as long as the GUI context whose atlas it
// filled (the atlases read the font bytes kept here). Interface thread only.
class UiFonts {
 public:
  UiFonts();  // no families: every lookup gives no font
  // Bakes the body font into `gui_atlas`, which must be empty and which the window uploads
  // itself; the atlases of the fonts baked later are uploaded through `textures`, which must
  // outlive this object.
  UiFonts(ImFontAtlas& gui_atlas, InterfaceFontFiles files, TextureService& textures);
  // The two halves of that, so the sizes an interface shows first can be baked while the
  // window is made: `prepare` bakes `sizes` without drawing anything and may run on any thread
  // while no GUI context exists (the GUI counts its allocations in the current context);
  // `attach` then bakes the body font and takes the texture service, on the interface thread.
  static UiFonts prepare(InterfaceFontFiles files, std::span<const FontSize> sizes);
  void attach(ImFontAtlas& gui_atlas, TextureService& textures);
  ~UiFonts();
  UiFonts(UiFonts&&) noexcept;
  UiFonts& operator=(UiFonts&&) noexcept;
  UiFonts(const UiFonts&) = delete;  // the atlases point into the font bytes
  UiFonts& operator=(const UiFonts&) = delete;

  // The family at em size `em`: its smallest size at least `em` (else its largest), scaled.
  // Arial and ArialBold fall back to the proportional family when they were not found.
  FontRef get(FontFamily family, float em) const;

  // The family's font that text is measured in (its largest interface size, never drawn) and
  // the em size it was baked at; the same fallback as get. A null font without families.
  struct Baked {
    float em = 0;
    ImFont* font = nullptr;
  };
  Baked measuring(FontFamily family) const;

  // A text mark's font for drawing `characters` at an em of `em` pixels: baked at that size
  // (rounded to quarter pixels) with at least those characters, so nothing is scaled up. A huge
  // size with many characters is baked smaller, so one atlas stays within a fixed number of
  // pixels. With `bake` false (the zoom is still changing) a font already baked for these
  // characters at another size is taken and scaled, if there is one.
  FontRef text_mark(FontFamily family, float em, std::u32string_view characters, bool bake) const;

  // Called once a frame, before anything is drawn: the text-mark fonts not used since the last
  // call are released while they hold more pixels than the cache keeps.
  void begin_frame() const;

  // The proportional font at the body size, the GUI's default font.
  ImFont* body() const;

  // Both Arial-compatible faces were found; the Arial families exist exactly then.
  bool has(FontFamily family) const;
  bool arial_loaded() const { return has(FontFamily::Arial); }
  // Which faces were found.
  const InterfaceFontFiles& files() const;
  // How many fonts are baked now, the body and the measuring fonts included; the pixels of the
  // text-mark fonts' atlases.
  std::size_t baked_count() const;
  std::uint64_t text_mark_pixels() const;

  // The em sizes each family has, ascending.
  static std::vector<float> baked_sizes(FontFamily family);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the interface's first frame draws, on the welcome screen or with a document open: the
// sizes the window bakes ahead (UiFonts::prepare) while it is being made.
std::span<const FontSize> first_frame_font_sizes();

// The GUI size (pixel line height) at which a font of these bytes has an em of `em`: the
// atlas scales fonts by their ascender minus descender.
float line_height_for_em(const Bytes& font, float em);

}  // namespace qv
