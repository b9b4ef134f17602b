#pragma once
// Pieces the sidebar list and the organiser grid share: thumbnails within the frame's render
// budget, outlines and centred numbers, and the pointer state a page drag reads.

#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/page_texture.hpp"
#include "app/ui/fonts.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

class App;
class ShellPort;

// The page's cached thumbnail, or a new one while `budget` lasts (spending one); once it is
// spent, a page still to be rendered asks `shell` (when given) for the next frame at once. A
// page that failed to render spends nothing and shows no thumbnail.
std::optional<TextureId> budgeted_thumbnail(App& app, ShellPort* shell, std::uint64_t page, std::int32_t pixel_width,
                                            bool grid, int& budget);

// An outline whose stroke lies wholly outside `rect` grown by `grow`.
void outline_outside(ImDrawList* list, const Rect& rect, float grow, float radius, float thickness, Rgba color);

// `text` in `font`, centred on `centre`.
void draw_centred_text(ImDrawList* list, FontRef font, ImVec2 centre, Rgba color, std::string_view text);

// The pointer's position this frame; none when the GUI has none.
std::optional<Point> pointer_position();

// Some pointer button was released in this frame.
bool pointer_released();

// The primary button is released in this frame after moving far enough to count as a drag (so
// the release is the end of a drag, not a click; a keyboard activation never is).
bool was_dragged();

// The page is one of those being dragged.
bool is_dragged_page(const App& app, std::uint64_t page);

// `at` lies on the tab of a tab other than the active one (edges included).
bool over_other_tab(const App& app, Point at);

// Scrolls the current window by `step` towards its start when `y` lies within `zone` of the
// visible area's top, towards its end when within `zone` of its bottom.
void edge_scroll(float y, float zone, float step);

}  // namespace qv
