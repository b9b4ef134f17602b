// Writes the fuzz targets' seed inputs, made with the test fixtures, into
// <folder>/<target>/: qv_fuzz_seeds <folder>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings.hpp"
#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/test_files.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "pdf/test_images.hpp"

namespace {

namespace fs = std::filesystem;
using qv::Bytes;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// Copies by length, so NUL bytes inside the view are kept.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Seeds settings_seeds() {
  qv::Settings full;
  // Quotes, a backslash and non-ASCII letters make the writer escape and the reader undo it.
  full.recent = {"/home/user/Bericht \"2024\".pdf", "/tmp/ä€\\x.pdf"};
  full.hide_sidebar = true;
  full.hl_color = 3;
  full.ink_width = 0.5f;
  full.text_size = 1e20f;
  full.text_bold = true;
  full.lang = qv::Lang::De;
  const std::string text = qv::settings_text(full);
  // The last seed wraps the full text as a string value in a JSON object, so its quotes and
  // backslashes are escaped a second time.
  return {
      {"defaults", bytes_of(qv::settings_text(qv::Settings{}))},
      {"full", bytes_of(text)},
      {"spaced", bytes_of("Settings ( lang : Some ( En ) , extra : [ (a:1) ] , recent : [ \"x\" , ] , )")},
      {"store", bytes_of(nlohmann::json{{std::string(qv::SETTINGS_KEY), text}, {"window", "10 20 800 600 0"}}.dump())},
  };
}

Seeds handoff_seeds() {
  const std::string token(qv::fuzz::HANDOFF_TOKEN);
  // Requests must begin with the token or handoff_input gets no paths from them. The command line
  // passes its length, 30, because the constructor would otherwise stop at the first NUL after 13
  // bytes; handoff_input splits it into five arguments, the fourth empty.
  return {
      {"request", bytes_of(token + "\n/home/user/a.pdf\n/tmp/b%20c.pdf\n\n")},
      {"request_crlf", bytes_of(token + "\r\n  /x/%C3%A4.pdf  \r\n/n%FFe.pdf\r\n\r\n")},
      {"record", bytes_of("40123 " + token + " 4242\n")},
      {"command_line", bytes_of(std::string("--set-default\0a.pdf\0-\0\0--other", 30))},
  };
}

Seeds image_seeds() {
  using namespace qv::test;
  // Unequal sides let image_input notice a missed swap: under orientation 6 the 6 by 4 picture
  // must decode as 4 by 6.
  const qv::RgbaImage picture = quadrant_image(6, 4);
  // The header-only PNG claims 16384 x 16384 = 2^28 pixels, above the 2^22 that image_input
  // decodes, so its pixels are never asked for there.
  return {
      {"png", png_bytes(picture)},
      {"png_exif", with_png_exif(png_bytes(picture), 6)},
      {"jpeg_exif", with_jpeg_exif(jpeg_bytes(picture), 8)},
      {"bmp", bmp_bytes(picture)},
      {"webp", webp_bytes(picture)},
      {"webp_exif", webp_bytes_with_exif(picture, 3)},
      {"tiff", tiff_bytes(picture, 5)},
      {"gif", red_pixel_gif()},
      {"exif_big_endian", exif_block(7, true)},
      {"png_header", png_header_only(16384, 16384)},
  };
}

Seeds typed_text_seeds() {
  // The text mark mixes CRLF, CR and LF. The broken text has a lead byte without its continuation,
  // an encoded surrogate (ED A0 80) and a code point above U+10FFFF (F4 90 80 80).
  return {
      {"page", bytes_of(" +12 ")},
      {"search", bytes_of("Größe\tİ ΣΑΣ €")},
      {"text_mark", bytes_of("first line\r\nsecond\rthird\n")},
      {"broken_utf8", bytes_of("a\xC3\x28\xED\xA0\x80\xF4\x90\x80\x80z")},
  };
}

Seeds pdf_seeds() {
  using namespace qv::test;
  PageSpec page;
  page.texts = {{.text = "Rotated text", .angle_degrees = 30}};
  page.rects = {{.x = 50, .y = 50, .width = 100, .height = 40, .alpha = 0.5}};
  page.images = {{.pixels_wide = 3, .pixels_high = 2}};
  page.form_field = FormField{};
  // The 0 by 0 page in "sizes" matters because pdf_input demands at least one point per side of
  // every page it loads.
  return {
      {"text", text_pdf({"Hello world", "Second line"})},
      {"german", german_text_pdf()},
      {"fonts", mixed_fonts_pdf()},
      {"sizes", sized_pages_pdf({{200, 100}, {0, 0}})},
      {"rotated", rotated_pdf()},
      {"crop_box", crop_box_pdf()},
      {"protected", protected_pdf()},
      {"form", form_field_pdf()},
      {"images", overlapping_images_pdf()},
      {"mixed", build_pdf({page}, {.page_count_override = 3})},
      // Pages no renderer survives unguarded: a pattern that never finishes drawing, and forms
      // that draw each other until memory runs out.
      {"endless_pattern", hostile_pdf(Hostile::EndlessPattern, 2, 0)},
      {"recursive_forms", hostile_pdf(Hostile::RecursiveForms, 2, 0)},
  };
}

// These are bare content streams; page_with_content wraps them in a PDF, so the names they use
// (F1, T3, GS1, GSF, Im1) must exist in its resources.
Seeds line_edit_seeds() {
  // In "kerning", -333 at size 12 shifts by 0.333 x 12, about 4 points, so words stand apart
  // without a space character. In "flipped", y = 80 lands at 842 - 80 = 762 and the second flip
  // turns the letters upright. "unbalanced" starts with a Q that has no q and leaves its own q
  // open. In "images", the four pixel bytes ]Tj( look like operators but are data of a 2 by 2 gray
  // image.
  return {
      {"kerning", bytes_of("BT /F1 12 Tf 72 760 Td (Title) Tj ET BT /F1 12 Tf 72 730 Td [(As)-333(in)-333(the)] TJ ET")},
      {"flipped", bytes_of("1 0 0 -1 0 842 cm BT /F1 12 Tf 1 0 0 -1 72 80 Tm (One) Tj ET BT /F1 12 Tf 1 0 0 -1 72 110 "
                           "Tm (Two) Tj ET 0 0 1 rg 72 200 100 20 re f")},
      {"unbalanced", bytes_of("Q q 2 0 0 2 0 0 cm /GS1 gs BT /F1 6 Tf 36 380 Td (Half) Tj ET")},
      {"quotes", bytes_of("BT /F1 12 Tf 16 TL 72 760 Td (One) Tj (Two) ' 3 1 (Three) \" (Four) ' ET")},
      {"following", bytes_of("BT /F1 12 Tf 72 760 Td 80 Tz [-200(Base)-200(line)] TJ /F1 9 Tf 10 Ts [-50(up)] TJ ET")},
      {"type3", bytes_of("BT /T3 12 Tf 1 0 0 -1 72 760 Tm (AAA) Tj ET /GSF gs BT 72 700 Td (By state) Tj ET")},
      {"images", bytes_of("q 40 0 0 40 300 600 cm BI /W 2 /H 2 /CS /G /BPC 8 ID ]Tj( EI Q q 40 0 0 40 360 600 cm /Im1 "
                          "Do Q BT /F1 12 Tf 7 Tr 72 560 Td (Clip) Tj ET BT /F1 12 Tf 0 Tr 72 530 Td (Below) Tj ET")},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_fuzz_seeds <folder>\n");
    return 2;
  }
  // The names are the ones entries() lists, and each becomes a subfolder.
  const std::vector<std::pair<std::string_view, Seeds (*)()>> targets{
      {"settings", settings_seeds}, {"handoff", handoff_seeds}, {"image", image_seeds},
      {"typed_text", typed_text_seeds}, {"pdf", pdf_seeds}, {"line_edit", line_edit_seeds}};
  for (const auto& [target, make] : targets) {
    const fs::path folder = fs::path(argv[1]) / target;
    // Clears the target's folder first, so a seed dropped or renamed above does not linger;
    // anything else kept there is deleted too.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : make()) qv::test::write_file(folder / name, bytes);
  }
  return 0;
}
