// Image files without PDFium: telling images by name and signature, reading sizes and EXIF
// orientations from headers, refusing oversized pictures, turning pixels, and placing an
// image on its page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/image_decode.hpp"
#include "pdf/images_to_pdf.hpp"
#include "test_images.hpp"

namespace qv {
namespace {

using test::BLUE;
using test::GREEN;
using test::RED;
using test::YELLOW;

// Takes as many bytes as the view is long. A view made from a plain literal ends at its first NUL,
// so signatures with a NUL inside are passed as a string_view with their length.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A known extension settles the matter whatever the bytes are, even when there are none, and its
// case does not count. For other names the first bytes decide.
TEST(ImageFileTest, NameThenSignatureTable) {
  const Bytes png = test::png_bytes(test::quadrant_image(2, 2));
  struct Case {
    const char* name;
    Bytes bytes;
    bool image;
  };
  const Case cases[] = {
      {"photo.JPG", bytes_of("anything"), true},
      {"a.tiff", {}, true},
      {"archive.tar.webp", {}, true},
      {"png", {}, true},  // a name without a dot is its own extension
      {"scan", png, true},
      {"notes.txt", bytes_of("%PDF-1.7 and more"), false},
      {"notes.txt", bytes_of("plain text"), false},
      {"x.bin", bytes_of("\xFF\xD8\xFF"), true},
      {"x.bin", bytes_of("\xFF\xD8"), false},  // a signature longer than the bytes does not match
      {"x.bin", bytes_of("GIF87a"), true},
      {"x.bin", bytes_of("GIF88a"), false},
      {"x.bin", bytes_of("RIFF1234WEBP"), true},
      {"x.bin", bytes_of("RIFF1234WAVE"), false},
      {"x.bin", bytes_of(std::string_view("MM\0*", 4)), true},
      {"x.bin", bytes_of(std::string_view("II*\0", 4)), true},
      {"x.bin", bytes_of("DDS "), true},
      {"x.bin", bytes_of("BM"), true},
      {"x.bin", bytes_of(std::string_view("\0\0\1\0", 4)), true},
      {"x.bin", bytes_of("#?RADIANCE"), true},
      {"x.bin", bytes_of(std::string_view("\0\0\0\x1C" "ftypavif", 12)), true},
      {"x.bin", bytes_of("\x76\x2F\x31\x01"), true},
      {"x.bin", bytes_of("qoif"), true},
      {"x.bin", bytes_of("P6"), true},
      {"x.bin", bytes_of("P8"), false},
      {"x.bin", bytes_of("farbfeld"), true},
      {"x.pdf", png, true},  // the signature decides for any other name
  };
  // The size is printed along with the name because many cases share the name x.bin.
  for (const Case& c : cases) EXPECT_EQ(is_image_file(c.name, c.bytes), c.image) << c.name << " " << c.bytes.size();
}

TEST(ImageFileTest, ExifOrientationParsing) {
  // Each of the eight values is read from two forms of the block, with both flags of exif_block
  // the other way round the second time.
  for (int o = 1; o <= 8; ++o) {
    EXPECT_EQ(exif_orientation(test::exif_block(o, false, true)), o);
    EXPECT_EQ(exif_orientation(test::exif_block(o, true, false)), o);
  }
  EXPECT_EQ(exif_orientation(test::exif_block(9)), 1);  // not a valid value
  EXPECT_EQ(exif_orientation(test::exif_block(0)), 1);
  EXPECT_EQ(exif_orientation(bytes_of("Exif\0\0nothing")), 1);
  Bytes wrong_type = test::exif_block(6);
  // Skips the 6 bytes of the Exif prefix, then 8 bytes of TIFF header, 2 of entry count and 2 of
  // tag, which leads to the type field of the first entry.
  wrong_type[6 + 12] = 4;  // LONG instead of SHORT
  EXPECT_EQ(exif_orientation(wrong_type), 1);
  // Every truncation of a valid block reads safely (the value is lost, never read past the end).
  const Bytes full = test::exif_block(6, true, true);
  // Both answers are allowed: 1 where the cut takes away something needed to find the value, 6
  // where only bytes after it are lost. The loop ends one byte short of the full block.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const int o = exif_orientation(std::span(full).first(n));
    EXPECT_TRUE(o == 1 || o == 6) << n;
  }
}

// The quadrant image has a different colour in each corner, so these four pixels are enough to
// tell all eight orientations apart.
struct Corners {
  Rgba tl, tr, bl, br;
};

// Needs an image of at least one pixel, since the last column and row are found as width - 1 and
// height - 1.
Corners corners(const RgbaImage& image) {
  return {image.pixel(0, 0), image.pixel(image.width - 1, 0), image.pixel(0, image.height - 1),
          image.pixel(image.width - 1, image.height - 1)};
}

// Stored red | green over blue | yellow, as each orientation shows it.
const Corners SHOWN[9] = {
    {},
    {RED, GREEN, BLUE, YELLOW},   // 1 upright
    {GREEN, RED, YELLOW, BLUE},   // 2 flipped horizontally
    {YELLOW, BLUE, GREEN, RED},   // 3 turned 180°
    {BLUE, YELLOW, RED, GREEN},   // 4 flipped vertically
    {RED, BLUE, GREEN, YELLOW},   // 5 90° clockwise, then flipped
    {BLUE, RED, YELLOW, GREEN},   // 6 90° clockwise
    {YELLOW, GREEN, BLUE, RED},   // 7 270° clockwise, then flipped
    {GREEN, YELLOW, RED, BLUE},   // 8 270° clockwise
};

// The orientation is used directly as an index into SHOWN, so it has to be 1 to 8; entry 0 only
// fills the place before them. The colours are compared exactly, which suits lossless pictures
// only.
void expect_corners(const RgbaImage& image, int orientation, const std::string& what) {
  const Corners got = corners(image), want = SHOWN[orientation];
  EXPECT_EQ(got.tl, want.tl) << what;
  EXPECT_EQ(got.tr, want.tr) << what;
  EXPECT_EQ(got.bl, want.bl) << what;
  EXPECT_EQ(got.br, want.br) << what;
}

// The picture is 6 × 4 rather than square, so that a missing swap of the sides shows in the size:
// orientation 6 makes it 4 × 6, with the blue of the bottom left corner now at the top left.
TEST(ImageFileTest, OrientationTurnsPixels) {
  for (int o = 1; o <= 8; ++o) {
    const RgbaImage turned = apply_orientation(test::quadrant_image(6, 4), o);
    // The expected size is taken from orientation_swaps_sides, so the test also holds that
    // function to what apply_orientation really does.
    EXPECT_EQ(turned.width, orientation_swaps_sides(o) ? 4u : 6u) << o;
    EXPECT_EQ(turned.height, orientation_swaps_sides(o) ? 6u : 4u) << o;
    expect_corners(turned, o, "orientation " + std::to_string(o));
  }
  // A value outside 1 to 8 leaves the picture as it is stored, the same as orientation 1.
  const RgbaImage unknown = apply_orientation(test::quadrant_image(6, 4), 42);
  expect_corners(unknown, 1, "unknown value");
}

// Three functions are held against each other for each format: read_image_info reports the
// orientation, decode_image_pixels ignores it, and decode_image applies it.
TEST(ImageFileTest, DecodersReadSizeOrientationAndPixels) {
  const RgbaImage stored = test::quadrant_image(6, 4);
  struct Case {
    const char* name;
    Bytes bytes;
    ImageFormat format;
    int orientation;
  };
  const Case cases[] = {
      {"PNG", test::png_bytes(stored), ImageFormat::Png, 1},
      {"PNG with eXIf", test::with_png_exif(test::png_bytes(stored), 6), ImageFormat::Png, 6},
      {"JPEG", test::jpeg_bytes(stored), ImageFormat::Jpeg, 1},
      {"JPEG with EXIF", test::with_jpeg_exif(test::jpeg_bytes(stored), 8), ImageFormat::Jpeg, 8},
      {"BMP", test::bmp_bytes(stored), ImageFormat::Bmp, 1},
      {"TIFF", test::tiff_bytes(stored), ImageFormat::Tiff, 1},
      {"TIFF turned", test::tiff_bytes(stored, 3), ImageFormat::Tiff, 3},
      {"TIFF transposed", test::tiff_bytes(stored, 5), ImageFormat::Tiff, 5},
      {"WebP", test::webp_bytes(stored), ImageFormat::WebP, 1},
      {"WebP with EXIF", test::webp_bytes_with_exif(stored, 7), ImageFormat::WebP, 7},
  };
  for (const Case& c : cases) {
    auto info = read_image_info(c.bytes);
    ASSERT_TRUE(info) << c.name << ": " << info.error();
    EXPECT_EQ(info->format, c.format) << c.name;
    // Width and height are those of the stored pixels, so they stay 6 × 4 even for orientations 5
    // to 8, which are shown as 4 × 6.
    EXPECT_EQ(info->width, 6u) << c.name;
    EXPECT_EQ(info->height, 4u) << c.name;
    EXPECT_EQ(info->orientation, c.orientation) << c.name;
    auto pixels = decode_image_pixels(c.bytes);
    ASSERT_TRUE(pixels) << c.name << ": " << pixels.error();
    // JPEG is lossy, so its corners may come back slightly different and would fail the exact
    // comparison.
    if (c.format != ImageFormat::Jpeg) expect_corners(*pixels, 1, std::string(c.name) + " as stored");
    auto shown = decode_image(c.bytes);
    ASSERT_TRUE(shown) << c.name;
    if (c.format != ImageFormat::Jpeg) expect_corners(*shown, c.orientation, std::string(c.name) + " as shown");
  }
  // Stands apart from the table because this picture has a single pixel and so has neither the
  // size nor the corners expected there.
  auto gif = decode_image(test::red_pixel_gif());
  ASSERT_TRUE(gif) << gif.error();
  EXPECT_EQ(gif->width, 1u);
  EXPECT_EQ(gif->pixel(0, 0), RED);
}

// Decoded to four bytes a pixel, 30000 × 30000 would take 3.6 GB. The PNG is only a header and the
// JPEG is really 8 × 8 with another size written into it, so the refusal can rest on nothing but
// the size the header states.
TEST(ImageFileTest, OversizedPicturesAreRefusedFromTheHeader) {
  const std::vector<Bytes> bombs = {test::png_header_only(30000, 30000),
                                    test::with_jpeg_size(test::jpeg_bytes(test::quadrant_image(8, 8)), 30000, 30000)};
  for (const Bytes& bomb : bombs) {
    auto info = read_image_info(bomb);
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().find("too large"), std::string::npos) << info.error();
    EXPECT_NE(info.error().find("30000 × 30000"), std::string::npos) << info.error();
    auto decoded = decode_image(bomb);
    ASSERT_FALSE(decoded);
    // Both functions have to refuse with the same text, so it does not matter to the user which of
    // them met the picture first.
    EXPECT_EQ(decoded.error(), info.error());
  }
  // A header without pixel data is enough here, because read_image_info does not decode the
  // picture.
  EXPECT_TRUE(read_image_info(test::png_header_only(16384, 16384)));  // exactly at the limit
}

TEST(ImageFileTest, DamagedAndUnsupportedFilesGiveTexts) {
  Bytes truncated_png = test::png_bytes(test::quadrant_image(6, 4));
  // Half of the file still begins with the PNG signature, so it is recognised as a PNG and fails
  // only in the reading.
  truncated_png.resize(truncated_png.size() / 2);
  Bytes damaged_tiff = test::tiff_bytes(test::quadrant_image(6, 4));
  damaged_tiff.resize(16);
  Bytes damaged_webp = test::webp_bytes(test::quadrant_image(6, 4));
  // 20 bytes hold the 12 bytes of RIFF header and the 8 bytes that open the first chunk, but
  // nothing of the chunk's content.
  damaged_webp.resize(20);
  const std::vector<Bytes> broken = {
      bytes_of("\x89PNG\r\n\x1A\n garbage garbage garbage"),
      truncated_png,
      damaged_tiff,
      damaged_webp,
      bytes_of("\xFF\xD8\xFF\xE0 not really"),
      bytes_of(std::string_view("\0\0\1\0icon", 8)),  // ICO: recognised, not decoded
      bytes_of("hello"),
  };
  for (const Bytes& b : broken) {
    auto decoded = decode_image(b);
    ASSERT_FALSE(decoded) << b.size();
    // Only the presence of a text is checked, not its wording.
    EXPECT_FALSE(decoded.error().empty());
  }
}

// want_page holds width and height, want_matrix the six numbers in PDF's order a to f. They map
// the unit square in which an image is drawn onto the page: (a, b) is its bottom edge, (c, d) its
// left edge and (e, f) its lower left corner. Both vectors are indexed without a check, so they
// must be complete.
void expect_placement(const ImagePlacement& p, std::vector<double> want_page, std::vector<double> want_matrix) {
  EXPECT_NEAR(p.page_width, want_page[0], 0.01);
  EXPECT_NEAR(p.page_height, want_page[1], 0.01);
  const double got[] = {p.a, p.b, p.c, p.d, p.e, p.f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want_matrix[i], 0.002) << "coefficient " << i;
}

// In the first example the height limits the size: 4000 × 595.28 / 3000 = 793.707 wide, and the
// rest of the page's width is shared between both sides, (841.89 - 793.707) / 2 = 24.09.
TEST(ImageFileTest, PlacementExamples) {
  // 4000 × 3000 upright: landscape page, the height fills it.
  expect_placement(place_image(4000, 3000, 1), {841.89, 595.28}, {793.707, 0, 0, 595.28, 24.0917, 0});
  // the same JPEG turned by EXIF 6 counts as 3000 × 4000
  expect_placement(place_image(3000, 4000, 6), {595.28, 841.89}, {0, -793.707, 595.28, 0, 0, 817.7983});
  // 100 × 50 is enlarged to the full width
  expect_placement(place_image(100, 50, 1), {841.89, 595.28}, {841.89, 0, 0, 420.945, 0, 87.1675});
  // a square picture gets a portrait page
  expect_placement(place_image(500, 500, 1), {595.28, 841.89}, {595.28, 0, 0, 595.28, 0, 123.305});
  // the remaining orientations of one box (dw = 595.28, dh = 793.707, x0 = 0, y0 = 24.0917)
  const double dw = 595.28, dh = 793.7067, y0 = 24.0917;
  // Indexed by orientation; 0, 1 and 6 stay empty because the loop leaves them out, 1 and 6 having
  // their examples above. In orientation 3, a half turn, both edges are negative, so the corner to
  // start from is the upper right one, (dw, y0 + dh).
  const std::vector<std::vector<double>> want = {
      {}, {}, {-dw, 0, 0, dh, dw, y0}, {-dw, 0, 0, -dh, dw, y0 + dh}, {dw, 0, 0, -dh, 0, y0 + dh},
      {0, -dh, -dw, 0, dw, y0 + dh}, {}, {0, dh, dw, 0, 0, y0}, {0, dh, -dw, 0, dw, y0}};
  for (int o : {2, 3, 4, 5, 7, 8}) {
    SCOPED_TRACE(o);
    expect_placement(place_image(3000, 4000, o), {595.28, 841.89}, want[o]);
  }
}

}  // namespace
}  // namespace qv
