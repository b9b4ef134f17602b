#pragma once
// A TextLayouter over font files read with FreeType: advances from the fonts' own metrics (no
// hinting, no kerning), rows one line spacing apart, so the result depends only on the fonts
// and is the same on every machine that has them.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "pdf/text_layout.hpp"

namespace qv {

class FreeTypeTextLayouter final : public TextLayouter {
 public:
  struct FontFiles {
    std::filesystem::path arial;       // TextFont::Arial
    std::filesystem::path arial_bold;  // TextFont::ArialBold
    std::filesystem::path interface;   // TextFont::Interface
  };

  // The installed fonts: Liberation Sans regular and bold (metric-compatible with Arial; the
  // files arial_font_path finds, which text written into PDFs embeds) and Noto Sans, else
  // DejaVu Sans, for the interface font. An error text names what is missing.
  static std::expected<FontFiles, std::string> system_font_files();

  // Reads the three fonts; an error text names a file that FreeType cannot read.
  static std::expected<std::unique_ptr<FreeTypeTextLayouter>, std::string> open(const FontFiles& files);

  ~FreeTypeTextLayouter() override;

  // Rows are one line spacing of the font (its ascender − descender + line gap) high; a glyph's
  // baseline lies one ascender below the row's top; advances are the fonts' own, scaled to `size`.
  SharedLaidOutText layout(TextFont font, std::string_view text, float size, Rgba color) const override;

 private:
  struct State;
  explicit FreeTypeTextLayouter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv
