#include "app/search.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <ranges>
#include <string_view>

#include "app/app.hpp"
#include "app/hit_test.hpp"
#include "app/zoom.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// How far below the top of the page view a hit is shown, in logical pixels.
constexpr float HIT_TOP_MARGIN = 80.0f;

// A character with its letter case removed: A–Z lowered, the rest of the range below U+00C0
// kept, every later character the first character of its lower-case mapping (itself when it
// has none).
char32_t fold_case(char32_t c) {
  if (c < 0xC0) return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// A page character as the search compares it: white space, U+0002 and characters without
// text become one space.
char32_t search_char(const PageChar& pc) {
  const std::optional<char32_t> c = first_character(pc.text);
  if (!c || is_white_space(*c) || *c == 0x02) return U' ';
  return fold_case(*c);
}

// The query trimmed of white space at both ends and folded character by character, the same
// way as the page's characters, so a query typed as the page shows it always finds it (a
// whole-text lower-case mapping would turn a final capital sigma into ς and İ into two
// characters, which no page character ever folds to).
std::u32string search_needle(std::string_view query) {
  std::u32string needle = utf32_from_utf8(trim_white_space(query));
  for (char32_t& c : needle) c = fold_case(c);
  return needle;
}

void find_on_page(App& app, std::uint64_t page, const std::u32string& needle, std::u32string& text) {
  const SharedPageChars chars = page_chars(app, page);
  if (chars->size() < needle.size()) return;
  text.clear();
  for (const PageChar& pc : *chars) text.push_back(search_char(pc));
  std::size_t p = 0;
  while (p + needle.size() <= text.size()) {
    if (text.compare(p, needle.size(), needle) == 0) {
      app.search_hits.push_back({page, p, needle.size()});
      p += needle.size();
    } else {
      ++p;
    }
  }
}

}  // namespace

void run_search(App& app) {
  const std::u32string needle = search_needle(app.search_query);
  app.search_hits.clear();
  app.current_hit = 0;
  app.searched_query = app.search_query;
  if (needle.empty()) return;

  const std::uint64_t pages = page_count(app);
  std::u32string text;
  for (std::uint64_t page = 0; page < pages; ++page) find_on_page(app, page, needle, text);

  const auto first_here = std::ranges::find_if(app.search_hits, [&](const SearchHit& h) { return h.page >= app.current_page; });
  if (first_here != app.search_hits.end())
    app.current_hit = static_cast<std::uint64_t>(first_here - app.search_hits.begin());
  scroll_to_hit(app);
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
  const auto current = static_cast<std::int64_t>(app.current_hit % app.search_hits.size());
  app.current_hit = static_cast<std::uint64_t>(((current + step % count) + count) % count);
  scroll_to_hit(app);
}

std::optional<SearchLabel> search_result_label(const App& app) {
  if (app.searched_query.empty() || app.searched_query != app.search_query) return std::nullopt;
  if (app.search_hits.empty()) return SearchLabel{tr("No matches", "Keine Treffer"), true};
  return SearchLabel{fmt::format("{} {} {}", app.current_hit + 1, tr("of", "von"), app.search_hits.size()), false};
}

std::vector<HitRects> search_hit_rects(App& app, std::uint64_t page) {
  std::vector<HitRects> out;
  if (!app.search_open) return out;
  const auto on_page = std::ranges::equal_range(app.search_hits, page, {}, &SearchHit::page);
  if (on_page.empty()) return out;
  const SharedPageChars chars = page_chars(app, page);
  for (auto it = on_page.begin(); it != on_page.end(); ++it) {
    if (it->char_count == 0) continue;
    const auto index = static_cast<std::uint64_t>(it - app.search_hits.begin());
    out.push_back({merge_char_rects(*chars, it->first_char, it->first_char + it->char_count - 1), index == app.current_hit});
  }
  return out;
}

}  // namespace qv
