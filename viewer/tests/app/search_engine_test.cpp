// The search and the hit tests over text read from real PDFs; the search and the pointer's text
// read on the text worker while frames go on.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/hit_test.hpp"
#include "app/page_renders.hpp"
#include "app/search.hpp"
#include "app/search_match.hpp"
#include "app/text_worker.hpp"
#include "app_fakes.hpp"
#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/ui_language.hpp"
#include "platform/message_queue.hpp"
#include "platform/page_render_process.hpp"

namespace qv {
namespace {

// `app` is a reference into `h`, so `h` has to stay declared before it. run_search only starts the
// work; hits are in once finish_text_work has run. A test that needs a second configuration, or an
// App that ends inside the test body, builds its own AppHarness.
class SearchPdf : public test::PdfiumTest {
 protected:
  void SetUp() override {
    // This override replaces the base class's SetUp, so that one has to be called by hand.
    PdfiumTest::SetUp();
    // The tests compare labels such as "1 of 2" and "No matches" word for word, which holds in one
    // language only.
    set_ui_language(Lang::En);
    app.view_rect = {{0, 80}, {1000, 800}};
  }
  void open(const Bytes& pdf) { app.document = test::open_fixture(pdf); }
  // Runs a search to its end. A test that looks at a search still under way calls run_search
  // itself and leaves out the last step.
  void search(std::string query) {
    app.search_query = std::move(query);
    run_search(app);
    test::finish_text_work(app, h.shell);
  }
  // Joins the page's own characters from first_char up to, but not including, first_char +
  // char_count: a hit at 10 with 7 characters reads 10 to 16. The result has the spelling of the
  // page, not of the query, which is how the tests see that case was ignored.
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
  // The label counts from one, while current_hit counts from zero.
  EXPECT_EQ(search_result_label(app)->text, "1 of 2");

  // The page has "Köln", so ignoring case has to work beyond the ASCII letters too.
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
  // The query's space belongs to neither object. The two share the baseline 700, which makes them
  // one line.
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
  // "word" starts at x = 102, so a right edge beyond 120 shows that the one rectangle reaches over
  // the second object and doesn't end with "split" near 97.
  EXPECT_GT(r.max.x, 120);
  // The text was placed 700 up from the bottom of a page 842 high, so its baseline is 142 down
  // from the top. The tolerance of 4 leaves room for what hangs below the baseline.
  EXPECT_NEAR(r.max.y, 842 - 700, 4) << "view space: y runs down from the page's top";

  // The view goes to the hit: its top 80 pixels below the view's top at zoom 1.
  ASSERT_TRUE(app.scroll_request);
  // The top is in page space. With a top of 130, the expected scroll position would be 130 - 80 +
  // 16 = 66.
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
  // The range covers the whole page. On an empty list size() - 1 would wrap round to a huge index;
  // the hit asserted above shows that there are characters.
  const std::vector<Rect> both = merge_char_rects(*chars, 0, chars->size() - 1);
  EXPECT_EQ(both.size(), 2u) << "one rectangle per line";

  const std::optional<TextLine> line = text_line_at_point(app, 0, s.rect.center());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "Second line");
  // A point away from both lines gives an empty optional, not the nearest line.
  EXPECT_FALSE(text_line_at_point(app, 0, {500, 800}));
}

TEST_F(SearchPdf, TheSearchRunsBesideTheFramesAndGoesToTheFirstHitFromTheCurrentPageOn) {
  open(test::running_text_pdf(60));
  app.current_page = 40;
  app.search_query = "Line 7:";
  // Called directly instead of through search(), because the next two checks need the state before
  // any result has been taken over.
  run_search(app);
  EXPECT_TRUE(app.running_search) << "the pages are read off the interface thread";
  EXPECT_FALSE(search_result_label(app)) << "no count, and no \"No matches\", before a hit is in";
  test::finish_text_work(app, h.shell);
  // Every page's hit, in page order, whichever page was read first; the current one is the
  // first on the current page, and the view went there.
  ASSERT_EQ(app.search_hits.size(), 60u);
  for (std::uint64_t p = 0; p < 60; ++p) EXPECT_EQ(app.search_hits[p].page, p);
  EXPECT_EQ(hit_text(app.search_hits[12]), "line 7:");
  // Each page has exactly one hit, so a hit's index equals its page index: the first hit from page
  // 40 on is number 40, shown as 41.
  EXPECT_EQ(app.current_hit, 40u);
  EXPECT_EQ(search_result_label(app)->text, "41 of 60");
  ASSERT_TRUE(app.scroll_request);

  // With every hit before the current page, the first hit of all.
  app.current_page = 59;
  // The printed page numbers count from one and the indices from zero, so "Page 3" is page 2. That
  // lies before the current page 59, and with nothing from there on the choice wraps round to hit
  // 0.
  search("Page 3, line 9:");
  ASSERT_EQ(app.search_hits.size(), 1u);
  EXPECT_EQ(app.current_hit, 0u);
  EXPECT_EQ(app.search_hits[0].page, 2u);
}

TEST_F(SearchPdf, ASearchAgainOrADocumentChangeDropsTheSearchThatRuns) {
  open(test::running_text_pdf(120));
  app.search_query = "again";
  // Not waited for, so that the next search meets one that is still running.
  run_search(app);
  search("Page 100,");  // started while the first one reads its pages
  // The phrase occurs 50 times, all on the page with index 99. Hits for "again" left over from the
  // first search would change the count or the pages.
  ASSERT_EQ(app.search_hits.size(), 50u) << "only the second search's hits";
  for (const SearchHit& hit : app.search_hits) EXPECT_EQ(hit.page, 99u);

  app.search_query = "again";
  run_search(app);
  app.clear_document_caches();  // a page command, an undo, a tab switch
  EXPECT_FALSE(app.running_search);
  EXPECT_FALSE(app.text_worker);
  // Gives a late result of the dropped search the chance to turn up; the hits have to stay empty
  // even so.
  test::finish_text_work(app, h.shell);
  EXPECT_TRUE(app.search_hits.empty());
  EXPECT_FALSE(search_result_label(app));
}

TEST_F(SearchPdf, ClosingWhileASearchRunsEndsItsThread) {
  // A harness of its own is destroyed at the end of this body, with the search still running. The
  // 200 pages give the search enough to read that it isn't done before that.
  test::AppHarness other;
  other.app.document = test::open_fixture(test::running_text_pdf(200));
  other.app.search_query = "fox";
  run_search(other.app);
  EXPECT_TRUE(other.app.running_search);
  // `other` goes out of scope here: the App stops its worker after the page it reads.
}

TEST_F(SearchPdf, ThePointersTextIsReadOffTheInterfaceThread) {
  open(test::text_pdf({"First line", "Second line"}));
  // Null means "not read yet" and also asks for the read, which is why the same call succeeds
  // after finish_text_work. A page that was read but has no text gives an empty list instead.
  EXPECT_FALSE(ready_page_chars(app, 0)) << "not read while the frame waits";
  // The request must not leave an entry behind: an empty list in the cache would pass for a page
  // without text.
  EXPECT_FALSE(app.page_char_cache.contains(0));
  EXPECT_FALSE(ready_text_lines(app, 0));
  test::finish_text_work(app, h.shell);
  const SharedPageChars read = ready_page_chars(app, 0);
  ASSERT_TRUE(read);
  ASSERT_TRUE(ready_text_lines(app, 0));
  EXPECT_EQ(ready_text_lines(app, 0)->size(), 2u);
  // What the worker read is what the interface thread reads.
  const std::vector<PageChar> here = extract_page_text(*app.document, 0);
  // The sizes have to agree before the loop indexes both lists.
  ASSERT_EQ(read->size(), here.size());
  for (std::size_t i = 0; i < here.size(); ++i) {
    EXPECT_EQ((*read)[i].text, here[i].text);
    EXPECT_EQ((*read)[i].rect, here[i].rect);
  }
  const SharedPageChars beyond = ready_page_chars(app, 5);
  ASSERT_TRUE(beyond) << "beyond the last page: an empty list at once";
  EXPECT_TRUE(beyond->empty());
}

TEST_F(SearchPdf, PagingWithThePointerOverThePagesKeepsTheTextOfTheNearbyPagesOnly) {
  // The pointer rests on the view while every page passes under it: each page's text is read
  // and kept, but only for the pages nearest the current one.
  open(test::running_text_pdf(100));
  for (std::uint64_t p = 0; p < 100; ++p) {
    app.current_page = p;
    ready_page_chars(app, p);
    test::finish_text_work(app, h.shell);
    ASSERT_TRUE(ready_page_chars(app, p)) << p;
    if (p % 2 == 0) page_text_objects(app, p);
  }
  EXPECT_LE(app.page_char_cache.size(), 64u);
  EXPECT_LE(app.text_object_cache.size(), 64u);
  EXPECT_TRUE(app.page_char_cache.contains(99));
  // With page 99 current and room for 64 pages, the nearest ones are 36 to 99: 99 - 64 + 1 = 36.
  EXPECT_TRUE(app.page_char_cache.contains(99 - 64 + 1));
  EXPECT_FALSE(app.page_char_cache.contains(0));
  // A page gone from the cache reads the same again.
  app.current_page = 0;
  EXPECT_EQ(page_chars(app, 0)->size(), extract_page_text(*app.document, 0).size());
}

// ---- Long documents searched in helper processes ----

using HitPlaces = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Reduces the hits to page and first character, in their order, so that searches from different
// harnesses can be compared with a plain ==.
HitPlaces hit_places(const App& app) {
  HitPlaces out;
  for (const SearchHit& hit : app.search_hits) out.emplace_back(hit.page, hit.first_char);
  return out;
}

// An executable shell script in `dir`.
std::filesystem::path script(const test::TempDir& dir, const std::string& name, const std::string& body) {
  // The file must carry the execute permission as well as its #! line, because its path is handed
  // over as a program to start.
  const std::filesystem::path path = dir.write(name, Bytes(body.begin(), body.end()));
  ::chmod(path.c_str(), 0700);
  return path;
}

// A file that doesn't exist counts as no lines: the log comes into being only when the first
// helper script appends to it.
std::size_t lines_in(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return 0;
  const Bytes bytes = test::read_file(path);
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

TEST_F(SearchPdf, HelperProcessesFindWhatTheWorkerFindsAndTheirFailuresAreSearchedHere) {
  // Enough pages for helpers (32), few enough that the searches on the worker stay quick under
  // the sanitizers' full unwinding at every allocation.
  const Bytes pdf = test::encrypt_aes256(test::running_text_pdf(40), "pw", "owner");
  // Runs one search in a fresh harness, so no cache or worker carries over from one row to the
  // next. An empty path gives the reference result without a search helper. The document is
  // encrypted, so a helper can read it only if the password reaches it too.
  auto search_with = [&](const std::filesystem::path& helper, std::string query) {
    test::AppHarness run;
    run.jobs.search_helper = helper;
    run.app.document = test::open_fixture(pdf, "pw");
    run.app.view_rect = app.view_rect;
    // Starting in the middle makes the current hit depend on the page, so the comparison also
    // covers which hit the search goes to.
    run.app.current_page = 30;
    run.app.search_query = std::move(query);
    run_search(run.app);
    test::finish_text_work(run.app, run.shell);
    return std::pair{hit_places(run.app), run.app.current_hit};
  };
  // The first query has a hit on every page, the second on a single one.
  for (const char* query : {"line 7:", "Page 12, line 4"}) {
    SCOPED_TRACE(query);
    const auto here = search_with({}, query);
    // Without hits here, every row would agree with the reference by finding nothing.
    ASSERT_FALSE(here.first.empty());

    const test::TempDir dir;
    // The first row's script adds a line to this file and then uses exec to become the real search
    // program.
    const std::filesystem::path log = dir.path() / "started";
    const struct {
      const char* name;
      std::filesystem::path helper;
    } rows[] = {
        {"the helper", script(dir, "helper", "#!/bin/sh\necho >> '" + log.string() + "'\nexec '" QV_TEXT_SEARCH_PROGRAM "'\n")},
        {"a helper that fails at once", "/bin/false"},
        {"a helper that answers nonsense", "/bin/cat"},
        {"a helper that is not there", dir.path() / "missing"},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      // /bin/false ends at once and /bin/cat sends its input straight back. In the last three rows
      // no helper delivers hits, so equal results mean the pages were searched in this process
      // after all.
      EXPECT_EQ(search_with(row.helper, query), here);
    }
    // Equal hits alone wouldn't show this, since a failed helper leads to the same hits. The log
    // proves that the first row's helper was started.
    EXPECT_GE(lines_in(log), 1u) << "the search ran in helpers";
  }
}

TEST_F(SearchPdf, AHelperThatSaysNothingHoldsUpNeitherANewSearchNorClosing) {
  const test::TempDir dir;
  // With exec, sleep takes the place of the shell, so killing the helper's process ends the sleep
  // as well. Without it, sleep could live on as a child of the killed shell. Its 60 seconds are
  // far beyond the 5 allowed for closing below.
  const std::filesystem::path silent = script(dir, "silent", "#!/bin/sh\nexec sleep 60\n");
  {
    test::AppHarness run;
    run.jobs.search_helper = silent;
    run.app.document = test::open_fixture(test::running_text_pdf(40));
    run.app.search_query = "line 3:";
    run_search(run.app);
    // Time enough for a search in this process to show itself, if one had wrongly started.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    poll_text_worker(run.app, run.shell);
    EXPECT_TRUE(run.app.running_search) << "waiting for the helpers, not searching here";
    // Meanwhile the pointer's text is read as before, page after page.
    for (std::uint64_t page : {3u, 7u, 11u}) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Plays the part of the frames: ask, and while the answer is null, let the worker's results
      // in and ask again. The deadline only keeps a failure from hanging the test.
      while (!ready_page_chars(run.app, page) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll_text_worker(run.app, run.shell);
      }
      EXPECT_TRUE(ready_page_chars(run.app, page)) << page;
    }

    // A new search replaces it at once.
    run.app.search_query = "line 4:";
    run_search(run.app);
    run.app.search_query = "line 5:";
    run_search(run.app);
    const auto closing = std::chrono::steady_clock::now();
    // Destroying the worker has to end its helpers. Waiting for them to finish by themselves would
    // take up to 60 seconds.
    run.app.text_worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
  }
  // Every helper was killed and reaped: this process has no child left.
  int status = 0;
  // With WNOHANG, waitpid returns 0 while a child still runs and its process id if it ended
  // without being reaped. Only -1 with ECHILD means there is no child at all.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The kernel's figure is a high-water mark in KiB that doesn't fall again. The tests therefore
// compare two readings: the difference is how far the peak rose in between, and 300 * 1024 stands
// for 300 MiB.
long peak_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(SearchPdf, APageThatStopsAHelperCountsAsWithoutHitsAndIsNotReadHere) {
  // Read here, page 6 would take this process's memory up to its limit.
  if (!test::limit_own_address_space(std::size_t{1536} << 20)) GTEST_SKIP() << "no address-space limit under a sanitizer";
  for (test::Hostile kind : {test::Hostile::RecursiveForms, test::Hostile::EndlessPattern}) {
    const SharedBytes bytes = share_bytes(test::hostile_pdf(kind, 40, 5));
    const long peak_before = peak_resident_kib();
    // The worker is built directly, without an App, so the loop below collects its news itself.
    TextWorker worker(bytes, std::nullopt, TextHelpers{QV_TEXT_SEARCH_PROGRAM, {}}, std::chrono::milliseconds(500));
    std::vector<std::uint64_t> order(40);
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    worker.start_search(search_needle("needle"), order);
    // Pages without hits have to be reported too, with a count of 0; otherwise the map couldn't
    // reach 40 entries.
    std::map<std::uint64_t, std::size_t> hits;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (bool finished = false; !finished && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      TextWorker::SearchNews news = worker.take_search_news();
      // The pages are stored before `finished` is looked at, because the last batch may bring
      // both.
      for (const auto& page : news.pages) hits[page.page] = page.starts.size();
      finished = news.finished;
    }
    ASSERT_EQ(hits.size(), 40u);
    // The && binds tighter than the ?:, so 0 is expected for page 5 of the recursive forms alone.
    // Page 5 of the endless pattern still has its one hit.
    for (const auto& [page, count] : hits) EXPECT_EQ(count, page == 5 && kind == test::Hostile::RecursiveForms ? 0u : 1u) << page;
    EXPECT_LT(peak_resident_kib() - peak_before, 300 * 1024) << "the page was read in this process";
  }
}

// Waits until the page's characters are read (through the text worker, as a frame would).
SharedPageChars chars_when_read(test::AppHarness& run, std::uint64_t page) {
  // If the deadline passes, the result is null; a page that was read and has no text gives an
  // empty list.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  SharedPageChars chars;
  while (!(chars = ready_page_chars(run.app, page)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    poll_text_worker(run.app, run.shell);
  }
  return chars;
}

TEST_F(SearchPdf, PageTextReadInThePageHelperIsWhatThisProcessReads) {
  test::PageSpec page;
  page.texts = {{"Report on Cologne", 72, 770}, {test::GERMAN_TEXT, 72, 740}, {"split", 72, 700, 12}, {"word", 102, 700, 12}};
  const Bytes pdf = test::encrypt_aes256(test::build_pdf({page, page}), "pw", "owner");
  test::AppHarness here, helper;
  helper.jobs.page_helper = QV_PAGE_RENDER_PROGRAM;
  for (test::AppHarness* run : {&here, &helper}) run->app.document = test::open_fixture(pdf, "pw");
  // Otherwise the test could compare this process's reading with itself and pass.
  ASSERT_TRUE(text_worker(helper.app)->reads_in_helper());

  for (std::uint64_t p : {0u, 1u}) {
    const SharedPageChars expected = page_chars(here.app, p);
    ASSERT_FALSE(expected->empty());
    // Both ways of asking are covered: page_chars, which answers within the call, and the repeated
    // asking of a frame.
    for (const SharedPageChars& got : {page_chars(helper.app, p), chars_when_read(helper, p)}) {
      ASSERT_TRUE(got);
      ASSERT_EQ(got->size(), expected->size());
      for (std::size_t i = 0; i < got->size(); ++i) {
        EXPECT_EQ((*got)[i].text, (*expected)[i].text) << i;
        EXPECT_EQ((*got)[i].rect.min, (*expected)[i].rect.min) << i;
        EXPECT_EQ((*got)[i].rect.max, (*expected)[i].rect.max) << i;
      }
    }
    const SharedTextLines lines = page_text_objects(helper.app, p), expected_lines = page_text_objects(here.app, p);
    ASSERT_EQ(lines->size(), expected_lines->size());
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(lines->empty());
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const TextLine &a = (*lines)[i], &b = (*expected_lines)[i];
      EXPECT_EQ(a.objects, b.objects);
      EXPECT_EQ(a.text, b.text);
      EXPECT_EQ(a.rect.min, b.rect.min);
      EXPECT_EQ(a.rect.max, b.rect.max);
      EXPECT_EQ(a.size, b.size);
      EXPECT_EQ(a.color, b.color);
      EXPECT_EQ(a.style, b.style);
    }
  }
  // A short document is searched through the page helper as well.
  for (test::AppHarness* run : {&here, &helper}) {
    run->app.search_query = "köln";
    run_search(run->app);
    test::finish_text_work(run->app, run->shell);
  }
  EXPECT_EQ(hit_places(helper.app), hit_places(here.app));
  // GERMAN_TEXT stands on both pages, which makes two hits; the count also rules out two equal but
  // empty lists.
  EXPECT_EQ(hit_places(helper.app).size(), 2u);
}

TEST_F(SearchPdf, APageThatStopsThePageHelperReadsAsWithoutTextAndIsNeverReadHere) {
  for (test::Hostile kind : {test::Hostile::RecursiveForms, test::Hostile::EndlessPattern}) {
    SCOPED_TRACE(kind == test::Hostile::RecursiveForms ? "recursive forms" : "endless pattern");
    const long peak_before = peak_resident_kib();
    test::AppHarness run;
    run.jobs.page_helper = QV_PAGE_RENDER_PROGRAM;
    run.app.document = test::open_fixture(test::hostile_pdf(kind, 3, 1));
    const SharedPageChars hostile = chars_when_read(run, 1);
    ASSERT_TRUE(hostile);
    // An empty list, not null: the page counts as read, so nobody goes on waiting for it.
    EXPECT_EQ(hostile->empty(), kind == test::Hostile::RecursiveForms) << "the endless page's text reads quickly";
    EXPECT_TRUE(page_text_objects(run.app, 1)->empty() || kind == test::Hostile::EndlessPattern);
    // These reads come after the page that stopped the helper, so they succeed only if its end
    // doesn't spoil the rest of the document.
    for (std::uint64_t p : {0u, 2u}) EXPECT_FALSE(chars_when_read(run, p)->empty()) << "a new helper reads page " << p;

    run.app.search_query = "needle";
    run_search(run.app);
    test::finish_text_work(run.app, run.shell);
    std::vector<std::uint64_t> pages;
    for (const SearchHit& hit : run.app.search_hits) pages.push_back(hit.page);
    // The search passes over the page without text and still reports the ones on both sides of it.
    const std::vector<std::uint64_t> expected =
        kind == test::Hostile::RecursiveForms ? std::vector<std::uint64_t>{0, 2} : std::vector<std::uint64_t>{0, 1, 2};
    EXPECT_EQ(pages, expected);
    EXPECT_LT(peak_resident_kib() - peak_before, 300 * 1024) << "the page was read in this process";
  }
}

TEST_F(SearchPdf, APageHelperThatSaysNothingHoldsUpNeitherTheFrameNorClosing) {
  const test::TempDir dir;
  test::AppHarness run;
  run.jobs.page_helper = script(dir, "silent", "#!/bin/sh\nexec sleep 60\n");
  run.app.document = test::open_fixture(test::running_text_pdf(4));
  // A click needs the page's text at once: it waits a moment, then goes on without it.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(page_chars(run.app, 0)->empty());
  // The two extra seconds are slack for a busy machine; the wait itself is bounded by
  // PAGE_TEXT_WAIT.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, PAGE_TEXT_WAIT + std::chrono::seconds(2));
  run.app.search_query = "line 3:";
  run_search(run.app);
  EXPECT_TRUE(ready_page_chars(run.app, 1) == nullptr);
  // Closing kills the helper instead of waiting out its time limit.
  const auto closing = std::chrono::steady_clock::now();
  run.app.text_worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a helper was left behind";
}

// How many descriptors of this process are memory files with this name.
std::size_t memory_files_named(const std::string& name) {
  std::size_t count = 0;
  // Each entry is a symbolic link to what the descriptor refers to, and Linux shows a memory file
  // as "/memfd:name (deleted)". The space after the name in the comparison keeps longer names with
  // the same beginning out of the count.
  for (const std::filesystem::directory_entry& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone by the time its link is read. With the error code that gives an
    // empty path, which isn't counted, instead of an exception.
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone).string().starts_with("/memfd:" + name + " ")) ++count;
  }
  return count;
}

TEST_F(SearchPdf, TheHelpersOfADocumentShareOneSealedCopyOfItsBytes) {
  test::AppHarness run;
  run.jobs.page_helper = QV_PAGE_RENDER_PROGRAM;
  run.jobs.search_helper = QV_TEXT_SEARCH_PROGRAM;
  run.app.document = test::open_fixture(test::running_text_pdf(40));
  ASSERT_TRUE(chars_when_read(run, 0));
  // The page view's renders, the page text and a search in helpers, all at once.
  run.app.search_query = "line 3:";
  run_search(run.app);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.app.page_textures.contains(1) && std::chrono::steady_clock::now() < until) {
    // The wish is set again on every round, as each frame would do, until the texture has arrived.
    run.app.view_wishes = {RenderWish{RenderUse::View, 1, 200}};
    run_page_renders(run.app, run.shell);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(run.app.page_textures.contains(1));
  // Counted before the search is waited for. Page text, renders and search all work from the same
  // document, and one descriptor in this process has to serve them all.
  EXPECT_EQ(memory_files_named("quillvane-document"), 1u) << "each helper got a copy of its own";
  test::finish_text_work(run.app, run.shell);
}

// The processes this one started that still run.
std::size_t running_children() {
  std::size_t count = 0;
  // Linux lists children under the thread that started them, so looking at the main thread alone
  // would miss a helper started by a worker thread.
  for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) ++count;
  }
  return count;
}

TEST_F(SearchPdf, AnIdlePageHelperEndsAndTheNextReadStartsAnother) {
  test::AppHarness run;
  run.jobs.page_helper = QV_PAGE_RENDER_PROGRAM;
  run.app.document = test::open_fixture(test::running_text_pdf(3));
  ASSERT_FALSE(chars_when_read(run, 0)->empty());
  EXPECT_EQ(running_children(), 1u);
  // The helper may live for its full idle time; the 20 seconds on top are slack.
  const auto until = std::chrono::steady_clock::now() + HELPER_IDLE_TIME + std::chrono::seconds(20);
  while (running_children() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(running_children(), 0u) << "the idle helper still runs";
  EXPECT_FALSE(chars_when_read(run, 1)->empty());
}

// The wake function is a plain function without state of its own, so the counter sits outside it.
// It is atomic because the wake may come from a thread other than the test's.
std::atomic<int> interface_wakes{0};
void count_interface_wake() { ++interface_wakes; }

TEST_F(SearchPdf, ARenderDoneButNotTakenYetIsNotRenderedAgainWhenTheNextFrameStillWantsIt) {
  interface_wakes = 0;
  set_ui_wake_function(count_interface_wake);
  const std::unique_ptr<PageRenders> renders =
      helper_page_renders(QV_PAGE_RENDER_PROGRAM, share_bytes(test::running_text_pdf(3)), std::nullopt, nullptr);
  const RenderWish first{RenderUse::View, 0, 120}, second{RenderUse::View, 1, 120};
  renders->want({first});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (interface_wakes == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(interface_wakes, 1) << "the first render is done";

  // The next frame hands over its wishes before it takes what is done: the first page still
  // lacks its texture then.
  renders->want({first, second});
  std::vector<std::uint64_t> taken;  // the pages of the renders taken
  for (const RenderDone& done : renders->take_done()) taken.push_back(done.wish.page);
  ASSERT_EQ(taken, (std::vector<std::uint64_t>{0}));
  taken.clear();
  // A second render of page 0, which comes first in the wishes, would be expected ahead of page 1,
  // and `taken` would then hold 0 and 1 instead of 1 alone.
  while (std::ranges::find(taken, 1u) == taken.end() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const RenderDone& done : renders->take_done()) taken.push_back(done.wish.page);
  }
  // Later tests must not go on counting their wakes here.
  set_ui_wake_function(nullptr);
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{1})) << "the first page was rendered twice";
}

TEST_F(SearchPdf, WithoutARenderHelperAPageThatMakesPdfiumRunOutOfMemoryFailsAloneInsteadOfEndingTheProgram) {
  // Rendered here, page 2 takes this process's memory up to its limit.
  if (!test::limit_own_address_space(std::size_t{1536} << 20)) GTEST_SKIP() << "no address-space limit under a sanitizer";
  const Document document = test::open_fixture(test::hostile_pdf(test::Hostile::RecursiveForms, 2, 1));
  const std::unique_ptr<PageRenders> renders = inline_page_renders(document);
  // The hostile page comes first, so the healthy one is rendered after the failure and shows that
  // PDFium still works.
  renders->want({{RenderUse::View, 1, 120}, {RenderUse::View, 0, 120}});
  const std::vector<RenderDone> done = renders->take_done();
  // A failed render is still reported, as an entry without an image, and the entries keep the
  // order of the wishes.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_FALSE(done[0].image) << "the hostile page";
  EXPECT_TRUE(done[1].image) << "the healthy page after it";
}

}  // namespace
}  // namespace qv
