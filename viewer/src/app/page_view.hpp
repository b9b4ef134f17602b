#pragma once
// The page view's bookkeeping for one frame, apart from any drawing: which page counts as the
// current one, which pages are wanted, which renders it asks for, and the cache of rendered
// pages with its limits. Pages are rendered away from the frame (app/page_renders.hpp): the
// frame only asks and later uploads what is done. None is rendered again while the zoom is
// still changing, and a texture of another width stands in, stretched, until the new one
// arrives; no texture holds more than 24 million pixels or is larger than the texture service
// allows; textures are kept only for the wanted pages and two pages either side, and of those
// beside the wanted pages only as many as keep all of them within 12 million pixels (the
// nearest first). Within that room the next pages in reading direction, then the previous
// ones, are rendered ahead. A page that failed to render at a width is not tried again at that
// width until the caches are cleared. A render of more than WHOLE_UPLOAD_PIXELS is kept as
// strips of rows, a texture each, uploaded one a frame (making a new texture is what costs, with
// a software driver above all), the page's old texture standing in until all are there, so no
// frame spends long uploading a page rendered at a high zoom.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/page_layout.hpp"
#include "app/page_renders.hpp"
#include "app/page_texture.hpp"
#include "app/services.hpp"
#include "pdf/document.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

class App;

inline constexpr std::uint64_t PAGES_KEPT_BESIDE = 2;
inline constexpr double PAGE_TEXTURE_MAX_PIXELS = 24'000'000;
inline constexpr double PAGE_TEXTURE_CACHE_PIXELS = 12'000'000;
// A page render of at most this many pixels (a page at its width in the window) goes into one
// texture at once, and renders that come together as long as the frame's uploads stay within
// it (the others wait for a frame of their own); a larger one goes up in strips of about
// STRIP_PIXELS, one strip a frame.
inline constexpr std::uint64_t WHOLE_UPLOAD_PIXELS = 2'000'000;
inline constexpr std::uint64_t STRIP_PIXELS = 1'000'000;
// The zoom counts as settled this long after its last change.
inline constexpr std::chrono::milliseconds ZOOM_SETTLE_TIME{180};
// A page becomes current once its top, less the gap above it, reaches this part of the view.
inline constexpr float CURRENT_PAGE_LINE = 0.35f;

// The last page whose top, less the 16-pixel gap, lies at or above 35 % of the visible
// rectangle's height from its top; 0 when none does.
std::uint64_t current_page_at(const PageLayout& layout, const Rect& visible);

// The rectangles intersect, edges touching included.
bool rects_touch(const Rect& a, const Rect& b);

// Rectangles that cover `area` where none of `holes` (which do not overlap) lies: every point of
// the area inside no hole lies in exactly one of them, and none reaches into a hole. The page
// view fills the space around its pages with them, since the pages cover what lies under them.
std::vector<Rect> area_outside(const Rect& area, const std::vector<Rect>& holes);

// The pages, in order, that touch the visible rectangle grown by half its height on all sides.
std::vector<std::uint64_t> wanted_pages(const PageLayout& layout, const Rect& visible);

// The pixel width a page shown as `rect` (logical pixels) is rendered at, at display scale
// `scale`: the shown width in physical pixels, at least 1, at most what keeps the page within
// 24 million pixels and, when `max_side` is not 0, both sides within `max_side`.
std::uint32_t page_texture_width(const Rect& rect, float scale, std::uint32_t max_side);

// The zoom has not changed for ZOOM_SETTLE_TIME.
bool zoom_settled(const App& app);

// What one frame asked of the page textures.
struct PageTextureWork {
  std::vector<RenderWish> wished;  // the wanted pages' renders asked for, in order
  bool skipped = false;            // a wanted page, or the pages ahead, wait for the zoom to settle
};

// Brings the textures of the App's document up to date for one frame: sets `current_page`
// (and the page-number field when it changes), frees the textures of pages far from the
// wanted ones and leaves the renders it wants in the App's `view_wishes` (the wanted pages
// that lack a texture of their width) and `ahead_wishes` (pages rendered ahead), which
// run_page_renders hands on at the end of the frame.
PageTextureWork update_page_textures(App& app, const PageLayout& layout, const Rect& visible, float scale);

// Takes one finished render of the page view: its texture replaces the page's old one (at once,
// or once its upload is done), or the page is remembered as failed at that width.
// `frame_pixels` counts what the frame uploaded so far, starting at 0.
void take_page_render(App& app, RenderDone done, std::uint64_t& frame_pixels);

// Uploads the next render waiting for a frame of its own, or the next strip of one, when the
// frame has uploaded less than that so far; a page whose texture is whole at last replaces
// its old one.
void continue_page_uploads(App& app, std::uint64_t frame_pixels);

// The rows of each strip of a page texture `width` pixels wide.
std::uint32_t strip_rows(std::uint32_t width);

// Frees the page texture's textures.
void free_page_texture(TextureService& textures, const PageTexture& texture);

}  // namespace qv
