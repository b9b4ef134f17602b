// Rendering pages to RGBA: sizes, byte order, white background, form fields and annotations.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/page_render.hpp"
#include "pdf/page_text.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {
namespace {

using test::PageSpec;

using PageRenderTest = test::PdfiumTest;


// The pixel at a point of the page's view space, for a rendering `scale` pixels per point.
Rgba at(const RgbaImage& image, float x, float y, float scale) {
  return image.pixel(static_cast<std::uint32_t>(x * scale), static_cast<std::uint32_t>(y * scale));
}

bool all_opaque(const RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) return false;
  return true;
}

TEST_F(PageRenderTest, SizesFollowTheTargetWidthAndThePageProportions) {
  Document doc = test::open_fixture(test::sized_pages_pdf({{595, 842}, {842, 595}, {300, 300}}));
  struct Case {
    std::uint64_t page;
    std::int32_t width;
    std::uint32_t expected_width, expected_height;
  };
  const Case cases[] = {
      {0, 595, 595, 842}, {0, 100, 100, 142},  // 842 × 100 / 595 = 141.5
      {1, 842, 842, 595}, {2, 64, 64, 64},
      {0, 0, 1, 1},       // width 0 renders one pixel wide, 842 / 595 = 1.4 high
      {1, -20, 1, 1},     // 595 / 842 = 0.7 rounds to 1
  };
  for (const Case& c : cases) {
    auto image = render_page_texture(doc, c.page, c.width, true);
    ASSERT_TRUE(image) << c.page << " " << c.width;
    EXPECT_EQ(image->width, c.expected_width) << c.page << " " << c.width;
    EXPECT_EQ(image->height, c.expected_height) << c.page << " " << c.width;
    EXPECT_EQ(image->pixels.size(), std::size_t{c.expected_width} * c.expected_height * 4);
  }
}

TEST_F(PageRenderTest, DpiRenderingOfALandscapePage) {
  Document doc = test::open_fixture(test::sized_pages_pdf({{842, 595}, {595, 842}}));
  auto landscape = render_page_dpi(doc, 0, 150);
  ASSERT_TRUE(landscape);
  EXPECT_EQ(landscape->width, 1754u);   // 150 × 842 / 72 = 1754.17
  EXPECT_EQ(landscape->height, 1239u);  // 595 × 1754 / 842 = 1239.47
  EXPECT_EQ(landscape->pixels.size(), std::size_t{1754} * 1239 * 4);
  EXPECT_TRUE(all_opaque(*landscape));

  auto portrait = render_page_dpi(doc, 1, 72);
  ASSERT_TRUE(portrait);
  EXPECT_EQ(portrait->width, 595u);
  EXPECT_EQ(portrait->height, 842u);
  auto tiny = render_page_dpi(doc, 1, 0);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->width, 1u);
}

TEST_F(PageRenderTest, PagesOutOfRangeGiveNothing) {
  Document doc = test::open_fixture(test::sized_pages_pdf({{595, 842}}));
  EXPECT_FALSE(render_page_texture(doc, 1, 100, true));
  EXPECT_FALSE(render_page_texture(doc, ~std::uint64_t{0}, 100, true));
  EXPECT_FALSE(render_page_dpi(doc, 1, 72));
  EXPECT_FALSE(render_page_texture(PdfDocument{}, 0, 100, true));
}

TEST_F(PageRenderTest, ABitmapBeyondThePixelLimitIsRefusedBeforeAnythingIsAllocated) {
  Document doc = test::open_fixture(test::sized_pages_pdf({{14400, 14400}}));  // 200 inches square
  // 60000 x 60000 pixels at 300 dpi: 14 GB of RGBA, which was filled with white before PDFium
  // refused it (a minute, or the machine's memory).
  EXPECT_FALSE(render_page_dpi(doc, 0, 300));
  // A little over the limit, a bitmap PDFium would draw: refused all the same.
  const float dpi = 72.0f * std::sqrt(1.05f * static_cast<float>(MAX_RENDER_PIXELS)) / 14400.0f;
  EXPECT_FALSE(render_page_dpi(doc, 0, dpi));
  EXPECT_TRUE(render_page_dpi(doc, 0, 1));
}

TEST_F(PageRenderTest, PixelsAreRgbaOverOpaqueWhite) {
  PageSpec page{.width = 200, .height = 100};
  page.rects = {{.x = 10, .y = 10, .width = 40, .height = 40, .color = {255, 0, 0}},
                {.x = 110, .y = 10, .width = 40, .height = 40, .color = {0, 0, 255}, .alpha = 0.5}};
  Document doc = test::open_fixture(test::build_pdf({page}));
  for (bool annotations : {true, false}) {
    auto image = render_page_texture(doc, 0, 400, annotations);  // 2 pixels per point
    ASSERT_TRUE(image);
    EXPECT_TRUE(all_opaque(*image));
    // view space: y down, so the rectangles' lower edge y = 10 lies at view y = 90
    EXPECT_EQ(at(*image, 30, 70, 2), (Rgba{255, 0, 0, 255}));
    const Rgba blended = at(*image, 130, 70, 2);  // half blue over white
    EXPECT_NEAR(blended.r, 128, 2);
    EXPECT_NEAR(blended.g, 128, 2);
    EXPECT_EQ(blended.b, 255);
    EXPECT_EQ(at(*image, 80, 20, 2), (Rgba{255, 255, 255, 255}));
  }
}

// What PDFium itself draws for the page: a BGRA bitmap filled white, the page and its
// annotations drawn over it in R, G, B, A order.
RgbaImage pdfium_bgra_render(const Document& doc, int index, int width) {
  using namespace pdfium;
  ScopedPage page = load_page(doc.pdf.get(), index);
  const float pw = usable_page_extent(FPDF_GetPageWidthF(page.get()));
  const float ph = usable_page_extent(FPDF_GetPageHeightF(page.get()));
  const int height = std::max(round_to_i32(ph * (static_cast<float>(width) / pw)), 1);
  ScopedBitmap bitmap(FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  if (doc.pdf.form()) FPDF_FFLDraw(doc.pdf.form(), bitmap.get(), page.get(), 0, 0, width, height, 0, FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER);
  return *rgba_from_bitmap(bitmap.get());  // BGRA read as bytes: R and B come back swapped
}

TEST_F(PageRenderTest, PixelsAreExactlyWhatPdfiumDrawsInBgra) {
  // Opaque content, and content blended through an alpha ExtGState (curves, whose edges are
  // where the bitmap format changes the blending).
  PageSpec opaque{.width = 300, .height = 300};
  opaque.texts = {{.text = "Opaque text", .x = 20, .y = 250, .size = 24}};
  opaque.rects = {{.x = 20, .y = 20, .width = 100, .height = 60, .color = {200, 30, 30}}};
  opaque.images = {{.x = 150, .y = 20, .width = 120, .height = 90, .pixels_wide = 3, .pixels_high = 2,
                    .rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 20, 40, 60, 90, 120, 150, 200, 220, 240}}};
  PageSpec blended = opaque;
  blended.rects.push_back({.x = 60, .y = 40, .width = 100, .height = 100, .color = {0, 0, 255}, .alpha = 0.4});
  blended.extra_content =
      "q /GS2 gs 0 0.6 0.2 rg 0.8 0.1 0.5 RG 3 w 20 20 m 280 290 20 290 280 20 c h B "
      "0.9 0.7 0.1 rg 30 200 m 150 20 200 290 290 120 c h B "
      "0.2 0.3 0.9 rg 140 10 m 300 150 100 300 160 110 c h B Q\n";
  Document docs[] = {test::open_fixture(test::build_pdf({opaque, blended})), test::open_fixture(test::form_field_pdf())};
  for (const Document& doc : docs) {
    for (int index = 0; index < static_cast<int>(doc.pages.size()); ++index) {
    for (int width : {97, 300, 640}) {
      RgbaImage expected = pdfium_bgra_render(doc, index, width);
      for (std::size_t i = 0; i < expected.pixels.size(); i += 4) std::swap(expected.pixels[i], expected.pixels[i + 2]);
      const auto image = render_page_texture(doc, static_cast<std::uint64_t>(index), width, true);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, expected.width);
      EXPECT_EQ(image->height, expected.height);
      EXPECT_TRUE(image->pixels == expected.pixels) << "page " << index << " at " << width << " pixels";
      EXPECT_TRUE(all_opaque(*image));
    }
    }
  }
}

TEST_F(PageRenderTest, FormFieldsShowWithAnnotationsOnly) {
  Document doc = test::open_fixture(test::form_field_pdf());  // green field at x 72..272, y 600..630
  const Rgba green{0, 200, 0, 255};
  const float x = 172, y = 842 - 615;           // its centre in view space
  auto with = render_page_texture(doc, 0, 595, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(at(*with, x, y, 1), green);
  auto without = render_page_texture(doc, 0, 595, false);
  ASSERT_TRUE(without);
  EXPECT_EQ(at(*without, x, y, 1), (Rgba{255, 255, 255, 255}));
  auto printed = render_page_dpi(doc, 0, 144);
  ASSERT_TRUE(printed);
  EXPECT_EQ(at(*printed, x, y, 2), green);
}

TEST_F(PageRenderTest, RotatedPagesRenderAsDisplayed) {
  PageSpec page{.rotate = 90};
  page.rects = {{.x = 0, .y = 0, .width = 50, .height = 50, .color = {255, 0, 0}}};  // page-space origin
  Document doc = test::open_fixture(test::build_pdf({page}));
  auto image = render_page_texture(doc, 0, 842, false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 842u);
  EXPECT_EQ(image->height, 595u);
  EXPECT_EQ(at(*image, 10, 10, 1), (Rgba{255, 0, 0, 255}));  // the origin is now top-left
  EXPECT_EQ(at(*image, 800, 500, 1), (Rgba{255, 255, 255, 255}));
}

TEST_F(PageRenderTest, WorkerThreadsRenderTheirOwnDocumentsAlongside) {
  const Bytes bytes = test::mixed_fonts_pdf();
  Document reference = test::open_fixture(bytes);
  const auto expected = render_page_dpi(reference, 0, 50);
  ASSERT_TRUE(expected);
  const std::size_t expected_chars = extract_page_text(reference, 0).size();

  std::atomic<int> mismatches{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int round = 0; round < 8; ++round) {
        auto pdf = load_pdf_bytes(bytes, std::nullopt);
        if (!pdf) {
          ++mismatches;
          continue;
        }
        auto bitmap = render_page_dpi(*pdf, 0, 50);
        if (!bitmap || bitmap->pixels != expected->pixels || extract_page_text(*pdf, 0).size() != expected_chars)
          ++mismatches;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qv
