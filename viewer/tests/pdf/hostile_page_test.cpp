// A page on which PDFium runs out of memory: what it throws ends the read or the command that
// met it, with the engine's message, and the program goes on with the document as it was.

#include <gtest/gtest.h>

#include <string>

#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/page_text.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

struct PlainState : DocumentState {
  void choose_insert_file(std::uint64_t) override {}
};

class HostilePage : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
    if (!test::limit_own_address_space(std::size_t{1} << 30)) GTEST_SKIP() << "no address-space limit under a sanitizer";
  }
};

TEST_F(HostilePage, PdfiumRunningOutOfMemoryEndsTheReadOrTheCommandNotTheProgram) {
  PlainState state;
  state.document = test::open_fixture(test::hostile_pdf(test::Hostile::RecursiveForms, 2, 1));
  ASSERT_EQ(state.document->pages.size(), 2u);  // sizes come without parsing a page

  EXPECT_TRUE(extract_page_text(*state.document, 1).empty());
  EXPECT_TRUE(extract_text_lines(*state.document, 1).empty());
  EXPECT_FALSE(extract_page_text(*state.document, 0).empty()) << "the healthy page still reads";

  const SharedBytes before = state.document->bytes;
  run_document_command(state, EditText{{0}, "changed", 1});
  ASSERT_TRUE(state.error);
  EXPECT_NE(state.error->find("memory"), std::string::npos) << *state.error;
  EXPECT_TRUE(state.undo.empty());
  EXPECT_FALSE(state.modified);
  EXPECT_EQ(state.document->bytes, before);
  EXPECT_EQ(state.document->pages.size(), 2u);
}

TEST_F(HostilePage, PageSizesForPrintingComeWithoutParsingThePage) {
  const auto document = test::open_fixture(test::hostile_pdf(test::Hostile::RecursiveForms, 2, 1));
  const std::optional<PageInfo> size = page_size_by_index(document.pdf, 1);
  ASSERT_TRUE(size) << "parsing the page would have run out of memory";
  EXPECT_EQ(size->width, 595.0f);
  EXPECT_EQ(size->height, 842.0f);
  EXPECT_FALSE(page_size_by_index(document.pdf, 2));

  // As displayed, the page's own rotation applied, as the page's geometry has it.
  const auto rotated = test::open_fixture(test::rotated_pdf());
  const std::optional<PageInfo> turned = page_size_by_index(rotated.pdf, 0);
  const std::optional<PageGeometry> geometry = load_page_geometry(rotated.pdf, 0);
  ASSERT_TRUE(turned && geometry);
  EXPECT_EQ(turned->width, geometry->width);
  EXPECT_EQ(turned->height, geometry->height);
  EXPECT_EQ(turned->width, 842.0f);
}

}  // namespace
}  // namespace qv
