/*
 * Decides for one frame which pages are current and wanted, and keeps the App's cache of page
 * textures in step with that. update_page_textures drives the rest: it sets the current page,
 * frees textures far from the wanted range, renders wanted pages that have no texture of the right
 * width, and finally trims the cache to its pixel budget. The renderer is passed in, so the
 * bookkeeping does not depend on how a page is drawn. The cache and the list of failed renders
 * live in the App and are keyed by page index.
 */
#include "app/page_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/page_cache.hpp"
#include "pdf/page_render.hpp"

namespace qv {

namespace {

Rect grown(const Rect& r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

// Textures of pages more than two pages away from the wanted range go.
void evict_far_pages(App& app, std::uint64_t first_wanted, std::uint64_t last_wanted) {
  // The 2 is added to the smaller side because the indices are unsigned, and first_wanted - 2
  // would wrap for the first pages. With pages 5 to 6 wanted, 3 to 8 stay.
  for (auto it = app.page_textures.begin(); it != app.page_textures.end();) {
    if (it->first > last_wanted + 2 || it->first + 2 < first_wanted) {
      app.services.textures.free(it->second.texture);
      it = app.page_textures.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(app.failed_page_renders,
                [&](const auto& entry) { return entry.first > last_wanted + 2 || entry.first + 2 < first_wanted; });
}

// The pixels of a page texture: its width, and its height as the page's shape gives it.
double texture_pixels(const PageLayout& layout, std::uint64_t page, std::uint32_t width) {
  if (page >= layout.rects.size()) return 0;
  const Rect& r = layout.rects[page];
  // Width times width times height over width: a page laid out 500 by 700 and rendered 1000 wide
  // counts as 1,400,000 pixels.
  return static_cast<double>(width) * width * r.height() / std::max(r.width(), 1.0f);
}

// Textures kept beside the wanted pages go, the farthest first, until all of them hold no more
// than PAGE_TEXTURE_CACHE_PIXELS (at a high zoom a page alone is millions of pixels).
void evict_over_budget(App& app, const PageLayout& layout, std::uint64_t first_wanted, std::uint64_t last_wanted) {
  double total = 0;
  for (const auto& [page, texture] : app.page_textures) total += texture_pixels(layout, page, texture.pixel_width);
  // Wanted pages have distance 0. With 5 to 6 wanted, page 3 has distance 2 and page 7 distance 1,
  // so page 3 goes first.
  const auto distance = [&](std::uint64_t page) -> std::uint64_t {
    return page < first_wanted ? first_wanted - page : page > last_wanted ? page - last_wanted : 0;
  };
  while (total > PAGE_TEXTURE_CACHE_PIXELS) {
    const auto farthest = farthest_entry(app.page_textures, distance);
    if (farthest == app.page_textures.end()) return;
    total -= texture_pixels(layout, farthest->first, farthest->second.pixel_width);
    app.services.textures.free(farthest->second.texture);
    app.page_textures.erase(farthest);
  }
}

}  // namespace

std::optional<RgbaImage> render_page_for_view(const Document& document, std::uint64_t page, std::int32_t width) {
  return render_page_texture(document, page, width, true);
}

bool rects_touch(const Rect& a, const Rect& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

std::uint64_t current_page_at(const PageLayout& layout, const Rect& visible) {
  // For a view starting at 1000 and 800 high the line is at 1280, so a page whose top is at 1290
  // is already current: 1290 less the gap of 16 is 1274.
  const float line = visible.min.y + CURRENT_PAGE_LINE * visible.height();
  std::uint64_t current = 0;
  for (std::uint64_t i = 0; i < layout.rects.size(); ++i)
    if (layout.rects[i].min.y - PAGE_MARGIN <= line) current = i;
  return current;
}

std::vector<std::uint64_t> wanted_pages(const PageLayout& layout, const Rect& visible) {
  const Rect ahead = grown(visible, visible.height() * 0.5f);
  std::vector<std::uint64_t> wanted;
  // Indices are collected in ascending order; update_page_textures relies on this when it takes
  // front and back as the ends of the wanted range.
  for (std::uint64_t i = 0; i < layout.rects.size(); ++i)
    if (rects_touch(layout.rects[i], ahead)) wanted.push_back(i);
  return wanted;
}

std::uint32_t page_texture_width(const Rect& rect, float scale, std::uint32_t max_side) {
  const double w = rect.width();
  const double aspect = std::max(rect.height() / std::max(w, 1.0), 0.01);
  // Width squared times aspect must stay within the limit, hence the root. A page twice as high as
  // wide gets at most floor(sqrt(12,000,000)) = 3464; with max_side 4096 the height limits it
  // further, to 2048.
  double cap = std::max(std::floor(std::sqrt(PAGE_TEXTURE_MAX_PIXELS / aspect)), 1.0);
  if (max_side > 0) cap = std::max(std::min({cap, static_cast<double>(max_side), std::floor(max_side / aspect)}), 1.0);
  const std::int32_t target = round_to_i32(static_cast<double>(scale) * w);
  if (target <= 0) return 1;
  return static_cast<std::uint32_t>(std::min(static_cast<double>(target), cap));
}

bool zoom_settled(const App& app) {
  // A change stamped in the future counts as just made.
  return app.services.clock.now() - app.zoom_changed_at >= ZOOM_SETTLE_TIME;
}

PageTextureWork update_page_textures(App& app, const PageLayout& layout, const Rect& visible, float scale,
                                     const PageRenderer& render) {
  PageTextureWork work;
  const std::uint64_t current = current_page_at(layout, visible);
  // The field is rewritten only on a change of page, so a number being typed there survives frames
  // that stay on the same page.
  if (current != app.current_page) app.page_field = std::to_string(current + 1);
  app.current_page = current;
  if (!app.document) return work;
  const std::vector<std::uint64_t> wanted = wanted_pages(layout, visible);
  if (wanted.empty()) return work;
  evict_far_pages(app, wanted.front(), wanted.back());

  const bool settled = zoom_settled(app);
  const std::uint32_t max_side = app.services.textures.max_side();
  int budget = PAGE_RENDERS_PER_FRAME;
  for (std::uint64_t page : wanted) {
    const std::uint32_t target = page_texture_width(layout.rects[page], scale, max_side);
    const auto kept = app.page_textures.find(page);
    if (kept != app.page_textures.end()) {
      // A page without a texture goes past this block even while the zoom is changing, as it has
      // nothing to show in the meantime.
      if (kept->second.pixel_width == target) continue;
      if (!settled) {
        work.skipped = true;  // the old texture stands in, stretched, until the zoom settles
        continue;
      }
    }
    if (const auto failed = app.failed_page_renders.find(page); failed != app.failed_page_renders.end()) {
      // A failure counts only for the width it happened at, so another zoom tries again. This does
      // not set skipped; otherwise a page that cannot be rendered would ask for a repaint on every
      // frame.
      if (failed->second == target) continue;
    }
    if (budget == 0) {
      work.skipped = true;
      continue;
    }
    // Failed attempts use up the budget too, since they may cost as much time as successful ones.
    --budget;
    work.rendered.push_back(page);
    const RenderTimer timer(app);
    std::optional<RgbaImage> image = render(*app.document, page, static_cast<std::int32_t>(target));
    if (!image) {
      // A texture of another width, if there is one, stays in the cache and goes on standing in
      // for the page.
      app.failed_page_renders[page] = target;
      continue;
    }
    app.failed_page_renders.erase(page);
    const TextureId texture = app.services.textures.create("page" + std::to_string(page), *image);
    // The old texture is freed only once its replacement exists, and before the entry is
    // overwritten, which would lose its handle.
    if (kept != app.page_textures.end()) app.services.textures.free(kept->second.texture);
    app.page_textures[page] = PageTexture{texture, target};
  }
  evict_over_budget(app, layout, wanted.front(), wanted.back());
  if (work.skipped) work.repaint = settled ? std::chrono::milliseconds(0) : ZOOM_SETTLE_TIME;
  return work;
}

}  // namespace qv
