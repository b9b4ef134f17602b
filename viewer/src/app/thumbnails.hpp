#pragma once
// Page thumbnails of the sidebar ("thumb{i}") and of the organiser grid ("grid{i}"), rendered
// on demand and kept per page index until the document's caches are cleared, each cache for at
// most THUMBNAIL_CACHE_PAGES pages (more than either shows at once on a 4K screen).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "app/page_renders.hpp"
#include "app/page_texture.hpp"
#include "pdf/bytes.hpp"
#include "pdf/document.hpp"

namespace qv {

class App;

inline constexpr std::size_t THUMBNAIL_CACHE_PAGES = 1024;

// Pages whose thumbnail did not render, so a broken page is not tried again every frame (and
// does not use up the frame's renders). Kept for the document bytes they were tried on.
struct ThumbnailFailures {
  std::weak_ptr<const Bytes> bytes;
  std::set<std::uint64_t> thumb, grid;
};

// The width a thumbnail `pixel_width` wide is rendered at: narrower for a page so tall that its
// picture would pass the page view's limits (PAGE_TEXTURE_MAX_PIXELS, and `max_side` unless 0).
std::int32_t thumbnail_render_width(const PageInfo& page, std::int32_t pixel_width, std::uint32_t max_side);

// The page's thumbnail from the sidebar's cache (`grid` false) or the organiser's (`grid`
// true). A cached texture is returned whatever `pixel_width` it was made at; otherwise a render
// at thumbnail_render_width is asked for in this frame (the App's `thumb_wishes`) and none is
// returned until it is done. None without a document or when the page did not render
// (remembered: later calls for it ask for nothing).
std::optional<TextureId> thumbnail_texture(App& app, std::uint64_t page, std::int32_t pixel_width, bool grid);

// Takes one finished thumbnail render: uploaded and cached, or remembered as failed.
void take_thumbnail_render(App& app, const RenderDone& done);

// The cached thumbnail alone; renders nothing.
std::optional<TextureId> cached_thumbnail(const App& app, std::uint64_t page, bool grid);

// The page's thumbnail did not render for the current bytes.
bool thumbnail_failed(const App& app, std::uint64_t page, bool grid);

}  // namespace qv
