#include "app/ui/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "app/ui/widgets.hpp"
#include "pdf/system_fonts.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace {

constexpr std::uint64_t MAX_FONT_FILE_SIZE = 64ull << 20;

// TrueType or OpenType data (a collection included); the atlas reads nothing else.
bool is_sfnt(const Bytes& bytes) {
  if (bytes.size() < 12) return false;
  const char* tags[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
  return std::any_of(std::begin(tags), std::end(tags), [&](const char* tag) { return std::memcmp(bytes.data(), tag, 4) == 0; });
}

// Latin-1, Latin Extended-A, general punctuation (dashes, quotes, "…", "•") and the euro sign.
constexpr ImWchar TEXT_RANGES[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0};

// The icon glyphs, one range each, built once from the icon table.
const ImWchar* icon_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> list;
    for (const IconGlyph& row : icon_table()) {
      list.push_back(static_cast<ImWchar>(row.glyph));
      list.push_back(static_cast<ImWchar>(row.glyph));
    }
    list.push_back(0);
    return list;
  }();
  return ranges.data();
}

struct FtLibrary {
  FT_Library library = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

std::optional<FontFile> FontconfigFontSource::find(std::string_view family, bool bold) const {
  std::optional<std::filesystem::path> path = find_font_file(family, bold);
  if (!path) return std::nullopt;
  std::expected<Bytes, std::string> bytes = read_regular_file(*path, MAX_FONT_FILE_SIZE);
  if (!bytes || !is_sfnt(*bytes)) return std::nullopt;
  return FontFile{std::string(family), *path, std::move(*bytes)};
}

InterfaceFontFiles find_interface_fonts(const FontSource& source) {
  InterfaceFontFiles files;
  auto first_of = [&](std::initializer_list<const char*> families, bool bold) -> std::optional<FontFile> {
    for (const char* family : families)
      if (std::optional<FontFile> found = source.find(family, bold)) return found;
    return std::nullopt;
  };
  files.ui = first_of({"Noto Sans", "DejaVu Sans"}, false);
  // The bold face of the interface family first, so regular and bold text match.
  if (files.ui && files.ui->family == "DejaVu Sans") files.strong = first_of({"DejaVu Sans", "Noto Sans"}, true);
  else files.strong = first_of({"Noto Sans", "DejaVu Sans"}, true);
  files.icons = first_of({"Material Icons"}, false);
  files.symbols = first_of({"Noto Sans Symbols2", "DejaVu Sans"}, false);
  files.arial = first_of({"Liberation Sans"}, false);
  files.arial_bold = first_of({"Liberation Sans"}, true);
  return files;
}

float line_height_for_em(const Bytes& font, float em) {
  FtLibrary ft;
  if (!ft.library) return em;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(ft.library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) != 0) return em;
  float height = em;
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (hhea && face->units_per_EM > 0 && hhea->Ascender - hhea->Descender > 0)
    height = em * static_cast<float>(hhea->Ascender - hhea->Descender) / static_cast<float>(face->units_per_EM);
  FT_Done_Face(face);
  return height;
}

std::vector<float> UiFonts::baked_sizes(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return {11.5f, 12.0f, 12.5f, 13.0f, 14.0f, 15.0f, 16.0f, 19.0f, 24.0f, 48.0f};
    case FontFamily::Strong: return {12.5f, 14.0f, 17.0f, 20.0f, 30.0f};
    case FontFamily::Icons: return {10.0f, 13.0f, 15.0f, 16.0f, 24.0f};
    case FontFamily::Arial:
    case FontFamily::ArialBold: return {20.0f, 48.0f};
  }
  return {};
}

const std::vector<UiFonts::Baked>& UiFonts::family_list(FontFamily family) const {
  const std::vector<Baked>& list = baked_[index(family)];
  return list.empty() ? baked_[index(FontFamily::Proportional)] : list;
}

UiFonts::Baked UiFonts::largest(FontFamily family) const {
  const std::vector<Baked>& list = family_list(family);
  return list.empty() ? Baked{} : list.back();
}

FontRef UiFonts::get(FontFamily family, float em) const {
  const std::vector<Baked>* list = &family_list(family);
  if (list->empty()) return {};
  const Baked* chosen = &list->back();
  for (const Baked& baked : *list)
    if (baked.em + 0.001f >= em) {
      chosen = &baked;
      break;
    }
  return {chosen->font, em * chosen->font->FontSize / chosen->em};
}

ImFont* UiFonts::body() const { return get(FontFamily::Proportional, 14.0f).font; }

UiFonts bake_interface_fonts(ImFontAtlas& atlas, InterfaceFontFiles files) {
  UiFonts fonts;
  fonts.files_ = std::move(files);
  const InterfaceFontFiles& f = fonts.files_;

  // One face of a family at em size `em`; no file means the GUI's built-in font.
  auto add = [&](const FontFile* file, float em, const ImWchar* ranges, bool merge) -> ImFont* {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontDataOwnedByAtlas = false;  // the bytes stay in `fonts`
    config.OversampleH = em >= 24.0f ? 1 : 2;
    config.OversampleV = 1;
    if (!file) {
      config.SizePixels = em;
      config.GlyphRanges = ranges;
      return atlas.AddFontDefault(&config);
    }
    const float pixels = line_height_for_em(file->bytes, em);
    return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(file->bytes.data()), static_cast<int>(file->bytes.size()),
                                      pixels, &config, ranges);
  };
  // A family at each of its sizes: the listed faces in order, those not found left out; the
  // first face that is there makes the font, the others fill in the glyphs it lacks.
  struct Part {
    const std::optional<FontFile>* file;  // null: the built-in font
    const ImWchar* ranges;
  };
  auto add_family = [&](FontFamily family, std::initializer_list<Part> parts) {
    for (float em : UiFonts::baked_sizes(family)) {
      ImFont* font = nullptr;
      for (const Part& part : parts) {
        if (part.file && !*part.file) continue;
        ImFont* added = add(part.file ? &**part.file : nullptr, em, part.ranges, font != nullptr);
        if (!font) font = added;
      }
      fonts.baked_[UiFonts::index(family)].push_back({em, font});
    }
  };

  const std::optional<FontFile>* const builtin = nullptr;
  add_family(FontFamily::Proportional, {{&f.ui, TEXT_RANGES}, {builtin, TEXT_RANGES}, {&f.symbols, TEXT_RANGES}});
  add_family(FontFamily::Strong, {{&f.strong, TEXT_RANGES}, {&f.ui, TEXT_RANGES}, {builtin, TEXT_RANGES}});
  add_family(FontFamily::Icons, {{&f.icons, icon_ranges()}, {&f.ui, TEXT_RANGES}, {builtin, TEXT_RANGES}});
  if (f.arial && f.arial_bold) {
    add_family(FontFamily::Arial,
               {{&f.arial, TEXT_RANGES}, {&f.ui, TEXT_RANGES}, {builtin, TEXT_RANGES}, {&f.symbols, TEXT_RANGES}});
    add_family(FontFamily::ArialBold,
               {{&f.arial_bold, TEXT_RANGES}, {&f.ui, TEXT_RANGES}, {builtin, TEXT_RANGES}, {&f.symbols, TEXT_RANGES}});
  }
  atlas.Build();
  return fonts;
}

}  // namespace qv
