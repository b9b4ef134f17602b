/*
 * Supplies page pictures in two kinds, grid and thumb, each with its own texture cache in App. A
 * lookup that misses queues a wish in app.thumb_wishes and returns none; the finished render comes
 * back through take_thumbnail_render, which stores a texture or records the failure. A recorded
 * page is not wished for again while the same document bytes are shown.
 */
#include "app/thumbnails.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/page_cache.hpp"
#include "app/page_view.hpp"

namespace qv {

namespace {

// The failures were recorded for these very bytes (not merely bytes at the same address).
bool recorded_for(const ThumbnailFailures& failures, const SharedBytes& bytes) {
  // Neither side ordering before the other means both share one owner; a record whose bytes are
  // gone, or were never set, counts as expired.
  return !failures.bytes.expired() && !failures.bytes.owner_before(bytes) && !bytes.owner_before(failures.bytes);
}

// The failed pages of the current document's bytes, started afresh for new bytes.
std::set<std::uint64_t>& failures_for(App& app, bool grid) {
  ThumbnailFailures& failures = app.thumbnail_failures;
  // Both sets start afresh together, whichever was asked for. The caller has checked that there is
  // a document.
  if (!recorded_for(failures, app.document->bytes)) failures = ThumbnailFailures{app.document->bytes, {}, {}};
  return grid ? failures.grid : failures.thumb;
}

}  // namespace

std::optional<TextureId> cached_thumbnail(const App& app, std::uint64_t page, bool grid) {
  const auto& cache = grid ? app.grid_textures : app.thumb_textures;
  if (auto found = cache.find(page); found != cache.end()) return found->second;
  return std::nullopt;
}

bool thumbnail_failed(const App& app, std::uint64_t page, bool grid) {
  if (!app.document) return false;
  const ThumbnailFailures& failures = app.thumbnail_failures;
  // The App is const here, so an outdated record is not replaced but read as no failure.
  if (!recorded_for(failures, app.document->bytes)) return false;
  return (grid ? failures.grid : failures.thumb).contains(page);
}

std::int32_t thumbnail_render_width(const PageInfo& page, std::int32_t pixel_width, std::uint32_t max_side) {
  if (pixel_width <= 1) return pixel_width;
  const float width = usable_page_extent(page.width);
  const Rect rect{{0, 0}, {width, usable_page_extent(page.height)}};
  // The second argument is a scale: 100 pixels for a usable width of 200 gives 0.5.
  return static_cast<std::int32_t>(page_texture_width(rect, static_cast<float>(pixel_width) / width, max_side));
}

std::optional<TextureId> thumbnail_texture(App& app, std::uint64_t page, std::int32_t pixel_width, bool grid) {
  if (std::optional<TextureId> cached = cached_thumbnail(app, page, grid)) return cached;
  if (!app.document) return std::nullopt;
  if (failures_for(app, grid).contains(page)) return std::nullopt;
  const std::int32_t width = page < app.document->pages.size()
                                 ? thumbnail_render_width(app.document->pages[page], pixel_width, app.services.textures.max_side())
                                 : pixel_width;
  const RenderWish wish{grid ? RenderUse::Grid : RenderUse::Thumb, page, width};
  // A page may be asked for repeatedly before its render arrives; an equal wish is queued once.
  if (std::ranges::find(app.thumb_wishes, wish) == app.thumb_wishes.end()) app.thumb_wishes.push_back(wish);
  return std::nullopt;
}

void take_thumbnail_render(App& app, const RenderDone& done) {
  if (!app.document) return;
  const bool grid = done.wish.use == RenderUse::Grid;
  const std::uint64_t page = done.wish.page;
  if (!done.image) {
    failures_for(app, grid).insert(page);
    return;
  }
  auto& cache = grid ? app.grid_textures : app.thumb_textures;
  const TextureId texture = app.services.textures.create(fmt::format("{}{}", grid ? "grid" : "thumb", page), *done.image);
  // The replaced texture is freed here, as the cache entry was the handle to it.
  if (const auto old = cache.find(page); old != cache.end()) app.services.textures.free(old->second);
  cache[page] = texture;
  // Tiles are drawn around the one just made: beyond the limit the farthest goes (it is made
  // again when it comes back into view).
  if (cache.size() > THUMBNAIL_CACHE_PAGES) {
    const auto farthest = farthest_page(cache, page, page);
    app.services.textures.free(farthest->second);
    cache.erase(farthest);
  }
}

}  // namespace qv
