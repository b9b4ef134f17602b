#pragma once
// Completing the objects PDFium writes for a font program we embed (FPDFText_LoadFont in CID
// mode). PDFium names the font without the six-letter tag that PDF asks of a font holding only
// some of its glyphs, and its /W array runs the widths of the glyphs that characters map to
// together as if they were consecutive: in a cut font, the parts of accented letters lie among
// them unmapped, and the letters after such a part get their neighbours' widths.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/font_objects.hpp"

namespace qv {

// Six capital letters naming a font subset, the same for the same program.
std::string subset_tag(std::span<const std::uint8_t> program);

// For every font in the resources of `pages` whose embedded program (FontFile2) is one of
// `programs`: /W gives each glyph of the program its own advance, and a subset's /BaseFont (of
// the font and its descendant) and /FontName carry its tag. Other fonts are left alone. The
// result lists the indirect objects changed; none when a changed dictionary is a direct object.
// Throws what qpdf throws.
std::optional<std::vector<QPDFObjGen>> complete_embedded_fonts(const std::vector<QPDFObjectHandle>& pages,
                                                               const std::vector<const EmbeddedProgram*>& programs);

// The same on PDF bytes (opened with `password`, which the result keeps) for the pages with
// those indices: the changed objects appended to the bytes as an update (append_update), else
// the bytes written anew; or the library's error text.
std::expected<Bytes, std::string> complete_embedded_fonts(std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& password,
                                                          const std::vector<std::uint64_t>& pages,
                                                          const std::vector<const EmbeddedProgram*>& programs);

}  // namespace qv
