// The page-by-page image PDF the CUPS printer streams, read back by qpdf and PDFium.

#include <gtest/gtest.h>

#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/page_render.hpp"
#include "print/image_pdf_stream.hpp"

namespace qv {
namespace {

// Writes PDFs through a callback and checks both a callback that takes everything and one that
// gives up. In the good case two pages are added and the file is finished before qpdf checks its
// structure and PDFium renders it. Pixels inside and outside the images then show colour and
// position. In the failing case the stream must stay failed and leave the callback alone.
PageBitmap solid(std::uint32_t width, std::uint32_t height, Rgba colour) {
  PageBitmap image{width, height, {}};
  // Alpha is 7 whatever the colour says. The pages must still come out in full colour, which shows
  // that alpha is ignored.
  for (std::uint32_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b, 7});
  return image;
}

class ImagePdfStreamTest : public test::PdfiumTest {};

TEST_F(ImagePdfStreamTest, PagesReadBackWithTheirImagesInPlace) {
  Bytes file;
  std::size_t writes = 0;
  ImagePdfStream pdf([&](std::span<const std::uint8_t> bytes) {
    file.insert(file.end(), bytes.begin(), bytes.end());
    ++writes;
    return true;
  });
  // a blue image in the top-left quarter of an A4 page, a green one filling a landscape page
  ASSERT_TRUE(pdf.add_page(595, 842, solid(40, 60, {0, 0, 255, 255}), {0, 421, 297.5f, 421}));
  ASSERT_TRUE(pdf.add_page(842, 595, solid(30, 20, {0, 160, 0, 255}), {0, 0, 842, 595}));
  ASSERT_TRUE(pdf.finish());
  EXPECT_EQ(pdf.page_count(), 2u);
  EXPECT_GT(writes, 4u);  // written as it goes, not in one piece

  test::TempDir dir;
  const test::CommandResult check = test::run_command({"qpdf", "--check", dir.write("stream.pdf", file).string()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

  Document doc = test::open_fixture(file);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_FLOAT_EQ(doc.pages[0].width, 595);
  EXPECT_FLOAT_EQ(doc.pages[0].height, 842);
  EXPECT_FLOAT_EQ(doc.pages[1].width, 842);

  std::optional<PageBitmap> first = render_page_dpi(doc, 0, 72);
  ASSERT_TRUE(first);
  // Rendered pixels count from the top left, one per point. The image covers x 0 to 297 and y 0 to
  // 421, so (100, 100) is inside, (450, 100) right of it and (100, 700) below it.
  const Rgba inside = first->pixel(100, 100);
  EXPECT_LT(inside.r, 30);
  EXPECT_GT(inside.b, 220);
  EXPECT_EQ(first->pixel(450, 100), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(first->pixel(100, 700), (Rgba{255, 255, 255, 255}));

  std::optional<PageBitmap> second = render_page_dpi(doc, 1, 72);
  ASSERT_TRUE(second);
  // Near two opposite corners of the 842 × 595 page, so the image must fill it.
  EXPECT_GT(second->pixel(5, 5).g, 120);
  EXPECT_LT(second->pixel(836, 589).r, 30);
}

TEST_F(ImagePdfStreamTest, AFailingSinkStopsTheStream) {
  int calls = 0;
  // Takes two writes and refuses the third, so the failure falls within the first page and
  // page_count stays 0.
  ImagePdfStream pdf([&](std::span<const std::uint8_t>) { return ++calls < 3; });
  EXPECT_FALSE(pdf.add_page(100, 100, solid(10, 10, {1, 2, 3, 255}), {0, 0, 100, 100}));
  EXPECT_FALSE(pdf.ok());
  const int after_failure = calls;
  EXPECT_FALSE(pdf.add_page(100, 100, solid(10, 10, {1, 2, 3, 255}), {0, 0, 100, 100}));
  EXPECT_FALSE(pdf.finish());
  EXPECT_EQ(calls, after_failure);  // nothing more is sent
  EXPECT_EQ(pdf.page_count(), 0u);
}

}  // namespace
}  // namespace qv
