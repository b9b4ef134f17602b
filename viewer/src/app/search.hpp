#pragma once
// The text search of the active document: running a query over every page, stepping through
// the hits, the search bar's result label, and the hit rectangles the page view paints.
//
// Matching ignores letter case and treats every white-space character of the page as one
// space; hits are character ranges in the pages' PageChar lists (page_chars).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/geometry.hpp"

namespace qv {

class App;

// Starts the search for `search_query` over every page of the active document: the hits are
// replaced, `searched_query` becomes the query as typed; a query of white space only finds
// nothing. The text worker reads the pages, from the current page to the end and then those
// before it, while the window goes on drawing; poll_search takes its hits in as they come, in
// page order. Once known, `current_hit` becomes the first hit on or after the current page (else
// the first) and the view scrolls to it. A search still running is dropped. Without bytes to
// open elsewhere the pages are read here at once.
void run_search(App& app);

// Takes the hits the running search found since the last frame (the update calls it).
void poll_search(App& app);

// Asks the page view to show the current hit 80 logical pixels below its top; nothing
// without hits.
void scroll_to_hit(App& app);

// One step from the search bar (Enter, Shift+Enter, the arrow buttons): when the query was
// changed since the last search it searches anew; otherwise `current_hit` moves by `step`
// (+1 or -1) around the list of hits and the view scrolls to it.
void step_search(App& app, int step);

// The search bar's result label: "3 of 12" in grey, or "No matches" in red. None while the
// query field holds something other than the query last searched, or nothing was searched, or
// the search runs and has found nothing yet.
struct SearchLabel {
  std::string text;
  bool no_matches = false;
};
std::optional<SearchLabel> search_result_label(const App& app);

// The rectangles of one hit on a page (one per line it spans), in the page's view space.
struct HitRects {
  std::vector<Rect> rects;
  bool current = false;  // the hit is `current_hit`
};

// The hits to paint on `page`, in list order; none while the search bar is closed.
std::vector<HitRects> search_hit_rects(App& app, std::uint64_t page);

}  // namespace qv
