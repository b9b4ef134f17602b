// The search and the hit tests over text read from real PDFs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/hit_test.hpp"
#include "app/search.hpp"
#include "app_fakes.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

class SearchPdf : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
    app.view_rect = {{0, 80}, {1000, 800}};
  }
  void open(const Bytes& pdf) { app.document = test::open_fixture(pdf); }
  void search(std::string query) {
    app.search_query = std::move(query);
    run_search(app);
  }
  std::string hit_text(const SearchHit& hit) {
    const SharedPageChars chars = page_chars(app, hit.page);
    std::string out;
    for (std::uint64_t i = hit.first_char; i < hit.first_char + hit.char_count; ++i) out += (*chars)[i].text;
    return out;
  }
  test::AppHarness h;
  App& app = h.app;
};

TEST_F(SearchPdf, FindsTextOnEveryPageIgnoringCaseIncludingUmlauts) {
  test::PageSpec first;
  first.texts = {{"Report on Cologne", 72, 770}, {"see page two", 72, 740}};
  test::PageSpec second;
  second.texts = {{test::GERMAN_TEXT, 72, 770}, {"COLOGNE again", 72, 740}};
  open(test::build_pdf({first, second}));

  search("cologne");
  ASSERT_EQ(app.search_hits.size(), 2u);
  EXPECT_EQ(app.search_hits[0].page, 0u);
  EXPECT_EQ(app.search_hits[1].page, 1u);
  EXPECT_EQ(hit_text(app.search_hits[0]), "Cologne");
  EXPECT_EQ(hit_text(app.search_hits[1]), "COLOGNE");
  EXPECT_EQ(search_result_label(app)->text, "1 of 2");

  search("KÖLN");
  ASSERT_EQ(app.search_hits.size(), 1u);
  EXPECT_EQ(hit_text(app.search_hits[0]), "Köln");
  search("grüße");
  ASSERT_EQ(app.search_hits.size(), 1u);
  search("5 € für");
  EXPECT_EQ(app.search_hits.size(), 1u);
  search("Paris");
  EXPECT_TRUE(app.search_hits.empty());
  EXPECT_EQ(search_result_label(app)->text, "No matches");
}

TEST_F(SearchPdf, AHitMadeOfTwoTextObjectsOnOneLineIsOneRectangle) {
  test::PageSpec page;
  page.texts = {{"split", 72, 700, 12}, {"word", 102, 700, 12}};  // "split" ends near x = 97
  open(test::build_pdf({page}));
  const SharedPageChars chars = page_chars(app, 0);
  search("split word");
  ASSERT_EQ(app.search_hits.size(), 1u) << "PDFium joins the objects with a space";
  app.search_open = true;
  const std::vector<HitRects> rects = search_hit_rects(app, 0);
  ASSERT_EQ(rects.size(), 1u);
  ASSERT_EQ(rects[0].rects.size(), 1u);
  const Rect r = rects[0].rects[0];
  EXPECT_NEAR(r.min.x, 72, 2);
  EXPECT_GT(r.max.x, 120);
  EXPECT_NEAR(r.max.y, 842 - 700, 4) << "view space: y runs down from the page's top";

  // The view goes to the hit: its top 80 pixels below the view's top at zoom 1.
  ASSERT_TRUE(app.scroll_request);
  const float top = (*chars)[app.search_hits[0].first_char].rect.min.y;
  EXPECT_NEAR(app.scroll_request->y, top - 80 + 16, 0.01) << "the first page starts 16 down";
}

TEST_F(SearchPdf, TheCharacterAndLineUnderAPointComeFromThePageText) {
  open(test::text_pdf({"First line", "Second line"}));
  const SharedPageChars chars = page_chars(app, 0);
  search("Second");
  ASSERT_EQ(app.search_hits.size(), 1u);
  const PageChar& s = (*chars)[app.search_hits[0].first_char];
  EXPECT_EQ(char_at_point(*chars, s.rect.center(), 0.5f), app.search_hits[0].first_char);
  EXPECT_TRUE(is_word_char_at(*chars, app.search_hits[0].first_char));
  const std::vector<Rect> both = merge_char_rects(*chars, 0, chars->size() - 1);
  EXPECT_EQ(both.size(), 2u) << "one rectangle per line";

  const std::optional<TextLine> line = text_line_at_point(app, 0, s.rect.center());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Second line");
  EXPECT_FALSE(text_line_at_point(app, 0, {500, 800}));
}

}  // namespace
}  // namespace qv
