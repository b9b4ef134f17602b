// Running a search over the pages' character lists, stepping through the hits, the result
// label and the hit rectangles, on documents whose page text is given directly.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/page_layout.hpp"
#include "app/page_search.hpp"
#include "app/search.hpp"
#include "app_fakes.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

// The distance from one character to the next; the box is one unit narrower, so neighbouring boxes
// don't touch.
constexpr float GLYPH_WIDTH = 6;
constexpr float LINE_HEIGHT = 10;

// One character per code point, laid out left to right on lines split at "\n" (which itself
// becomes a character without a box, as a line end usually is), the first line's top at `top`.
std::vector<PageChar> page_text(std::string_view utf8, float top = 100) {
  std::vector<PageChar> chars;
  float x = 10, y = top;
  for (char32_t c : utf32_from_utf8(utf8)) {
    PageChar pc;
    append_utf8(pc.text, c);
    // The line end keeps its place in the list, so it counts in hit positions, but it gets no box.
    // Lines are 20 apart, twice the box height, which leaves a clear gap between them.
    if (c == U'\n') {
      x = 10;
      y += 2 * LINE_HEIGHT;
    } else {
      // The second character of a line, for example, runs from x = 16 to 21.
      pc.rect = {{x, y}, {x + GLYPH_WIDTH - 1, y + LINE_HEIGHT}};
      x += GLYPH_WIDTH;
    }
    chars.push_back(std::move(pc));
  }
  return chars;
}

// Fills the App's page text cache by hand, so a search finds every page already read and is
// complete when run_search returns; nothing has to wait for a worker. A test calls pages() first,
// then search(), and may change the zoom, scroll offset or current page in between.
class Search : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_language(Lang::En); }

  // A document of A4 pages, page i holding texts[i].
  void pages(const std::vector<std::vector<PageChar>>& texts) {
    std::vector<std::pair<float, float>> sizes(texts.size(), {595, 842});
    app.document = test::fake_document(sizes);
    // Entries of an earlier, longer document would otherwise remain under page numbers that the
    // new one doesn't fill.
    app.page_char_cache.clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
      app.page_char_cache[i] = std::make_shared<const std::vector<PageChar>>(texts[i]);
    app.view_rect = {{0, 100}, {800, 700}};
  }
  void search(std::string query) {
    app.search_query = std::move(query);
    run_search(app);
  }
  // Only the positions within a page are kept, so this suits documents of one page.
  std::vector<std::uint64_t> positions() const {
    std::vector<std::uint64_t> out;
    for (const SearchHit& hit : app.search_hits) out.push_back(hit.first_char);
    return out;
  }
  // The marker tells a missing label from one that has text.
  std::string label() const {
    const auto l = search_result_label(app);
    return l ? l->text : "<none>";
  }
  // The scroll offset that shows view-space height y of `page` at the top of the view.
  float scroll_for(std::uint64_t page, float y) const {
    const PageLayout layout = layout_pages(app, app.view_rect.width());
    // A height inside the page is scaled by the zoom and added to the page's top, which is already
    // in scroll units. For a height of 0 or less the view shows 8 pixels above the page, but never
    // scrolls to a negative offset.
    return y <= 0 ? std::max(0.0f, layout.rects[page].min.y - 8) : layout.rects[page].min.y + y * app.zoom;
  }

  test::AppHarness h;
  App& app = h.app;
};

TEST_F(Search, MatchesIgnoringCaseAndCountsEveryPageWhiteSpaceAsOneSpace) {
  struct Case {
    std::string page;
    std::string query;
    std::vector<std::uint64_t> hits;
  };
  // Positions count characters, not bytes: "Köln" starts at 10 in "Grüße aus Köln" although ü and
  // ß take two bytes each. After a match the search goes on behind it, so "aa" in "aaaa" is found
  // at 0 and 2, not at 1.
  const Case cases[] = {
      {"Cat cat CAT cAt", "  Cat ", {0, 4, 8, 12}},
      {"aaaa", "aa", {0, 2}},                   // matches never overlap
      {"Grüße aus Köln", "KÖLN", {10}},
      {"ÄRGER ärger", "ärger", {0, 6}},
      {"a\tb a\u00A0b a\u2003b", "a b", {0, 4, 8}},
      {"a\nb", "a b", {0}},                      // a line end counts as white space
      {"a\r\nb", "a b", {}},                     // two white-space characters need two spaces
      {"a\r\nb", "a  b", {0}},
      {"a b", "a  b", {}},
      {"x\x02y", "x y", {0}},
      {"ΟΔΟΣ οδος", "ΟΔΟΣ", {0}},                // the capital sigma at the end folds like the page's
      {"İstanbul", "İSTANBUL", {0}},
      {"İstanbul", "istanbul", {0}},
      {"abc", "abcd", {}},
      {"abc", "xyz", {}},
      {"\u00DF", "SS", {}},                      // no case folding beyond lower case
  };
  for (const Case& c : cases) {
    pages({page_text(c.page)});
    search(c.query);
    EXPECT_EQ(positions(), c.hits) << "page \"" << c.page << "\", query \"" << c.query << "\"";
    // The query is remembered as typed, blanks included, because it is later compared with the
    // text in the search field.
    EXPECT_EQ(app.searched_query, c.query);
    // White space around the query is not searched for: "  Cat " gives hits of 3 characters.
    // Folding the case must not change the length either, so the İ of "İSTANBUL" counts as one
    // character.
    for (const SearchHit& hit : app.search_hits) EXPECT_EQ(hit.char_count, utf32_from_utf8(trim_white_space(c.query)).size());
  }
}

TEST_F(Search, ACharacterWithoutTextComparesAsASpace) {
  std::vector<PageChar> chars = page_text("ab_cd");
  // Empties the underscore at index 2, so that "b c" can match from index 1 to 3.
  chars[2].text.clear();
  pages({chars});
  search("b c");
  EXPECT_EQ(positions(), std::vector<std::uint64_t>{1});
}

TEST_F(Search, FindsOnEveryPageAndStartsAtTheFirstHitFromTheCurrentPage) {
  std::vector<std::vector<PageChar>> texts(8, page_text("nothing here"));
  texts[2] = page_text("a needle");
  texts[7] = page_text("needle and needle");
  pages(texts);
  app.current_page = 5;
  search("Needle");
  ASSERT_EQ(app.search_hits.size(), 3u);
  // The fields are page, first character and length; in "a needle" the word starts at 2.
  EXPECT_EQ(app.search_hits[0], (SearchHit{2, 2, 6}));
  EXPECT_EQ(app.search_hits[1], (SearchHit{7, 0, 6}));
  EXPECT_EQ(app.search_hits[2], (SearchHit{7, 11, 6}));
  EXPECT_EQ(app.current_hit, 1u) << "the first hit not before page 5";
  // Going to a hit also moves the current page to the hit's page.
  EXPECT_EQ(app.current_page, 7u);
  EXPECT_EQ(label(), "2 of 3");

  texts[7] = page_text("nothing");
  texts[3] = page_text("needle");
  pages(texts);
  // Set again because the search above moved it to page 7. The hits now lie on pages 2 and 3, both
  // before 5, so the first of all is chosen.
  app.current_page = 5;
  search("needle");
  EXPECT_EQ(app.search_hits.size(), 2u);
  EXPECT_EQ(app.current_hit, 0u) << "every hit lies before the current page";
  EXPECT_EQ(app.current_page, 2u);
}

TEST_F(Search, TheHitIsShownEightyPixelsBelowTheTopOfTheView) {
  pages({page_text("first"), page_text("x\n\n\n\n\n\n\n\n\n\n\n\n\n\nfind me", 300)});
  app.zoom = 2;
  // The horizontal offset is not zero, so the test would notice if the search reset it.
  app.scroll = {5, 0};
  search("find");
  ASSERT_EQ(app.search_hits.size(), 1u);
  // Fourteen line ends of 20 each put the hit's line at 300 + 280 = 580 on the page.
  const float top = 300 + 14 * 2 * LINE_HEIGHT;
  ASSERT_TRUE(app.scroll_request);
  // Eighty pixels on the screen are 40 page units at zoom 2, so height 540 of the page comes to
  // the top of the view, 1080 pixels below the page's own top.
  EXPECT_FLOAT_EQ(app.scroll_request->y, scroll_for(1, top - 40));
  EXPECT_EQ(app.scroll_request->x, 5) << "only the vertical offset changes";
  // The field shows page numbers from 1, so page index 1 reads "2".
  EXPECT_EQ(app.page_field, "2");

  // A hit whose first character has no box scrolls to the top of its page.
  std::vector<PageChar> no_box = page_text("zz");
  // Without a box there is no height to aim at, as can happen when a hit begins with a line end.
  no_box[0].rect = Rect::empty();
  pages({page_text("first"), no_box});
  search("zz");
  ASSERT_EQ(app.search_hits.size(), 1u);
  EXPECT_FLOAT_EQ(app.scroll_request->y, scroll_for(1, 0));
}

TEST_F(Search, AnEmptyOrBlankQueryFindsNothingAndOnlyTheBlankOneIsCounted) {
  pages({page_text("a b c")});
  search("b");
  ASSERT_EQ(app.search_hits.size(), 1u);
  // Clears the request made for "b", so that the check below sees only what the blank search does.
  app.scroll_request.reset();

  search("   ");
  EXPECT_TRUE(app.search_hits.empty());
  EXPECT_EQ(app.searched_query, "   ");
  EXPECT_FALSE(app.scroll_request) << "no scrolling without a needle";
  ASSERT_TRUE(search_result_label(app));
  EXPECT_EQ(label(), "No matches");
  EXPECT_TRUE(search_result_label(app)->no_matches);

  // An empty query counts as no search at all, so there is no label; the blank one above did run
  // and found nothing.
  search("");
  EXPECT_EQ(label(), "<none>");
}

TEST_F(Search, StepsWrapAroundAndAChangedQuerySearchesAnew) {
  // The hits are at 0 and 8 on the first page and at 0 on the second, so stepping also crosses
  // from one page to the next.
  pages({page_text("one two one"), page_text("one")});
  search("one");
  ASSERT_EQ(app.search_hits.size(), 3u);
  EXPECT_EQ(label(), "1 of 3");

  step_search(app, -1);
  EXPECT_EQ(app.current_hit, 2u) << "previous on the first goes to the last";
  EXPECT_EQ(app.current_page, 1u);
  EXPECT_EQ(label(), "3 of 3");
  // Cleared to show that the step itself asks for scrolling, even when it wraps around.
  app.scroll_request.reset();
  step_search(app, 1);
  EXPECT_EQ(app.current_hit, 0u) << "next on the last goes to the first";
  EXPECT_EQ(app.current_page, 0u);
  EXPECT_TRUE(app.scroll_request);
  step_search(app, 1);
  EXPECT_EQ(app.current_hit, 1u);

  // Changes only the text in the field, as typing does; the hits still belong to "one" until the
  // next search.
  app.search_query = "two";
  EXPECT_EQ(label(), "<none>") << "the count hides while the query differs";
  // The step compares the field with the query last searched, finds them different and runs a
  // search instead of moving the index.
  step_search(app, 1);
  EXPECT_EQ(app.searched_query, "two");
  EXPECT_EQ(app.search_hits, (std::vector<SearchHit>{{0, 4, 3}}));
  EXPECT_EQ(app.current_hit, 0u) << "a new search, not a step";
}

TEST_F(Search, ClearingTheDocumentCachesDropsTheResultsButKeepsTheQuery) {
  pages({page_text("word word")});
  search("word");
  step_search(app, 1);
  app.clear_document_caches();
  EXPECT_TRUE(app.search_hits.empty());
  EXPECT_TRUE(app.searched_query.empty());
  EXPECT_EQ(app.search_query, "word");
  // The index is left alone and now points past the empty list, so code that uses it must check it
  // against the list first. The next search sets it anew.
  EXPECT_EQ(app.current_hit, 1u);
  EXPECT_EQ(label(), "<none>");

  // The next step searches again, reading the page anew.
  app.page_char_cache[0] = std::make_shared<const std::vector<PageChar>>(page_text("a word"));
  // Clearing also emptied the searched query, so it differs from "word" and the step searches
  // again.
  step_search(app, 1);
  EXPECT_EQ(app.search_hits, (std::vector<SearchHit>{{0, 2, 4}}));
  EXPECT_EQ(label(), "1 of 1");
}

TEST_F(Search, WithoutADocumentThereAreNoHits) {
  app.search_query = "x";
  run_search(app);
  EXPECT_TRUE(app.search_hits.empty());
  // The search counts as done even without a document, so the label reports an empty result.
  EXPECT_EQ(label(), "No matches");
  // With no hits there is no index to wrap around to, so the step asks for no scrolling.
  step_search(app, 1);
  EXPECT_FALSE(app.scroll_request);
}

TEST_F(Search, LabelsAreInTheInterfaceLanguage) {
  pages({page_text("x y x")});
  search("x");
  set_ui_language(Lang::De);
  // The label is put together on each call, so a change of language shows without a new search.
  EXPECT_EQ(label(), "1 von 2");
  search("q");
  EXPECT_EQ(label(), "Keine Treffer");
  set_ui_language(Lang::En);
}

TEST_F(Search, HitRectanglesFollowTheLinesOfEachHitOnlyWhileTheBarIsOpen) {
  pages({page_text("ab cd\nef ab"), page_text("ab")});
  search("cd ef");
  search("ab");
  // Two hits are on the first page, at 0 and at 9, the second behind the line end, and one is on
  // the second page.
  ASSERT_EQ(app.search_hits.size(), 3u);
  EXPECT_TRUE(search_hit_rects(app, 0).empty()) << "the bar is closed";

  app.search_open = true;
  // Moves to the second hit of page 0, which is why the second entry below is the current one.
  step_search(app, 1);
  const std::vector<HitRects> first = search_hit_rects(app, 0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_FALSE(first[0].current);
  EXPECT_TRUE(first[1].current);
  // The boxes of "a" (10 to 15) and "b" (16 to 21) are joined across the gap of one unit into 10
  // to 21.
  EXPECT_EQ(first[0].rects, (std::vector<Rect>{{{10, 100}, {21, 110}}}));
  EXPECT_EQ(search_hit_rects(app, 1).size(), 1u);
  EXPECT_TRUE(search_hit_rects(app, 5).empty());

  search("cd ef");
  // The space in the query matched the line end, which has no box and so adds no rectangle of its
  // own.
  const std::vector<HitRects> across = search_hit_rects(app, 0);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0].rects.size(), 2u) << "a hit over a line end covers both lines";
  EXPECT_TRUE(across[0].current);
}

// ---- What the program and its search helpers say to each other ----

TEST(SearchHelperMessages, ARequestReadsBackAsItWasAndAnythingElseIsRefused) {
  // The password holds a zero byte, so its length is given explicitly; taken as a C string it
  // would end after "pa". The page order is not sorted and must come back unchanged.
  const SearchRequest request{2, 3, std::string("pa\0ss", 5), U"straße", {7, 8, 9, 0, 1}};
  const std::string bytes = encode_search_request(request);
  const std::optional<SearchRequest> back = decode_search_request(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->lane, 2u);
  EXPECT_EQ(back->lanes, 3u);
  EXPECT_EQ(back->password, request.password);
  EXPECT_EQ(back->needle, request.needle);
  EXPECT_EQ(back->order, request.order);
  // No password has to stay different from an empty one. The request also shows that an empty page
  // order is accepted.
  EXPECT_FALSE(decode_search_request(encode_search_request({0, 1, std::nullopt, U"x", {}}))->password);

  // Each row breaks one rule. The first four bytes tell the kind of message, the length must fit
  // exactly, the lane must be less than the number of lanes, so lane 3 of 3 is out, and the needle
  // may not be empty.
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"nothing", ""},
      {"cut short", bytes.substr(0, bytes.size() - 3)},
      {"one byte more", bytes + "x"},
      {"another kind of message", "QVS2" + bytes.substr(4)},
      {"a lane outside the lanes", encode_search_request({3, 3, std::nullopt, U"x", {1}})},
      {"no lanes", encode_search_request({0, 0, std::nullopt, U"x", {1}})},
      {"no needle", encode_search_request({0, 1, std::nullopt, U"", {1}})},
  };
  for (const auto& row : refused) EXPECT_FALSE(decode_search_request(row.bytes)) << row.name;
}

TEST(SearchHelperMessages, RecordsAreTakenWholeAsTheyComeAndACountThatCannotBeIsBroken) {
  std::string stream;
  append_page_record(stream, 4, {1, 20});
  // A page without matches still sends a record, so the reader learns that the page has been dealt
  // with.
  append_page_record(stream, 9, {});
  std::vector<PageMatchRecord> taken;
  std::string got;
  // Byte by byte, as a pipe may hand it on.
  for (char c : stream) {
    got.push_back(c);
    // The view is made anew for each byte, since growing the string may move its memory. Taking a
    // record advances the view past it, while an incomplete record leaves the view as it was.
    std::string_view rest = got;
    PageMatchRecord record;
    while (take_page_record(rest, record) == RecordRead::record) taken.push_back(record);
    // Removes just the bytes that were taken; the start of an unfinished record stays in front for
    // the next byte.
    got.erase(0, got.size() - rest.size());
  }
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].page, 4u);
  EXPECT_EQ(taken[0].starts, (std::vector<std::uint64_t>{1, 20}));
  EXPECT_EQ(taken[1].page, 9u);
  EXPECT_TRUE(taken[1].starts.empty());
  EXPECT_TRUE(got.empty());

  std::string lie;
  // A record starts with the page and the number of matches, each 64 bits wide. The count of 2^40
  // stands for 8 TiB of positions, so it must be refused at once instead of being treated as a
  // record whose rest is still to come.
  const std::uint64_t header[2] = {0, std::uint64_t{1} << 40};
  lie.append(reinterpret_cast<const char*>(header), sizeof header);
  std::string_view rest = lie;
  PageMatchRecord record;
  EXPECT_EQ(take_page_record(rest, record), RecordRead::broken);
}

}  // namespace
}  // namespace qv
