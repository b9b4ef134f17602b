/*
 * Corrects the widths and names of embedded font objects in a PDF through qpdf. The overload on
 * bytes opens the file, picks the listed pages and passes them to the overload on page handles.
 * That one walks the pages' font resources, takes each candidate font apart, matches its program
 * byte for byte against the given ones and edits the dictionaries in place. The list of changed
 * objects it returns decides how the file is written: as an appended update or, failing that, in
 * full.
 */
#include "pdf/embedded_fonts.hpp"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <set>

#include "pdf/font_program.hpp"
#include "pdf/qpdf_file.hpp"

namespace qv {

namespace {

using Handle = QPDFObjectHandle;

// A /W array giving every glyph of the program, from 0 on, its advance; a glyph FreeType cannot
// read gets 0.
Handle widths_of(const FontProgram& program) {
  // The result has the form [0 [w0 w1 ...]], a single run starting at CID 0, so it fits only fonts
  // whose CIDs equal their glyph numbers, which cid_truetype checks. An unusable program has no
  // glyphs and gives [0 []].
  std::vector<Handle> widths;
  widths.reserve(program.glyph_count());
  for (unsigned glyph = 0; glyph < program.glyph_count(); ++glyph)
    widths.push_back(Handle::newInteger(program.advance_width(glyph).value_or(0)));
  return Handle::newArray(std::vector<Handle>{Handle::newInteger(0), Handle::newArray(widths)});
}

// The name without a subset tag ("ABCDEF+Name" -> "Name").
std::string untagged(const std::string& name) {
  const std::size_t plus = name.find('+');
  // A plus at index 6 guarantees six characters before it, so the range is valid. "Ab+Name" and a
  // name without a plus come back whole.
  if (plus == 6 && std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return name.substr(7);
  return name;
}

// Replaces an existing tag instead of stacking a second one: with the tag "BBAAAA", "/ABCDEF+Name"
// becomes "/BBAAAA+Name". The substr(1) drops the leading slash that qpdf keeps in names. A
// missing key stays missing.
void tag_name(Handle dictionary, const std::string& key, const std::string& tag) {
  Handle name = dictionary.getKey(key);
  if (!name.isName()) return;
  dictionary.replaceKey(key, Handle::newName("/" + tag + "+" + untagged(name.getName().substr(1))));
}

// The embedded program of a Type0 font with a TrueType descendant that maps CIDs to glyphs one
// to one, with the descendant and its descriptor; none for any other font.
struct CidTrueType {
  Handle descendant;
  Handle descriptor;
  Handle program;
};
std::optional<CidTrueType> cid_truetype(Handle font) {
  if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) return std::nullopt;
  Handle descendants = font.getKey("/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return std::nullopt;
  Handle descendant = descendants.getArrayItem(0);
  if (!descendant.isDictionary() || !descendant.getKey("/Subtype").isNameAndEquals("/CIDFontType2")) return std::nullopt;
  Handle map = descendant.getKey("/CIDToGIDMap");
  // An absent map means identity in PDF. With any other map, widths listed by glyph number would
  // land on the wrong CIDs.
  if (!map.isNull() && !map.isNameAndEquals("/Identity")) return std::nullopt;
  Handle descriptor = descendant.getKey("/FontDescriptor");
  if (!descriptor.isDictionary()) return std::nullopt;
  Handle program = descriptor.getKey("/FontFile2");
  if (!program.isStream()) return std::nullopt;
  return CidTrueType{descendant, descriptor, program};
}

// Compares the decoded stream with each program and returns the first match. The size test comes
// first and also keeps std::equal from reading past the decoded buffer.
const EmbeddedProgram* program_of(const CidTrueType& font, const std::vector<const EmbeddedProgram*>& programs) {
  Handle stream = font.program;
  const auto data = stream.getStreamData(qpdf_dl_generalized);
  for (const EmbeddedProgram* program : programs)
    if (program && data->getSize() == program->bytes.size() &&
        std::equal(program->bytes.begin(), program->bytes.end(), data->getBuffer()))
      return program;
  return nullptr;
}

}  // namespace

std::string subset_tag(std::span<const std::uint8_t> program) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t byte : program) hash = (hash ^ byte) * 1099511628211ull;
  // Takes base-26 digits of the hash, lowest first: a hash of 27 would give "BBAAAA".
  std::string tag(6, 'A');
  for (char& letter : tag) {
    letter = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

std::optional<std::vector<QPDFObjGen>> complete_embedded_fonts(const std::vector<QPDFObjectHandle>& pages,
                                                               const std::vector<const EmbeddedProgram*>& programs) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjGen> changed;
  bool all_indirect = true;
  // An appended update can only replace objects that have a number of their own, so one direct
  // object makes the whole list unusable.
  auto changing = [&](const Handle& object) {
    if (object.isIndirect())
      changed.push_back(object.getObjGen());
    else
      all_indirect = false;
  };
  for (const Handle& page : pages) {
    Handle fonts = QPDFPageObjectHelper(page).getAttribute("/Resources", false).getKey("/Font");
    if (!fonts.isDictionary()) continue;
    for (auto [name, font] : fonts.ditems()) {
      // Pages often share a font object; it is handled and listed once. Direct fonts have no
      // number to remember.
      if (font.isIndirect() && !seen.insert(font.getObjGen()).second) continue;
      std::optional<CidTrueType> parts = cid_truetype(font);
      if (!parts) continue;
      const EmbeddedProgram* program = program_of(*parts, programs);
      if (!program) continue;
      parts->descendant.replaceKey("/W", widths_of(FontProgram(program->bytes)));
      changing(parts->descendant);
      // A font embedded whole keeps its name, so only its descendant counts as changed.
      if (!program->subset) continue;
      const std::string tag = subset_tag(program->bytes);
      tag_name(font, "/BaseFont", tag);
      tag_name(parts->descendant, "/BaseFont", tag);
      tag_name(parts->descriptor, "/FontName", tag);
      changing(font);
      changing(parts->descriptor);
    }
  }
  // The edits already made stay in the document, so the caller can still write it out in full.
  if (!all_indirect) return std::nullopt;
  return changed;
}

std::expected<Bytes, std::string> complete_embedded_fonts(std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& password,
                                                          const std::vector<std::uint64_t>& pages,
                                                          const std::vector<const EmbeddedProgram*>& programs) {
  try {
    auto pdf = open_qpdf(bytes, password);
    const std::vector<Handle>& all = pdf->getAllPages();
    std::vector<Handle> listed;
    // Indices past the last page are ignored. The handles refer to objects inside pdf, so edits
    // made through them also reach the full write below.
    for (std::uint64_t index : pages)
      if (index < all.size()) listed.push_back(all[index]);
    const std::optional<std::vector<QPDFObjGen>> changed = complete_embedded_fonts(listed, programs);
    // The few objects go into an update appended to the file, where that can be done.
    if (changed)
      if (std::optional<Bytes> updated = append_update(bytes, *pdf, *changed)) return std::move(*updated);
    return write_qpdf(*pdf, {.expected_size = bytes.size()});
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

}  // namespace qv
