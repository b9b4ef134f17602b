// Page placement on the printer, the dialog's page list and the dialog flow.

#include <gtest/gtest.h>

#include <limits>

#include "print/print_device.hpp"
#include "print/print_dialog.hpp"
#include "print_test_doubles.hpp"

namespace qv {
namespace {

TEST(PlacePage, Table) {
  struct Case {
    const char* what;
    float width, height;
    DeviceGeometry device;
    PagePlacement expected;
  };
  const Case cases[] = {
      {"A4 on smaller paper shrinks, centred across", 595, 842, {2400, 3200, 300, 300},
       {false, 0.91211396f, 273.63419f, 69, 0, 2261, 3200}},
      {"small landscape page on portrait paper: turned, true size, centred", 200, 100, {2480, 3508, 300, 300},
       {true, 1.0f, 300.0f, 1032, 1337, 417, 833}},
      {"A4 at 600 dpi fitting: rendered at 300 dpi, stretched to its size on paper", 595, 842, {5100, 7200, 600, 600},
       {false, 1.0f, 300.0f, 71, 92, 4958, 7017}},
      {"A4 at 600 dpi with margins: shrinks, still at most 300 dpi", 595, 842, {4800, 6816, 600, 600},
       {false, 0.96806717f, 300.0f, 0, 12, 4800, 6793}},
      {"square page on square paper is not turned", 500, 500, {3000, 3000, 300, 300},
       {false, 1.0f, 300.0f, 458, 458, 2083, 2083}},
      {"landscape page on landscape paper is not turned", 842, 595, {3508, 2480, 300, 300},
       {false, 0.99990493f, 299.97147f, 0, 1, 3508, 2479}},
      {"portrait page on landscape paper is turned", 595, 842, {3508, 2480, 300, 300},
       {true, 0.99990493f, 299.97147f, 0, 1, 3508, 2479}},
      {"landscape A4 on portrait A4 paper is turned", 842, 595, {2480, 3508, 300, 300},
       {true, 0.99990493f, 299.97147f, 1, 0, 2479, 3508}},
      {"a device that reports nothing gives no division by zero", 595, 842, {0, 0, 0, 0},
       {false, 1.0f, 0.0f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PagePlacement p = place_page(c.width, c.height, c.device);
    EXPECT_EQ(p.turned, c.expected.turned);
    EXPECT_FLOAT_EQ(p.scale, c.expected.scale);
    EXPECT_FLOAT_EQ(p.render_dpi, c.expected.render_dpi);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

TEST(PlacePage, NeverEnlargesAndNeverExceedsThreeHundredDpi) {
  for (float size : {10.0f, 300.0f, 595.0f, 2000.0f, 14400.0f}) {
    for (std::int32_t dpi : {72, 300, 600, 1200}) {
      // The paper is 8 × 11 inches at every resolution, or 576 × 792 points. The sizes run from a
      // page that fits easily, 10 × 13 points, to one many times larger than the sheet, so both
      // the limit on enlarging and the shrinking are exercised.
      const DeviceGeometry device{dpi * 8, dpi * 11, dpi, dpi};
      const PagePlacement p = place_page(size, size * 1.3f, device);
      EXPECT_LE(p.scale, 1.0f);
      EXPECT_LE(p.render_dpi, 300.0f);
      EXPECT_LE(p.width, device.horz_res);
      EXPECT_LE(p.height, device.vert_res);
      EXPECT_GE(p.x, 0);
      EXPECT_GE(p.y, 0);
    }
  }
}

TEST(RotateClockwise, MovesEachPixelAsAQuarterTurnRight) {
  // 3 wide, 2 high; each pixel's red byte is its index
  PageBitmap in{3, 2, {}};
  for (std::uint8_t i = 0; i < 6; ++i) in.pixels.insert(in.pixels.end(), {i, 0, 0, 255});
  // Width and height change places. The first pixel, index 0 at (0, 0), moves to (1, 0), and the
  // last, index 5 at (2, 1), moves to (0, 2).
  const PageBitmap out = rotate_clockwise(in);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 3u);
  // old (x, y) -> new (old height - 1 - y, x)
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(out.pixel(2 - 1 - y, x), in.pixel(x, y)) << x << "," << y;
}

// Both ends are included: range(2, 4) gives 2, 3, 4.
std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> v;
  for (std::size_t i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(PrintPageList, Table) {
  struct Case {
    const char* what;
    std::size_t page_count;
    PrintDialogAnswer answer;
    std::vector<std::size_t> expected;
  };
  // Copies repeat the whole list, so two copies of pages 0 and 1 are 0, 1, 0, 1 and not 0, 0, 1,
  // 1.
  auto twice = [](std::vector<std::size_t> v) {
    std::vector<std::size_t> w = v;
    w.insert(w.end(), v.begin(), v.end());
    return w;
  };
  // An answer holds the printer, whether a range was chosen, the first and last page, and the
  // copies. Dialog pages count from 1 and the list from 0, so 5 to 3 becomes indexes 2, 3, 4.
  // Without a range the two page numbers are ignored: the first case gives 2 and 3 but expects all
  // four pages.
  const Case cases[] = {
      {"all pages", 4, {0, false, 2, 3, 1}, {0, 1, 2, 3}},
      {"range 2 to 3", 5, {0, true, 2, 3, 1}, {1, 2}},
      {"range 5 to 3 is taken the other way round", 6, {0, true, 5, 3, 1}, {2, 3, 4}},
      {"range past the last page stops at it", 4, {0, true, 3, 9, 1}, {2, 3}},
      {"range 0 to 0 counts as page 1", 4, {0, true, 0, 0, 1}, {0}},
      {"two copies repeat the list", 3, {0, true, 1, 2, 2}, twice({0, 1})},
      {"zero copies print once", 2, {0, false, 1, 1, 0}, {0, 1}},
      {"a document without pages prints nothing", 0, {0, true, 1, 1, 3}, {}},
      {"ranges end at page 65535", 70000, {0, true, 65530, 65535, 1}, range(65529, 65534)},
      {"all pages go past 65535", 70000, {0, false, 1, 1, 1}, range(0, 69999)},
  };
  for (const Case& c : cases) EXPECT_EQ(print_page_list(c.page_count, c.answer), c.expected) << c.what;

  // With a single page the length of the list equals the number of copies, so the cap on copies
  // can be read straight from its size.
  const PrintDialogAnswer many{0, true, 1, 1, std::numeric_limits<std::uint16_t>::max()};
  EXPECT_EQ(print_page_list(1, many).size(), MAX_PRINT_COPIES);
}

TEST(PrintDialogRequest, OpensOnTheCurrentPageWithTheDefaultPrinter) {
  const std::vector<PrintDestination> printers{{"draft", "", "", false}, {"office", "", "Office", true}};
  // The current page is given as an index, so 4 opens the dialog on page 5. The second printer is
  // preselected because it is marked as the default.
  PrintDialogRequest r = make_print_dialog_request(printers, 12, 4);
  EXPECT_EQ(r.selected_destination, 1u);
  EXPECT_EQ(r.min_page, 1);
  EXPECT_EQ(r.max_page, 12);
  EXPECT_EQ(r.from_page, 5);
  EXPECT_EQ(r.to_page, 5);
  EXPECT_EQ(r.copies, 1);
  EXPECT_FALSE(r.page_range);

  // Without a default printer the first one is selected. Page 80001 lies beyond the dialog's
  // limit, so both the last page and the starting page stop at 65535.
  r = make_print_dialog_request({printers[0]}, 100000, 80000);
  EXPECT_EQ(r.selected_destination, 0u);
  EXPECT_EQ(r.max_page, 65535);
  EXPECT_EQ(r.from_page, 65535);

  // An empty document has no last page, but the starting page still stays at 1.
  r = make_print_dialog_request({}, 0, 0);
  EXPECT_EQ(r.max_page, 0);
  EXPECT_EQ(r.from_page, 1);
}

TEST(ShowPrintDialog, ReturnsThePageListAndTheChosenPrintersDevice) {
  auto record = std::make_shared<test::PrintRecord>();
  const std::vector<PrintDestination> printers{{"a", "", "", false}, {"b", "draft", "", false}};
  test::FakePrintSystem system(printers, record, {100, 100, 72, 72});

  // Printer 1, pages 4 to 2 and two copies: the range is put in order as 2 to 4, giving indexes 1,
  // 2, 3, and then repeated.
  test::ScriptedPrintDialog dialog(PrintDialogAnswer{1, true, 4, 2, 2});
  std::optional<PrintSelection> chosen = show_print_dialog(dialog, system, 10, 6);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->pages, (std::vector<std::size_t>{1, 2, 3, 1, 2, 3}));
  ASSERT_TRUE(chosen->device);
  ASSERT_EQ(system.opened.size(), 1u);
  EXPECT_EQ(system.opened[0], printers[1]);
  ASSERT_EQ(dialog.requests.size(), 1u);
  EXPECT_EQ(dialog.requests[0].destinations, printers);
  // The current index 6 reached the dialog as page 7.
  EXPECT_EQ(dialog.requests[0].from_page, 7);
}

TEST(ShowPrintDialog, NothingComesBackWhenCancelledOrWithoutDevice) {
  auto record = std::make_shared<test::PrintRecord>();
  test::FakePrintSystem system({{"a", "", "", true}}, record, {100, 100, 72, 72});

  test::ScriptedPrintDialog cancelled(std::nullopt);
  EXPECT_FALSE(show_print_dialog(cancelled, system, 3, 0));
  // Cancelling must leave the printers alone, so no device may have been opened.
  EXPECT_TRUE(system.opened.empty());

  // Only one printer exists, so index 5 points past the end of the list and must be turned down
  // before it is used.
  test::ScriptedPrintDialog unknown_printer(PrintDialogAnswer{5, false, 1, 1, 1});
  EXPECT_FALSE(show_print_dialog(unknown_printer, system, 3, 0));

  system.no_device = true;
  test::ScriptedPrintDialog chosen(PrintDialogAnswer{0, false, 1, 1, 1});
  EXPECT_FALSE(show_print_dialog(chosen, system, 3, 0));
  // The single entry is the last attempt, which got no device. The cancelled dialog and the
  // unknown printer never came as far as opening one.
  EXPECT_EQ(system.opened.size(), 1u);
}

}  // namespace
}  // namespace qv
