#include "app/search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ranges>

#include "app/app.hpp"
#include "app/hit_test.hpp"
#include "app/search_match.hpp"
#include "app/zoom.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// How far below the top of the page view a hit is shown, in logical pixels.
constexpr float HIT_TOP_MARGIN = 80.0f;

// Reads the pages on the interface thread, when there is nothing to open on another one.
void search_here(App& app, const std::u32string& needle) {
  std::u32string text;
  for (std::uint64_t page = 0; page < page_count(app); ++page) {
    const SharedPageChars chars = page_chars(app, page);
    if (chars->size() < needle.size()) continue;
    text.clear();
    for (const PageChar& pc : *chars) text.push_back(search_char(pc.text));
    for (std::uint64_t start : match_starts(text, needle)) app.search_hits.push_back({page, start, needle.size()});
  }
}

// current_hit becomes the first hit on or after the page the search started on, once that is
// known: at the first such hit, or, when the pages from there to the end have none, at the
// first hit of all (the pages before are read from the first one on, so it is the first
// found). The view then goes there.
void choose_current_hit(App& app, App::RunningSearch& run) {
  if (run.current_found || app.search_hits.empty()) return;
  const auto first_here = std::ranges::find_if(app.search_hits, [&](const SearchHit& h) { return h.page >= run.start_page; });
  if (first_here != app.search_hits.end()) {
    app.current_hit = static_cast<std::uint64_t>(first_here - app.search_hits.begin());
  } else if (run.pages_read < page_count(app) - run.start_page) {
    return;  // pages from the start page on are still to come
  } else {
    app.current_hit = 0;
  }
  run.current_found = true;
  scroll_to_hit(app);
}

}  // namespace

void run_search(App& app) {
  const std::u32string needle = search_needle(app.search_query);
  app.search_hits.clear();
  app.current_hit = 0;
  app.searched_query = app.search_query;
  app.running_search.reset();
  if (app.text_worker) app.text_worker->stop_search();
  if (needle.empty()) return;

  const std::uint64_t pages = page_count(app);
  const std::uint64_t start = std::min(app.current_page, pages);
  TextWorker* worker = text_worker(app);
  if (!worker) {
    search_here(app, needle);
    App::RunningSearch done{start, needle.size(), pages, false};
    choose_current_hit(app, done);
    return;
  }
  // The pages from the current one to the end first, then those before it, so the hit the view
  // goes to is found first.
  std::vector<std::uint64_t> order;
  order.reserve(pages);
  for (std::uint64_t p = start; p < pages; ++p) order.push_back(p);
  for (std::uint64_t p = 0; p < start; ++p) order.push_back(p);
  worker->start_search(needle, std::move(order));
  app.running_search = App::RunningSearch{start, needle.size(), 0, false};
}

void poll_search(App& app) {
  if (!app.running_search || !app.text_worker) return;
  App::RunningSearch& run = *app.running_search;
  TextWorker::SearchNews news = app.text_worker->take_search_news();
  for (const TextWorker::PageMatches& found : news.pages) {
    ++run.pages_read;
    if (found.starts.empty()) continue;
    const auto at = std::ranges::upper_bound(app.search_hits, found.page, {}, &SearchHit::page);
    const auto index = static_cast<std::uint64_t>(at - app.search_hits.begin());
    std::vector<SearchHit> hits;
    for (std::uint64_t start : found.starts) hits.push_back({found.page, start, run.needle_length});
    app.search_hits.insert(at, hits.begin(), hits.end());
    if (run.current_found && index <= app.current_hit) app.current_hit += hits.size();
  }
  choose_current_hit(app, run);
  if (news.finished) app.running_search.reset();
}

void scroll_to_hit(App& app) {
  if (app.current_hit >= app.search_hits.size()) return;
  const SearchHit hit = app.search_hits[app.current_hit];
  const SharedPageChars chars = page_chars(app, hit.page);
  float top = 0;
  if (hit.first_char < chars->size()) top = (*chars)[hit.first_char].rect.min.y;
  if (!std::isfinite(top)) top = 0;
  scroll_to_page(app, hit.page, top - HIT_TOP_MARGIN / app.zoom);
}

void step_search(App& app, int step) {
  if (app.search_query != app.searched_query) {
    run_search(app);
    return;
  }
  const auto count = static_cast<std::int64_t>(app.search_hits.size());
  if (count == 0) return;
  if (app.running_search) app.running_search->current_found = true;  // the user's choice stands
  const auto current = static_cast<std::int64_t>(app.current_hit % app.search_hits.size());
  app.current_hit = static_cast<std::uint64_t>(((current + step % count) + count) % count);
  scroll_to_hit(app);
}

std::optional<SearchLabel> search_result_label(const App& app) {
  if (app.searched_query.empty() || app.searched_query != app.search_query) return std::nullopt;
  if (app.search_hits.empty()) {
    if (app.running_search) return std::nullopt;  // not "No matches" before the last page is read
    return SearchLabel{tr("No matches", "Keine Treffer"), true};
  }
  return SearchLabel{fmt::format("{} {} {}", app.current_hit + 1, tr("of", "von"), app.search_hits.size()), false};
}

std::vector<HitRects> search_hit_rects(App& app, std::uint64_t page) {
  std::vector<HitRects> out;
  if (!app.search_open) return out;
  const auto on_page = std::ranges::equal_range(app.search_hits, page, {}, &SearchHit::page);
  if (on_page.empty()) return out;
  const SharedPageChars chars = ready_page_chars(app, page);
  if (!chars) return out;  // painted once the page's characters are read
  for (auto it = on_page.begin(); it != on_page.end(); ++it) {
    if (it->char_count == 0) continue;
    const auto index = static_cast<std::uint64_t>(it - app.search_hits.begin());
    out.push_back({merge_char_rects(*chars, it->first_char, it->first_char + it->char_count - 1), index == app.current_hit});
  }
  return out;
}

}  // namespace qv
