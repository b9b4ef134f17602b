// GetThumbnail with the real PDFium beside the library.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace qv::thumbs::test {
namespace {

// A non-null value that is no real bitmap: it is only compared, to show that a failing call wrote
// nothing, and must never be dereferenced or freed.
HBITMAP const kUntouchedBitmap = reinterpret_cast<HBITMAP>(0x1);

// Everything from a successful GetThumbnail, the bitmap freed.
struct Thumbnail {
  // With a failed hr the other members keep these defaults, so the size is 0 x 0 and there are no
  // pixels. Check hr before calling at().
  HRESULT hr = E_FAIL;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> pixels; // top-down B, G, R, A
  int width() const { return header.biWidth; }
  // The header's height is negative for rows stored from the top down, so its sign is turned here.
  int height() const { return -header.biHeight; }
  // Four-byte pixels leave no padding between rows, so the offset is (y * width + x) * 4. In a
  // bitmap 136 wide, (10, 182) starts at byte 99048. The caller keeps x and y inside the bitmap.
  const uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width() + x) * 4; }
};

Thumbnail thumbnail_of(Provider& provider, UINT cx) {
  Thumbnail t;
  HBITMAP bitmap = nullptr;
  t.hr = provider.thumbnail(cx, &bitmap, &t.alpha);
  // On failure there is no bitmap to read or free.
  if (FAILED(t.hr)) return t;
  t.header = bitmap->header;
  const size_t bytes = static_cast<size_t>(t.header.biWidth) * static_cast<size_t>(-t.header.biHeight) * 4;
  // The header and pixels are copied out before the bitmap is deleted, so the result doesn't
  // depend on its memory. A 68 x 96 thumbnail copies 26112 bytes.
  t.pixels.assign(bitmap->bits, bitmap->bits + bytes);
  DeleteDibSection(bitmap);
  return t;
}

Thumbnail thumbnail_of(const Bytes& pdf, UINT cx) {
  Provider provider(DllGetClassObject);
  // ASSERT macros can't be used in a function that returns a value, so a failure is recorded here
  // and the caller still checks hr.
  EXPECT_EQ(provider.initialize(pdf), S_OK);
  Thumbnail t = thumbnail_of(provider, cx);
  EXPECT_EQ(provider.release(), 0u);
  return t;
}

bool all_opaque(const Thumbnail& t) {
  // Alpha is the fourth byte of each pixel, so the walk visits offsets 3, 7, 11 and so on. An
  // empty thumbnail would pass, which is why hr is asserted first.
  for (size_t i = 3; i < t.pixels.size(); i += 4) {
    if (t.pixels[i] != 0xFF) return false;
  }
  return true;
}

// The lower left quarter of an A4 page filled with pure red.
Bytes red_quarter_a4() { return page_pdf(595, 842, "1 0 0 rg 0 0 297.5 421 re f"); }

TEST(ThumbsRender, SizeTable) {
  struct Row {
    const char* name;
    Bytes pdf;
    UINT cx;
    int width;
    int height;
  };
  // The sizes are those of the size arithmetic, here seen through a whole render. /Rotate 90 swaps
  // the sides before scaling, so A4 comes out as 96 x 68. The page half a point wide would get 0.5
  // * 96 / 842, which rounds to 0, and is held at one pixel.
  const std::vector<Row> rows = {
      {"A4 at 96", page_pdf(595, 842), 96, 68, 96},
      {"A4 at 8 grows to 16", page_pdf(595, 842), 8, 11, 16},
      {"A4 at 0 grows to 16", page_pdf(595, 842), 0, 11, 16},
      {"A4 at 4096 shrinks to 2048", page_pdf(595, 842), 4096, 1447, 2048},
      {"landscape", page_pdf(842, 595), 96, 96, 68},
      {"A4 shown turned", page_pdf(595, 842, "", "/Rotate 90"), 96, 96, 68},
      {"a page half a point wide", page_pdf(0.5, 842), 96, 1, 96},
      {"square at the upper bound", page_pdf(300, 300), 2048, 2048, 2048},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Thumbnail t = thumbnail_of(row.pdf, row.cx);
    ASSERT_EQ(t.hr, S_OK);
    EXPECT_EQ(t.alpha, WTSAT_RGB);
    EXPECT_EQ(t.header.biSize, 40u);
    EXPECT_EQ(t.width(), row.width);
    EXPECT_EQ(t.height(), row.height);
    EXPECT_EQ(t.header.biPlanes, 1);
    EXPECT_EQ(t.header.biBitCount, 32);
    EXPECT_EQ(t.header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_TRUE(all_opaque(t));
  }
}

TEST(ThumbsRender, PixelsAreBlueGreenRedOnOpaqueWhite) {
  const Thumbnail t = thumbnail_of(red_quarter_a4(), 192);
  ASSERT_EQ(t.hr, S_OK);
  // 595 * 192 / 842 = 135.7, so 136.
  ASSERT_EQ(t.width(), 136);
  ASSERT_EQ(t.height(), 192);
  // PDF counts y upwards from the bottom and the bitmap counts rows downwards, so the lower left
  // quarter covers columns 0 to 67 and the last 96 rows. Both samples stay ten pixels from the
  // page's edges and well away from the border between red and white, where colours may mix.
  const uint8_t* red = t.at(10, t.height() - 10);     // inside the lower left quarter
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 255);
  EXPECT_EQ(red[3], 255);
  const uint8_t* white = t.at(t.width() - 10, 10);    // the page's transparent part
  EXPECT_EQ(white[0], 255);
  EXPECT_EQ(white[1], 255);
  EXPECT_EQ(white[2], 255);
  EXPECT_EQ(white[3], 255);
  EXPECT_TRUE(all_opaque(t));
}


// Half of blue (0, 0, 255) plus half of white (255, 255, 255) leaves blue at 255 and puts red and
// green at 127.5; the tolerance of 2 covers rounding. A render whose transparency reached the
// result would show in the alpha bytes.
TEST(ThumbsRender, HalfTransparentContentBlendsWithTheWhiteAndStaysOpaque) {
  // A blue square at half opacity over the whole page, in a transparency group as well.
  const Thumbnail t = thumbnail_of(page_pdf(200, 200, "/G gs 0 0 1 rg 0 0 200 200 re f",
                                            "/Resources << /ExtGState << /G << /ca 0.5 >> >> >> "
                                            "/Group << /S /Transparency /CS /DeviceRGB >>"),
                                   100);
  ASSERT_EQ(t.hr, S_OK);
  const uint8_t* blended = t.at(50, 50);
  EXPECT_EQ(blended[0], 255);
  EXPECT_NEAR(blended[1], 128, 2);
  EXPECT_NEAR(blended[2], 128, 2);
  EXPECT_TRUE(all_opaque(t));
}
TEST(ThumbsRender, FormFieldsAreDrawn) {
  // At 842 pixels one pixel is one point; the field's black square lies at x 100..300 and,
  // counted from the top, y 542..742.
  const Thumbnail t = thumbnail_of(form_pdf(), 842);
  ASSERT_EQ(t.hr, S_OK);
  // The middle of the square, 100 pixels from each of its sides; the small allowance is for the
  // sum of the three colours.
  const uint8_t* inside = t.at(200, 642);
  EXPECT_LT(inside[0] + inside[1] + inside[2], 30);
  const uint8_t* outside = t.at(450, 100);
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 3 * 255);
}

// Every read reports S_FALSE, even those that bring data, so only a read of zero bytes may be
// taken as the end of the file.
TEST(ThumbsRender, DataDeliveredInShortPiecesRenders) {
  const Bytes pdf = red_quarter_a4();
  Provider provider(DllGetClassObject);
  TestStream stream(pdf);
  size_t position = 0;
  stream.set_read_hook([&](void* buffer, ULONG) -> TestStream::ReadAnswer {
    // TestStream has already copied its own bytes into the buffer, so the hook writes its piece
    // over the front and reports only that many. Its position is separate from the stream's: 37
    // bytes a time, then a shorter rest, then 0.
    const ULONG n = static_cast<ULONG>(std::min<size_t>(37, pdf.size() - position));
    std::copy_n(pdf.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<uint8_t*>(buffer));
    position += n;
    return {S_FALSE, n};
  });
  ASSERT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), stream.iface(), 0), S_OK);
  const Thumbnail t = thumbnail_of(provider, 96);
  EXPECT_EQ(t.hr, S_OK);
  EXPECT_EQ(t.width(), 68);
}

// Initialize accepts any bytes as long as there are some; whether they form a usable PDF shows
// only in GetThumbnail, and so that is where these rows fail.
TEST(ThumbsRender, BadInputGivesEFailAndLeavesTheOutPointers) {
  const Bytes good = page_pdf(595, 842);
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  struct Row {
    const char* name;
    Bytes pdf;
  };
  const std::vector<Row> rows = {
      {"never initialised", {}},
      {"not a PDF", text},
      {"a PDF header only", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'}},
      {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"no pages", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})},
      {"a page tree that lies about its count",
       build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 5 >>"})},
      {"AES-256 protected", encrypt_aes256(good)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Provider provider(DllGetClassObject);
    // An empty row stands for a provider that was never initialised. Passing the empty bytes to
    // initialize would test something else, since that call itself fails.
    if (!row.pdf.empty()) {
      ASSERT_EQ(provider.initialize(row.pdf), S_OK);
    }
    HBITMAP bitmap = kUntouchedBitmap;
    // 3 is none of the named values but still one the type can hold (7 would be undefined).
    auto alpha = static_cast<WTS_ALPHATYPE>(3);
    // Both out values start with recognisable contents, so the comparisons show that neither was
    // written, not even with null or zero.
    EXPECT_EQ(provider.thumbnail(96, &bitmap, &alpha), E_FAIL);
    EXPECT_EQ(bitmap, kUntouchedBitmap);
    EXPECT_EQ(alpha, static_cast<WTS_ALPHATYPE>(3));
    EXPECT_EQ(provider.release(), 0u);
  }
}

TEST(ThumbsRender, NullOutPointersGiveEPointer) {
  Provider provider(DllGetClassObject);
  ASSERT_EQ(provider.initialize(page_pdf(595, 842)), S_OK);
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha{};
  EXPECT_EQ(provider.thumbnail(96, nullptr, &alpha), E_POINTER);
  // The bitmap pointer is valid here and still null afterwards: the missing alpha pointer is
  // noticed before a bitmap is handed out that the caller wouldn't know to free.
  EXPECT_EQ(provider.thumbnail(96, &bitmap, nullptr), E_POINTER);
  EXPECT_EQ(bitmap, nullptr);
}

// The width tells which file was rendered: 68 for the upright page, 96 for the one lying on its
// side.
TEST(ThumbsRender, EachInitializeReplacesTheFileAndAFailedOneClearsIt) {
  Provider provider(DllGetClassObject);
  ASSERT_EQ(provider.initialize(page_pdf(595, 842)), S_OK);
  EXPECT_EQ(thumbnail_of(provider, 96).width(), 68);
  ASSERT_EQ(provider.initialize(page_pdf(842, 595)), S_OK);
  EXPECT_EQ(thumbnail_of(provider, 96).width(), 96);
  EXPECT_EQ(thumbnail_of(provider, 96).width(), 96); // any number of thumbnails per file

  // A stream that breaks after part of a file: no thumbnail of the old or the partial file.
  TestStream failing(page_pdf(595, 842));
  int reads = 0;
  // The second read claims one byte more than it had room for, which fails the whole Initialize.
  // An ordinary error code after the first 100 bytes would count as the end of the stream and give
  // S_OK.
  failing.set_read_hook([&](void*, ULONG size) -> TestStream::ReadAnswer {
    return ++reads == 1 ? TestStream::ReadAnswer{S_OK, 100} : TestStream::ReadAnswer{S_OK, size + 1};
  });
  EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), failing.iface(), 0), E_FAIL);
  EXPECT_EQ(thumbnail_of(provider, 96).hr, E_FAIL);
  EXPECT_EQ(provider.initialize({}), E_FAIL);
  EXPECT_EQ(thumbnail_of(provider, 96).hr, E_FAIL);
}

// The expected pictures are rendered first, on one thread, so each later difference comes from
// rendering at the same time.
TEST(ThumbsRender, TwoProvidersRenderAtOnceOnTwoThreads) {
  const Bytes portrait = red_quarter_a4();
  // Blue in the lower right quarter. At 256 the two pages are 181 x 256 and 256 x 181, so their
  // pixel data has the same length and only the colours and their places tell a mix-up.
  const Bytes landscape = page_pdf(842, 595, "0 0 1 rg 421 0 421 297.5 re f");
  const Thumbnail expected_portrait = thumbnail_of(portrait, 256);
  const Thumbnail expected_landscape = thumbnail_of(landscape, 256);
  ASSERT_EQ(expected_portrait.hr, S_OK);
  ASSERT_EQ(expected_landscape.hr, S_OK);

  // Each thread renders its own provider and, in turn with the other thread, a shared one.
  Provider shared(DllGetClassObject);
  ASSERT_EQ(shared.initialize(portrait), S_OK);
  // The shared provider holds the upright page for both threads, so its result is compared with
  // expected_portrait even on the thread that renders the other page. Twelve rounds give 24
  // renders per thread.
  auto work = [&](const Bytes& pdf, const Thumbnail& expected, int& mismatches) {
    Provider own(DllGetClassObject);
    if (own.initialize(pdf) != S_OK) ++mismatches;
    for (int i = 0; i < 12; ++i) {
      const Thumbnail t = thumbnail_of(own, 256);
      if (t.hr != S_OK || t.pixels != expected.pixels) ++mismatches;
      const Thumbnail s = thumbnail_of(shared, 256);
      if (s.hr != S_OK || s.pixels != expected_portrait.pixels) ++mismatches;
    }
  };
  // Each thread counts in a variable of its own, read only after the joins, so the counters need
  // no lock. The references are wrapped because std::thread copies its arguments otherwise.
  int mismatches_a = 0;
  int mismatches_b = 0;
  std::thread a(work, std::cref(portrait), std::cref(expected_portrait), std::ref(mismatches_a));
  std::thread b(work, std::cref(landscape), std::cref(expected_landscape), std::ref(mismatches_b));
  a.join();
  b.join();
  EXPECT_EQ(mismatches_a, 0);
  EXPECT_EQ(mismatches_b, 0);
}

} // namespace
} // namespace qv::thumbs::test
