// Images to PDF through the real PDFium: pages, JPEG bytes embedded unchanged (read back with
// qpdf), orientation as rendered, and the failures.

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fixtures/pdfium_test.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/page_render.hpp"
#include "pdf/ui_language.hpp"
#include "test_images.hpp"

namespace qv {
namespace {

using ImagesToPdfTest = test::PdfiumTest;

// The raw (still encoded) data and filter of every image XObject that is not another one's
// soft mask, as qpdf reads the file, with its decoded size per pixel.
struct EmbeddedImage {
  // With its leading slash, as in /DCTDecode; empty when the stream has no filter or a list of
  // them.
  std::string filter;
  Bytes raw;
  // Stays 0 for JPEG data, which is not decoded here.
  std::size_t bytes_per_pixel = 0;
  // Tells whether this picture refers to a soft mask, not whether it is one.
  bool soft_mask = false;
};

// Soft masks are image objects themselves, so a first pass collects the ids of all masks and the
// second leaves them out. One pass would not do, since a mask may come before the picture that
// refers to it.
std::vector<EmbeddedImage> embedded_images(const Bytes& pdf) {
  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("out", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  auto is_image = [](QPDFObjectHandle o) { return o.isStream() && o.getDict().getKey("/Subtype").isNameAndEquals("/Image"); };
  std::set<QPDFObjGen> masks;
  for (QPDFObjectHandle object : q.getAllObjects())
    if (is_image(object) && object.getDict().hasKey("/SMask")) masks.insert(object.getDict().getKey("/SMask").getObjGen());
  std::vector<EmbeddedImage> found;
  for (QPDFObjectHandle object : q.getAllObjects()) {
    if (!is_image(object) || masks.contains(object.getObjGen())) continue;
    QPDFObjectHandle dict = object.getDict();
    QPDFObjectHandle filter = dict.getKey("/Filter");
    auto raw = object.getRawStreamData();
    const long long pixels = dict.getKey("/Width").getIntValue() * dict.getKey("/Height").getIntValue();
    // The decoded size divided by the number of pixels gives the bytes of a pixel: 8 × 4 pixels in
    // 96 bytes make 3. JPEG data is left encoded, as its tests look at the raw bytes.
    const std::size_t decoded = filter.isNameAndEquals("/DCTDecode") ? 0 : object.getStreamData()->getSize();
    found.push_back({filter.isName() ? filter.getName() : "", Bytes(raw->getBuffer(), raw->getBuffer() + raw->getSize()),
                     pixels > 0 ? decoded / static_cast<std::size_t>(pixels) : 0, dict.hasKey("/SMask")});
  }
  return found;
}

// Throws instead of asserting, because gtest's ASSERT macros work only in functions that return
// void; gtest reports the exception as a failure of the running test.
Document open_result(const std::vector<ImageFile>& images) {
  auto pdf = images_to_pdf(images);
  if (!pdf) throw std::runtime_error(pdf.error());
  return test::open_fixture(*pdf);
}

// Allows each channel to be off by 40, which leaves room for JPEG loss and for scaling but still
// separates the test colours. Alpha is not compared.
bool near(Rgba got, Rgba want) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
  return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b);
}

// The comparison covers the whole file, its EXIF block included, so the turn that orientation 6
// asks for cannot have been made by encoding the picture anew.
TEST_F(ImagesToPdfTest, JpegBytesAreEmbeddedUnchanged) {
  const Bytes jpeg = test::with_jpeg_exif(test::jpeg_bytes(test::quadrant_image(40, 30)), 6);
  auto pdf = images_to_pdf({{"photo.jpg", jpeg}});
  ASSERT_TRUE(pdf) << pdf.error();
  const auto images = embedded_images(*pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].filter, "/DCTDecode");
  EXPECT_EQ(images[0].raw, jpeg);
}

// The page follows the picture as it is shown, not as it is stored: the last one is stored 60 ×
// 40, but orientation 8 turns it to 40 × 60 and so to a portrait page. The square one gets a
// portrait page too.
TEST_F(ImagesToPdfTest, OnePagePerImageInOrderWithTheSuitingOrientation) {
  Document doc = open_result({{"wide.png", test::png_bytes(test::quadrant_image(60, 40))},
                              {"tall.jpg", test::jpeg_bytes(test::quadrant_image(40, 60))},
                              {"square.webp", test::webp_bytes(test::quadrant_image(20, 20))},
                              {"turned.jpg", test::with_jpeg_exif(test::jpeg_bytes(test::quadrant_image(60, 40)), 8)}});
  ASSERT_EQ(doc.pages.size(), 4u);
  const float landscape[] = {841.89f, 595.28f}, portrait[] = {595.28f, 841.89f};
  const float* want[] = {landscape, portrait, portrait, portrait};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(doc.pages[i].width, want[i][0], 0.01) << i;
    EXPECT_NEAR(doc.pages[i].height, want[i][1], 0.01) << i;
  }
}

// The image box's quadrant centres on the rendered page show the colours each orientation
// should show, for JPEG (turned through the matrix) and PNG (turned in its pixels) alike.
TEST_F(ImagesToPdfTest, OrientationTableAsRendered) {
  using test::BLUE, test::GREEN, test::RED, test::YELLOW;
  // The four colours stand for top left, top right, bottom left and bottom right, the same order
  // in which the page is sampled below. Row 0 is a filler, as orientations count from 1.
  const Rgba shown[9][4] = {
      {},
      {RED, GREEN, BLUE, YELLOW},  {GREEN, RED, YELLOW, BLUE}, {YELLOW, BLUE, GREEN, RED},
      {BLUE, YELLOW, RED, GREEN},  {RED, BLUE, GREEN, YELLOW}, {BLUE, RED, YELLOW, GREEN},
      {YELLOW, GREEN, BLUE, RED},  {GREEN, YELLOW, RED, BLUE},
  };
  // Twice as wide as high, which the calculation of the box below relies on.
  const RgbaImage stored = test::quadrant_image(64, 32);
  for (int o = 1; o <= 8; ++o) {
    for (bool jpeg : {true, false}) {
      SCOPED_TRACE(std::string(jpeg ? "JPEG" : "PNG") + " orientation " + std::to_string(o));
      const Bytes bytes = jpeg ? test::with_jpeg_exif(test::jpeg_bytes(stored), o)
                               : test::with_png_exif(test::png_bytes(stored), o);
      Document doc = open_result({{"image", bytes}});
      // At 18 dpi a page has a quarter as many pixels as points, so A4 comes to about 210 × 149,
      // small enough for sixteen renderings.
      auto page = render_page_dpi(doc, 0, 18);
      ASSERT_TRUE(page);
      const bool swapped = o >= 5;
      EXPECT_EQ(page->width > page->height, !swapped);
      // the box: 2:1 (or 1:2) fitted and centred on the page
      const double pw = page->width, ph = page->height;
      // The largest box of that shape which fits the page. On a landscape page of 210 × 149 the
      // width limits it: min(210, 298) = 210 wide and 105 high, with 22 free above and below. On
      // the portrait page it is min(149, 105) = 105 wide and 210 high.
      const double bw = swapped ? std::min(pw, ph / 2) : std::min(pw, ph * 2);
      const double bh = swapped ? bw * 2 : bw / 2;
      const double left = (pw - bw) / 2, top = (ph - bh) / 2;
      // Takes fractions of the box, not of the page. The samples at a quarter and three quarters
      // are the centres of the quadrants, far from the edges where rendering mixes neighbouring
      // colours.
      auto at = [&](double fx, double fy) {
        return page->pixel(static_cast<std::uint32_t>(left + fx * bw), static_cast<std::uint32_t>(top + fy * bh));
      };
      const Rgba got[4] = {at(0.25, 0.25), at(0.75, 0.25), at(0.25, 0.75), at(0.75, 0.75)};
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(near(got[k], shown[o][k])) << "corner " << k << ": " << int(got[k].r) << "," << int(got[k].g)
                                               << "," << int(got[k].b);
      }
    }
  }
}

// Decoded pictures keep the channels they have: grey stays one byte a pixel, only a picture
// with some transparency gets a soft mask, and every one shows its colours (8 × 4 pixels, the left half
// one colour, the right half another or transparent, over the white page).
TEST_F(ImagesToPdfTest, PicturesKeepTheirChannels) {
  // Writes the rows from the top, four pixels of left and then four of right in each. Both colours
  // must have exactly as many values as there are channels, or the pixels no longer fit the stated
  // size; two channels make 8 × 4 × 2 = 64 bytes.
  auto halves = [](std::uint32_t channels, const std::vector<std::uint8_t>& left, const std::vector<std::uint8_t>& right) {
    StoredImage image{8, 4, channels, {}};
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        const std::vector<std::uint8_t>& pixel = x < 4 ? left : right;
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
      }
    return image;
  };
  // Has an alpha channel in which no pixel is transparent, to show that the channel alone does not
  // lead to a soft mask.
  RgbaImage opaque_rgba{8, 4, halves(4, {200, 0, 0, 255}, {0, 0, 200, 255}).pixels};
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t bytes_per_pixel;
    bool soft_mask;
    Rgba left, right;
  };
  const Rgba white{255, 255, 255, 255};
  // The bytes of a pixel count its colour only, because alpha goes into the soft mask. Grey with
  // alpha is expected with 3 bytes: only grey without transparency stays at one.
  const Case cases[] = {
      {"grey", test::png_bytes(halves(1, {40}, {200})), 1, false, {40, 40, 40, 255}, {200, 200, 200, 255}},
      {"grey with alpha", test::png_bytes(halves(2, {40, 255}, {40, 0})), 3, true, {40, 40, 40, 255}, white},
      {"RGB", test::png_bytes(halves(3, {200, 0, 0}, {0, 0, 200})), 3, false, {200, 0, 0, 255}, {0, 0, 200, 255}},
      {"RGBA, opaque", test::png_bytes(opaque_rgba), 3, false, {200, 0, 0, 255}, {0, 0, 200, 255}},
      {"RGBA, half transparent", test::png_bytes(halves(4, {200, 0, 0, 255}, {0, 0, 200, 0})), 3, true,
       {200, 0, 0, 255}, white},
      {"WebP", test::webp_bytes(opaque_rgba), 3, false, {200, 0, 0, 255}, {0, 0, 200, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The WebP case gets the .png name as well, so the format has to be found from the bytes.
    auto pdf = images_to_pdf({{"halves.png", c.bytes}});
    ASSERT_TRUE(pdf) << pdf.error();
    const auto images = embedded_images(*pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bytes_per_pixel, c.bytes_per_pixel);
    EXPECT_EQ(images[0].soft_mask, c.soft_mask);
    Document doc = test::open_fixture(*pdf);
    auto page = render_page_dpi(doc, 0, 18);
    ASSERT_TRUE(page);
    // The 2:1 picture fills the width of its landscape page and is centred in its height, so the
    // middle row crosses it, and a quarter and three quarters of the width are the middles of its
    // two halves.
    const std::uint32_t y = page->height / 2;
    EXPECT_TRUE(near(page->pixel(page->width / 4, y), c.left));
    EXPECT_TRUE(near(page->pixel(page->width * 3 / 4, y), c.right));
  }
}

TEST_F(ImagesToPdfTest, PicturesThatWouldNotFitInTheMemoryGivenAreRefused) {
  // A 4000 × 4000 grey picture takes about 48 MB to make into a page, and its page keeps 16 MB
  // until the file is saved.
  const Bytes grey = test::grey_png(4000, 4000, 128);
  constexpr std::uint64_t MB = 1000 * 1000;
  // The refusal is compared word for word, so the language is fixed for this test and put back at
  // the end for those that follow.
  const Lang before = ui_language();
  set_ui_language(Lang::En);
  struct Case {
    std::uint64_t budget;
    std::size_t pictures;
    bool made;
  };
  // One picture needs 48 MB: too much for 20, fine for 60. The second needs its 48 MB on top of
  // the 16 the first page still holds, together 64, which is over 60 but within 80.
  for (const Case c : {Case{20 * MB, 1, false}, Case{60 * MB, 1, true}, Case{60 * MB, 2, false}, Case{80 * MB, 2, true}}) {
    SCOPED_TRACE(::testing::Message() << c.pictures << " pictures in " << c.budget / MB << " MB");
    std::vector<ImageFile> images;
    for (std::size_t i = 0; i < c.pictures; ++i) images.push_back({"big" + std::to_string(i) + ".png", grey});
    auto pdf = images_to_pdf(images, c.budget);
    // EXPECT rather than ASSERT, so that a failure does not leave the test before the language is
    // put back.
    EXPECT_EQ(pdf.has_value(), c.made);
    if (!pdf) {
      // The refusal has to name the picture that no longer fitted, which is the last one in both
      // refused cases: big0.png when it is alone, big1.png when there are two.
      const std::string refused = "big" + std::to_string(c.pictures - 1) + ".png: There is not enough free memory for this image";
      EXPECT_TRUE(pdf.error().starts_with(refused)) << pdf.error();
    }
  }
  set_ui_language(before);
}

TEST_F(ImagesToPdfTest, FailuresNameTheImageAndGiveNoPdf) {
  const Bytes good = test::png_bytes(test::quadrant_image(4, 4));
  // The good picture comes first, so the name in the error must be that of the picture that failed
  // and not simply the first. The broken one is the PNG signature and a single byte more.
  auto damaged = images_to_pdf({{"good.png", good}, {"broken.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1}}});
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().rfind("broken.png: ", 0), 0u) << damaged.error();
  // A reason has to follow the name.
  EXPECT_GT(damaged.error().size(), std::string("broken.png: ").size());

  auto bomb = images_to_pdf({{"bomb.png", test::png_header_only(30000, 30000)}});
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().rfind("bomb.png: ", 0), 0u) << bomb.error();
  EXPECT_NE(bomb.error().find("too large"), std::string::npos) << bomb.error();

  // A start marker and one short segment, and then the file ends before any frame header, so no
  // size can be read from it.
  auto unreadable_jpeg = images_to_pdf({{"cut.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0}}});
  ASSERT_FALSE(unreadable_jpeg);
  EXPECT_EQ(unreadable_jpeg.error().rfind("cut.jpg: ", 0), 0u) << unreadable_jpeg.error();

  // Without pictures there is no name to put in front, so the whole text is compared, once in each
  // language.
  const Lang before = ui_language();
  set_ui_language(Lang::En);
  auto none = images_to_pdf({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No images selected.");
  set_ui_language(Lang::De);
  EXPECT_EQ(images_to_pdf({}).error(), "Keine Bilder ausgewählt.");
  set_ui_language(before);
}

}  // namespace
}  // namespace qv
