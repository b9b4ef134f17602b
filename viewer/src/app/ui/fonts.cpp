#include "app/ui/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "app/services.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/system_fonts.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace {

constexpr std::uint64_t MAX_FONT_FILE_SIZE = 64ull << 20;
constexpr float BODY_EM = 14.0f;
// Text is measured at the size the largest text-mark font had when all sizes were baked at
// the start, so marks measure exactly as they did.
constexpr float MEASURE_EM = 48.0f;
// One text-mark atlas holds at most about this many pixels (a few glyphs of the largest text
// at the largest zoom), and the cache keeps this many pixels of text-mark atlases that were
// not used in the last frame.
constexpr double MARK_ATLAS_PIXELS = 16.0 * 1024 * 1024;
constexpr std::uint64_t MARK_CACHE_PIXELS = 8ull * 1024 * 1024;
// What one glyph takes of an atlas, in ems squared, for planning a text-mark atlas.
constexpr double GLYPH_AREA_EMS = 0.6;
// Text-mark sizes go in quarter pixels, up to this many pixels.
constexpr double MARK_EM_STEPS = 4;
constexpr double MAX_MARK_EM = 8192;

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

// Arial and ArialBold are drawn in the proportional family when their faces are missing.
FontFamily drawn_family(const InterfaceFontFiles& files, FontFamily family) {
  const bool arial = family == FontFamily::Arial || family == FontFamily::ArialBold;
  return arial && !(files.arial && files.arial_bold) ? FontFamily::Proportional : family;
}

// Adds one family at em size `em` to `atlas`: its faces in order, those not found left out;
// the first face that is there makes the font, the others fill in the glyphs it lacks.
// `text` gives the glyphs of the text faces; no file means the GUI's built-in font.
ImFont* add_family(ImFontAtlas& atlas, const InterfaceFontFiles& f, FontFamily family, float em, const ImWchar* text) {
  struct Part {
    const std::optional<FontFile>* file;  // null: the built-in font
    const ImWchar* ranges;
  };
  const std::optional<FontFile>* const builtin = nullptr;
  std::vector<Part> parts;
  switch (family) {
    case FontFamily::Proportional: parts = {{&f.ui, text}, {builtin, text}, {&f.symbols, text}}; break;
    case FontFamily::Strong: parts = {{&f.strong, text}, {&f.ui, text}, {builtin, text}}; break;
    case FontFamily::Icons: parts = {{&f.icons, icon_ranges()}, {&f.ui, text}, {builtin, text}}; break;
    case FontFamily::Arial: parts = {{&f.arial, text}, {&f.ui, text}, {builtin, text}, {&f.symbols, text}}; break;
    case FontFamily::ArialBold: parts = {{&f.arial_bold, text}, {&f.ui, text}, {builtin, text}, {&f.symbols, text}}; break;
  }
  ImFont* font = nullptr;
  for (const Part& part : parts) {
    if (part.file && !*part.file) continue;
    ImFontConfig config;
    config.MergeMode = font != nullptr;
    config.FontDataOwnedByAtlas = false;  // the atlas copies the bytes, and drops its copy once built
    config.OversampleH = em >= 24.0f ? 1 : 2;
    config.OversampleV = 1;
    ImFont* added = nullptr;
    if (!part.file) {
      config.SizePixels = em;
      config.GlyphRanges = part.ranges;
      added = atlas.AddFontDefault(&config);
    } else {
      const FontFile& file = **part.file;
      added = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(file.bytes.data()), static_cast<int>(file.bytes.size()),
                                         line_height_for_em(file.bytes, em), &config, part.ranges);
    }
    if (!font) font = added;
  }
  return font;
}

// The size of the family's ladder that draws `em`: the smallest at least `em`, else the largest.
float ladder_size(FontFamily family, float em) {
  const std::vector<float> sizes = UiFonts::baked_sizes(family);
  for (float size : sizes)
    if (size + 0.001f >= em) return size;
  return sizes.back();
}

// One baked font in an atlas of its own (or, for the body, in the GUI's atlas).
struct Atlas {
  std::unique_ptr<ImFontAtlas> atlas;  // none for the body
  ImFont* font = nullptr;
  float em = 0;
  TextureId texture = 0;
  std::vector<ImWchar> ranges;  // text marks: the characters baked, as one range each
  std::u32string characters;    // text marks: the characters baked, ascending
  std::uint64_t pixels = 0;     // the atlas's size
  std::uint64_t last_used = 0;  // the frame it was last asked for in
};

// The characters a text-mark font needs, ascending and each once: those of the text (the GUI
// knows 16-bit characters only; the others take its replacement character) with "?", which
// the font falls back to as the measuring font does, and the space.
std::u32string mark_characters(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out)
    if (c > 0xFFFF) c = 0xFFFD;
  out.push_back(U'?');
  out.push_back(U' ');
  std::erase_if(out, [](char32_t c) { return c < 0x20; });
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool holds_all(const std::u32string& baked, const std::u32string& wanted) {
  return std::ranges::includes(baked, wanted);
}

}  // namespace

struct UiFonts::State {
  InterfaceFontFiles files;
  TextureService* textures = nullptr;
  std::map<std::pair<FontFamily, float>, Atlas> interface;  // the ladder sizes, the body included
  std::map<FontFamily, Atlas> measuring;
  std::map<std::pair<FontFamily, int>, Atlas> marks;        // by em in quarter pixels
  std::vector<Atlas> retired;                               // replaced in this frame
  std::uint64_t frame = 1;

  ~State() {
    for (auto& [key, a] : interface) release(a);
    for (auto& [key, a] : marks) release(a);
    for (Atlas& a : retired) release(a);
  }

  void release(Atlas& a) {
    if (a.texture && textures) textures->free(a.texture);
    a.texture = 0;
  }

  // Bakes `family` at `em` with `text` as the text faces' glyphs into a new atlas, which keeps
  // its pixels until it is uploaded (`drawn`) or drops them (a measuring font). Any thread
  // while no GUI context exists (see prepare); else the interface thread.
  Atlas bake(FontFamily family, float em, const ImWchar* text, bool drawn, int desired_width = 0) const {
    Atlas a;
    a.atlas = std::make_unique<ImFontAtlas>();
    a.atlas->TexDesiredWidth = desired_width;
    a.font = add_family(*a.atlas, files, family, em, text);
    a.em = em;
    a.atlas->Build();
    // The glyphs are baked: the copies of the font files the atlas made go (a few megabytes
    // for each of the sizes baked), and the atlas is never built again.
    a.atlas->ClearInputData();
    a.pixels = static_cast<std::uint64_t>(a.atlas->TexWidth) * static_cast<std::uint64_t>(a.atlas->TexHeight);
    if (!drawn) a.atlas->ClearTexData();
    return a;
  }

  // The atlas's texture, made on first use; the pixels then live only in the texture.
  Atlas& uploaded(Atlas& a) {
    if (a.texture || !a.atlas || !textures) return a;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    a.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    a.texture = textures->create(fmt::format("font{}", a.em), image);
    a.atlas->SetTexID(im_texture(a.texture));
    a.atlas->ClearTexData();
    return a;
  }
};

UiFonts::UiFonts() = default;
UiFonts::~UiFonts() = default;
UiFonts::UiFonts(UiFonts&&) noexcept = default;
UiFonts& UiFonts::operator=(UiFonts&&) noexcept = default;

UiFonts::UiFonts(ImFontAtlas& gui_atlas, InterfaceFontFiles files, TextureService& textures)
    : UiFonts(prepare(std::move(files), {})) {
  attach(gui_atlas, textures);
}

UiFonts UiFonts::prepare(InterfaceFontFiles files, std::span<const FontSize> sizes) {
  UiFonts fonts;
  fonts.state_ = std::make_unique<State>();
  State& s = *fonts.state_;
  s.files = std::move(files);
  for (const FontSize& size : sizes) {
    const FontFamily family = drawn_family(s.files, size.family);
    if (size.em == 0) {
      if (!s.measuring.contains(family)) s.measuring.emplace(family, s.bake(family, MEASURE_EM, TEXT_RANGES, false));
      continue;
    }
    const float em = ladder_size(family, size.em);
    if (!s.interface.contains({family, em})) s.interface.emplace(std::pair{family, em}, s.bake(family, em, TEXT_RANGES, true));
  }
  return fonts;
}

void UiFonts::attach(ImFontAtlas& gui_atlas, TextureService& textures) {
  state_->textures = &textures;
  Atlas body;
  body.font = add_family(gui_atlas, state_->files, FontFamily::Proportional, BODY_EM, TEXT_RANGES);
  body.em = BODY_EM;
  gui_atlas.Build();
  gui_atlas.ClearInputData();  // its pixels stay for the GUI's backend to upload
  state_->interface.insert_or_assign(std::pair{FontFamily::Proportional, BODY_EM}, std::move(body));
}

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

bool UiFonts::has(FontFamily family) const {
  return state_ && drawn_family(state_->files, family) == family;
}

const InterfaceFontFiles& UiFonts::files() const {
  static const InterfaceFontFiles none;
  return state_ ? state_->files : none;
}

FontRef UiFonts::get(FontFamily family, float em) const {
  if (!state_) return {};
  family = drawn_family(state_->files, family);
  const float size = ladder_size(family, em);
  auto found = state_->interface.find({family, size});
  if (found == state_->interface.end())
    found = state_->interface.emplace(std::pair{family, size}, state_->bake(family, size, TEXT_RANGES, true)).first;
  const Atlas& a = state_->uploaded(found->second);
  return {a.font, em * a.font->FontSize / a.em};
}

UiFonts::Baked UiFonts::measuring(FontFamily family) const {
  if (!state_) return {};
  family = drawn_family(state_->files, family);
  auto found = state_->measuring.find(family);
  if (found == state_->measuring.end())
    found = state_->measuring.emplace(family, state_->bake(family, MEASURE_EM, TEXT_RANGES, false)).first;
  return {found->second.em, found->second.font};
}

FontRef UiFonts::text_mark(FontFamily family, float em, std::u32string_view characters, bool bake) const {
  if (!state_ || !(em > 0)) return {};
  family = drawn_family(state_->files, family);
  const std::u32string wanted = mark_characters(characters);
  State& s = *state_;
  const auto scaled = [&](Atlas& a) {
    a.last_used = s.frame;
    return FontRef{a.font, em * a.font->FontSize / a.em};
  };

  // The size in quarter pixels, made smaller when the atlas would grow beyond its limit (the
  // space takes no room).
  double pixels = std::clamp(std::round(em * MARK_EM_STEPS) / MARK_EM_STEPS, 1.0, MAX_MARK_EM);
  const auto glyph_count = static_cast<double>(wanted.size() - 1);
  const double oversample = pixels >= 24 ? 1 : 2;
  if (glyph_count * GLYPH_AREA_EMS * oversample * pixels * pixels > MARK_ATLAS_PIXELS)
    pixels = std::max(1.0, std::floor(std::sqrt(MARK_ATLAS_PIXELS / (glyph_count * GLYPH_AREA_EMS * oversample))));
  const std::pair key{family, static_cast<int>(std::lround(pixels * MARK_EM_STEPS))};

  const auto found = s.marks.find(key);
  if (found != s.marks.end() && holds_all(found->second.characters, wanted)) return scaled(found->second);
  if (!bake) {
    Atlas* nearest = nullptr;
    for (auto& [k, a] : s.marks)
      if (k.first == family && holds_all(a.characters, wanted) &&
          (!nearest || std::fabs(a.em - pixels) < std::fabs(nearest->em - pixels)))
        nearest = &a;
    if (nearest) return scaled(*nearest);
  }

  // A new atlas with the characters it had and the new ones; the old one goes once the frame
  // is drawn (its texture may still be drawn from in this frame).
  std::u32string all = wanted;
  if (found != s.marks.end()) {
    std::u32string merged;
    std::ranges::set_union(found->second.characters, wanted, std::back_inserter(merged));
    all = std::move(merged);
  }
  std::vector<ImWchar> ranges;
  for (char32_t c : all) {
    ranges.push_back(static_cast<ImWchar>(c));
    ranges.push_back(static_cast<ImWchar>(c));
  }
  ranges.push_back(0);
  // The atlas is at least as wide as its widest glyph.
  const double widest = 1.6 * pixels * oversample + 8;
  const int desired = widest > 512 ? static_cast<int>(std::bit_ceil(static_cast<std::uint32_t>(widest))) : 0;
  Atlas fresh = s.bake(family, static_cast<float>(pixels), ranges.data(), true, desired);
  s.uploaded(fresh);
  fresh.ranges = std::move(ranges);
  fresh.characters = std::move(all);
  if (found != s.marks.end()) {
    s.retired.push_back(std::move(found->second));
    found->second = std::move(fresh);
    return scaled(found->second);
  }
  return scaled(s.marks.emplace(key, std::move(fresh)).first->second);
}

void UiFonts::begin_frame() const {
  if (!state_) return;
  State& s = *state_;
  for (Atlas& a : s.retired) s.release(a);
  s.retired.clear();
  std::uint64_t total = 0;
  for (const auto& [key, a] : s.marks) total += a.pixels;
  while (total > MARK_CACHE_PIXELS) {
    auto oldest = s.marks.end();
    for (auto it = s.marks.begin(); it != s.marks.end(); ++it)
      if (it->second.last_used < s.frame && (oldest == s.marks.end() || it->second.last_used < oldest->second.last_used))
        oldest = it;
    if (oldest == s.marks.end()) break;
    total -= oldest->second.pixels;
    s.release(oldest->second);
    s.marks.erase(oldest);
  }
  ++s.frame;
}

std::span<const FontSize> first_frame_font_sizes() {
  using enum FontFamily;
  static constexpr FontSize SIZES[] = {
      {Arial, 0},  // text marks are measured in the first frame (the text scale)
      {Icons, 10},         {Icons, 13},         {Icons, 15},         {Icons, 16},         {Proportional, 11.5f},
      {Proportional, 12},  {Proportional, 12.5f}, {Proportional, 13},  {Proportional, 15}, {Strong, 12.5f},
      {Strong, 14},        {Strong, 30},
  };
  return SIZES;
}

ImFont* UiFonts::body() const { return get(FontFamily::Proportional, BODY_EM).font; }

std::size_t UiFonts::baked_count() const {
  return state_ ? state_->interface.size() + state_->measuring.size() + state_->marks.size() : 0;
}

std::uint64_t UiFonts::text_mark_pixels() const {
  std::uint64_t total = 0;
  if (state_)
    for (const auto& [key, a] : state_->marks) total += a.pixels;
  return total;
}

}  // namespace qv
