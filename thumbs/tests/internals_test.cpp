// The library's inner parts, linked straight into this test: size arithmetic, the bitmap and
// the thread's error object.
#include "dib_section.hpp"
#include "error_info.hpp"
#include "test_support.hpp"
#include "thumbnail_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::thumbs {
namespace {

// Both bounds belong to the range: 16 and 2048 come back unchanged, while 8 is raised to 16 and
// 2049 is lowered to 2048.
TEST(ThumbsSize, EdgeIsClampedTo16Through2048) {
  const std::pair<uint32_t, uint32_t> rows[] = {
      {0, 16}, {8, 16}, {16, 16}, {96, 96}, {2048, 2048}, {2049, 2048}, {4096, 2048}, {UINT32_MAX, 2048}};
  for (const auto& [cx, edge] : rows) EXPECT_EQ(clamp_thumbnail_edge(cx), edge) << cx;
}

// The shorter side is scaled by edge / longer side, rounded, and kept at one pixel or more. For A4
// at 96 that is 595 * 96 / 842 = 67.8, so 68; for 100 x 50 at 25 it is 12.5, so 13. A side that is
// NaN, infinite or not positive must never win as the longer one against a normal side: 595 by
// infinity gives 96 x 1.
TEST(ThumbsSize, LongerEdgeBecomesTheEdge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    float width;
    float height;
    uint32_t edge;
    int32_t expected_width;
    int32_t expected_height;
  };
  const Row rows[] = {
      {"A4 at 96", 595, 842, 96, 68, 96},
      {"A4 at 16", 595, 842, 16, 11, 16},
      {"A4 at 2048", 595, 842, 2048, 1447, 2048},
      {"landscape", 842, 595, 96, 96, 68},
      {"square", 300, 300, 2048, 2048, 2048},
      {"half a point wide counts as one", 0.5f, 842, 96, 1, 96},
      {"a sliver still has one pixel", 1, 842, 16, 1, 16},
      {"zero size", 0, 0, 96, 96, 96},
      {"negative width", -5, 842, 96, 1, 96},
      {"not a number", nan, 842, 96, 1, 96},
      {"infinite height", 595, inf, 96, 96, 1},
      {"rounding half away from zero", 100, 50, 25, 25, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ThumbnailSize size = thumbnail_size(row.width, row.height, row.edge);
    EXPECT_EQ(size.width, row.expected_width);
    EXPECT_EQ(size.height, row.expected_height);
  }
}

TEST(ThumbsDib, MakesOnlyThirtyTwoBitBitmaps) {
  BITMAPINFOHEADER good{};
  good.biSize = sizeof(BITMAPINFOHEADER);
  good.biWidth = 3;
  // A negative height asks for rows stored from the top down; the sign has to survive into the
  // bitmap's own header, which is checked below.
  good.biHeight = -2;
  good.biPlanes = 1;
  good.biBitCount = 32;
  good.biCompression = BI_RGB;

  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(good, &bits);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bits, bitmap->bits);
  EXPECT_EQ(bitmap->header.biHeight, -2);
  // Three pixels by two rows at four bytes each: all 24 bytes start at zero.
  for (int i = 0; i < 3 * 2 * 4; ++i) EXPECT_EQ(bitmap->bits[i], 0);
  EXPECT_EQ(DeleteDibSection(bitmap), TRUE);
  EXPECT_EQ(DeleteDibSection(nullptr), FALSE);

  struct Row {
    const char* name;
    void (*spoil)(BITMAPINFOHEADER&);
  };
  // In the last row each side fits its field, but width * height * 4 comes close to 2^64, beyond a
  // signed 64-bit number, so the size check itself has to cope with such values.
  const Row rows[] = {
      {"24 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 24; }},
      {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }},
      {"wrong header size", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
      {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -3; }},
      {"no height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
      {"too large", [](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 0x7FFFFFFF; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row spoils a fresh copy of the accepted header, so a refusal can only come from what
    // that row changed.
    BITMAPINFOHEADER header = good;
    row.spoil(header);
    // The pointer starts out non-null so that the check below proves the failing call cleared it.
    bits = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CreateDIBSection(header, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(ThumbsErrorInfo, FailingCallsLeaveTheThreadsErrorObject) {
  test::CountedObject error;
  // The thread's slot takes a reference of its own, which raises the count from 1 to 2.
  ASSERT_EQ(SetErrorInfo(0, error.iface()), S_OK);
  EXPECT_EQ(error.count(), 2u);

  // Initialize (empty stream, null stream), GetThumbnail (null pointer, no bytes) and
  // CreateInstance (aggregation) all fail here.
  test::Provider provider(DllGetClassObject);
  EXPECT_EQ(provider.initialize({}), E_FAIL);
  EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), nullptr, 0), E_POINTER);
  WTS_ALPHATYPE alpha{};
  EXPECT_EQ(provider.thumbnail(96, nullptr, &alpha), E_POINTER);
  void* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, &factory), S_OK);
  auto* class_factory = static_cast<IClassFactory*>(factory);
  void* made = nullptr;
  test::CountedObject outer;
  // IID_IUnknown is the one interface COM lets an aggregating caller ask for, so the outer object
  // is the only reason left to refuse.
  EXPECT_EQ(class_factory->lpVtbl->CreateInstance(class_factory, outer.iface(), &IID_IUnknown, &made),
            CLASS_E_NOAGGREGATION);
  class_factory->lpVtbl->Release(class_factory);
  EXPECT_EQ(provider.release(), 0u);

  // Still there, with no reference gained or lost on the way.
  EXPECT_EQ(error.count(), 2u);
  IUnknown* found = nullptr;
  // GetErrorInfo passes the slot's reference to the caller and empties the slot. Releasing it
  // takes the count from 2 to 1, and the second call finds nothing. This also keeps the slot from
  // pointing at an object on this test's stack after the test ends.
  EXPECT_EQ(GetErrorInfo(0, &found), S_OK);
  EXPECT_EQ(found, error.iface());
  found->lpVtbl->Release(found);
  EXPECT_EQ(error.count(), 1u);
  EXPECT_EQ(GetErrorInfo(0, &found), S_FALSE);
  EXPECT_EQ(found, nullptr);
}

} // namespace
} // namespace qv::thumbs
