#pragma once
// The steps of the page view that follow the pages' base layers: what is painted over each
// page right after its base layer, then, once every page is drawn, the tools' pointer
// handling, and last the live previews and the in-place editors. The page view calls them in
// this order every frame.

#include <cstdint>

namespace qv {

class App;
class ShellPort;
struct PageViewFrame;

// Over page `page`, right after its base layer: search hits, marks, line outlines, selection.
void draw_page_overlays(App& app, const PageViewFrame& frame, std::uint64_t page);

// After the last page: the current tool acts on the pointer over the page region.
void handle_page_pointer(App& app, ShellPort& shell, const PageViewFrame& frame);

// After the pointer handling: the preview of a drag in progress and the text editors.
void draw_page_editors(App& app, ShellPort& shell, const PageViewFrame& frame);

}  // namespace qv
