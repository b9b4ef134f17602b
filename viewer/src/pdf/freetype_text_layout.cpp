/*
 * Supplies glyph advances and line metrics from FreeType and leaves the rows to lay_out_rows.
 * Setup takes two steps: system_font_files picks three paths, then open loads a face for each into
 * a State, and a layouter is created only if all three load. layout picks the face by TextFont and
 * derives one scale per call. Although const, it fills the advance cache of that face, so calls
 * take turns on the mutex in State.
 */
#include "pdf/freetype_text_layout.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <mutex>
#include <unordered_map>

#include "pdf/fonts.hpp"
#include "pdf/system_fonts.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// One font: its face and the advances looked up so far, in font units.
struct Face {
  FT_Face face = nullptr;
  std::unordered_map<char32_t, FT_Fixed> advances;

  // Advances are kept unscaled, so one entry per character serves text of any size.
  FT_Fixed advance(char32_t c) {
    if (auto found = advances.find(c); found != advances.end()) return found->second;
    FT_Fixed value = 0;
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    // A character the font lacks has glyph index 0 and gets the advance of the missing-glyph
    // shape. A failed lookup is stored as 0 and not tried again.
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &value) != 0) value = 0;
    advances.emplace(c, value);
    return value;
  }
};

}  // namespace

struct FreeTypeTextLayouter::State {
  FT_Library library = nullptr;
  std::array<Face, 3> faces;  // by TextFont
  std::mutex lock;            // FreeType faces are not to be used from two threads at once

  // Faces go before the library, because FT_Done_FreeType also destroys the faces still open in
  // it. The null checks let a State that open filled only in part be destroyed.
  ~State() {
    for (Face& f : faces)
      if (f.face) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }
};

FreeTypeTextLayouter::FreeTypeTextLayouter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, since the unique_ptr has to destroy it.
FreeTypeTextLayouter::~FreeTypeTextLayouter() = default;

std::expected<FreeTypeTextLayouter::FontFiles, std::string> FreeTypeTextLayouter::system_font_files() {
  FontFiles files;
  auto regular = arial_font_path(false);
  auto bold = arial_font_path(true);
  if (!regular || !bold)
    return std::unexpected(std::string(tr("The font Liberation Sans is not installed.",
                                          "Die Schrift Liberation Sans ist nicht installiert.")));
  auto interface = find_font_file("Noto Sans", false);
  if (!interface) interface = find_font_file("DejaVu Sans", false);
  if (!interface)
    return std::unexpected(std::string(tr("Neither Noto Sans nor DejaVu Sans is installed.",
                                          "Weder Noto Sans noch DejaVu Sans ist installiert.")));
  files.arial = std::move(*regular);
  files.arial_bold = std::move(*bold);
  files.interface = std::move(*interface);
  return files;
}

std::expected<std::unique_ptr<FreeTypeTextLayouter>, std::string> FreeTypeTextLayouter::open(const FontFiles& files) {
  auto state = std::make_unique<State>();
  if (FT_Init_FreeType(&state->library) != 0) {
    // Keeps the destructor from shutting down a library that never started.
    state->library = nullptr;
    return std::unexpected(std::string(tr("FreeType could not be started.", "FreeType konnte nicht gestartet werden.")));
  }
  // The order must match the values of TextFont, since layout uses the enum value as the index
  // into `faces`.
  const std::array<const std::filesystem::path*, 3> paths{&files.arial, &files.arial_bold, &files.interface};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FT_Face face = nullptr;
    // layout divides by units_per_EM, so a face that reports 0 is refused here.
    if (FT_New_Face(state->library, paths[i]->c_str(), 0, &face) != 0 || face->units_per_EM == 0) {
      // The face is not yet in `state`, whose destructor would otherwise release it.
      if (face) FT_Done_Face(face);
      return std::unexpected(std::string(tr("The font file could not be read: ", "Die Schriftdatei konnte nicht gelesen werden: ")) +
                             paths[i]->string());
    }
    state->faces[i].face = face;
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<FreeTypeTextLayouter>(new FreeTypeTextLayouter(std::move(state)));
}

SharedLaidOutText FreeTypeTextLayouter::layout(TextFont font, std::string_view text, float size, Rgba color) const {
  auto result = std::make_shared<LaidOutText>();
  result->color = color;
  result->size = size;
  result->font = font;

  // Held until the rows are done, because the callback below reads the face and may add to its
  // cache.
  std::lock_guard hold(state_->lock);
  Face& face = state_->faces[static_cast<std::size_t>(font)];
  // Converts font units to `size`: at size 12 with 2048 units per em, an advance of 1024 units
  // comes to 6.
  const float scale = size / static_cast<float>(face.face->units_per_EM);
  const float row_height = static_cast<float>(face.face->height) * scale;
  const float baseline = static_cast<float>(face.face->ascender) * scale;

  lay_out_rows(*result, utf32_from_utf8(text), scale, row_height, baseline,
               [&](char32_t c) { return static_cast<double>(face.advance(c)); });
  return result;
}

}  // namespace qv
