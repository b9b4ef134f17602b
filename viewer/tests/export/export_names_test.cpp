// The names of exported page images.

#include <gtest/gtest.h>

#include <numeric>

#include "export/export_job.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

// Checks how exported page images are named: export_number_width() derives the digit count from
// the selected pages, and export_file_name() builds the name from it, the base name, the language
// and the format. Page indices count from 0, while the names show numbers from 1.
std::vector<std::size_t> first_pages(std::size_t count) {
  std::vector<std::size_t> pages(count);
  std::iota(pages.begin(), pages.end(), 0);
  return pages;
}

TEST(ExportNames, NumbersArePaddedToTheHighestPageNumber) {
  struct Case {
    std::vector<std::size_t> pages;
    std::size_t width;
  };
  // The highest page number decides, not how many pages are chosen, and two digits are the
  // minimum. Index 98 is page 99 and fits in two; index 99 is page 100 and needs three; {4, 999}
  // reaches page 1000 and needs four.
  const Case cases[] = {
      {{}, 2}, {{0}, 2}, {{6}, 2}, {first_pages(9), 2}, {{98}, 2}, {{99}, 3}, {first_pages(120), 3}, {{4, 999}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(export_number_width(c.pages), c.width) << c.pages.size();
}

TEST(ExportNames, FileNamesFollowTheInterfaceLanguage) {
  set_ui_language(Lang::En);
  const std::size_t nine = export_number_width(first_pages(9));
  EXPECT_EQ(export_file_name("report", 0, nine, ExportFormat::Png), "report_Page_01.png");
  EXPECT_EQ(export_file_name("report", 8, nine, ExportFormat::Png), "report_Page_09.png");
  const std::size_t hundred_twenty = export_number_width(first_pages(120));
  EXPECT_EQ(export_file_name("report", 0, hundred_twenty, ExportFormat::Png), "report_Page_001.png");
  EXPECT_EQ(export_file_name("report", 119, hundred_twenty, ExportFormat::Png), "report_Page_120.png");
  const std::vector<std::size_t> seventh{6};
  EXPECT_EQ(export_file_name("report", 6, export_number_width(seventh), ExportFormat::Png), "report_Page_07.png");
  // the name proposed for a single exported page is unpadded
  EXPECT_EQ(export_file_name("report", 2, 1, ExportFormat::Png), "report_Page_3.png");
  // A width of 0 behaves like 1: no padding.
  EXPECT_EQ(export_file_name("report", 2, 0, ExportFormat::Jpg), "report_Page_3.jpg");

  set_ui_language(Lang::De);
  EXPECT_EQ(export_file_name("report", 0, 2, ExportFormat::Jpg), "report_Seite_01.jpg");
  EXPECT_EQ(export_file_name("Bericht 2024", 11, 2, ExportFormat::Png), "Bericht 2024_Seite_12.png");
  // Restores the process-wide language by hand, as these tests have no fixture to do it.
  set_ui_language(Lang::En);
}

}  // namespace
}  // namespace qv
