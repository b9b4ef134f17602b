#include "app/page_view.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/page_cache.hpp"

namespace qv {

namespace {

Rect grown(const Rect& r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

void free_upload(TextureService& textures, const PageUpload& upload) {
  for (TextureId strip : upload.strips) textures.free(strip);
}

// Drops the upload of `page` under way, if any.
void drop_page_upload(App& app, std::uint64_t page) {
  std::erase_if(app.page_uploads, [&](const PageUpload& upload) {
    if (upload.page != page) return false;
    free_upload(app.services.textures, upload);
    return true;
  });
}

// Textures of pages more than two pages away from the wanted range go, and so do their uploads.
void evict_far_pages(App& app, std::uint64_t first_wanted, std::uint64_t last_wanted) {
  const auto far = [&](std::uint64_t page) {
    return page > last_wanted + PAGES_KEPT_BESIDE || page + PAGES_KEPT_BESIDE < first_wanted;
  };
  for (auto it = app.page_textures.begin(); it != app.page_textures.end();) {
    if (far(it->first)) {
      free_page_texture(app.services.textures, it->second);
      it = app.page_textures.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(app.page_uploads, [&](const PageUpload& upload) {
    if (!far(upload.page)) return false;
    free_upload(app.services.textures, upload);
    return true;
  });
  std::erase_if(app.failed_page_renders, [&](const auto& entry) { return far(entry.first); });
}

// The page's texture becomes `texture`, its old one freed.
void install_page_texture(App& app, std::uint64_t page, PageTexture texture) {
  if (const auto kept = app.page_textures.find(page); kept != app.page_textures.end())
    free_page_texture(app.services.textures, kept->second);
  app.page_textures[page] = std::move(texture);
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
  const auto distance = [&](std::uint64_t page) -> std::uint64_t {
    return page < first_wanted ? first_wanted - page : page > last_wanted ? page - last_wanted : 0;
  };
  while (total > PAGE_TEXTURE_CACHE_PIXELS) {
    const auto farthest = farthest_entry(app.page_textures, distance);
    if (farthest == app.page_textures.end()) return;
    total -= texture_pixels(layout, farthest->first, farthest->second.pixel_width);
    free_page_texture(app.services.textures, farthest->second);
    app.page_textures.erase(farthest);
  }
}

}  // namespace

bool rects_touch(const Rect& a, const Rect& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y;
}

std::vector<Rect> area_outside(const Rect& area, const std::vector<Rect>& holes) {
  std::vector<Rect> inside;  // the holes' parts within the area
  std::vector<float> edges{area.min.y, area.max.y};
  for (const Rect& h : holes) {
    const Rect c{{std::max(h.min.x, area.min.x), std::max(h.min.y, area.min.y)},
                 {std::min(h.max.x, area.max.x), std::min(h.max.y, area.max.y)}};
    if (!(c.min.x < c.max.x && c.min.y < c.max.y)) continue;
    inside.push_back(c);
    edges.push_back(c.min.y);
    edges.push_back(c.max.y);
  }
  std::ranges::sort(inside, {}, [](const Rect& r) { return r.min.x; });
  std::ranges::sort(edges);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // Band by band between the holes' top and bottom edges; a band's pieces continue those of the
  // band above when they span the same columns.
  std::vector<Rect> out;
  std::vector<std::size_t> above;  // the pieces of the band above, in `out`
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    const float top = edges[k], bottom = edges[k + 1];
    if (!(top >= area.min.y && bottom <= area.max.y)) continue;
    std::vector<std::pair<float, float>> columns;
    float x = area.min.x;
    for (const Rect& h : inside) {
      if (h.min.y > top || h.max.y < bottom) continue;  // not in this band
      if (h.min.x > x) columns.emplace_back(x, h.min.x);
      x = std::max(x, h.max.x);
    }
    if (x < area.max.x) columns.emplace_back(x, area.max.x);
    std::vector<std::size_t> band;
    for (const auto& [left, right] : columns) {
      const auto continued = std::ranges::find_if(above, [&](std::size_t i) {
        return out[i].min.x == left && out[i].max.x == right && out[i].max.y == top;
      });
      if (continued != above.end()) {
        out[*continued].max.y = bottom;
        band.push_back(*continued);
      } else {
        out.push_back({{left, top}, {right, bottom}});
        band.push_back(out.size() - 1);
      }
    }
    above = std::move(band);
  }
  return out;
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

PageTextureWork update_page_textures(App& app, const PageLayout& layout, const Rect& visible, float scale) {
  PageTextureWork work;
  app.view_wishes.clear();
  app.ahead_wishes.clear();
  const std::uint64_t current = current_page_at(layout, visible);
  if (current != app.current_page) app.page_field = std::to_string(current + 1);
  app.current_page = current;
  if (!app.document) return work;
  const std::vector<std::uint64_t> wanted = wanted_pages(layout, visible);
  if (wanted.empty()) return work;
  evict_far_pages(app, wanted.front(), wanted.back());
  evict_over_budget(app, layout, wanted.front(), wanted.back());

  const bool settled = zoom_settled(app);
  const std::uint32_t max_side = app.services.textures.max_side();
  // Whether page `page` needs a render at its width now: it has none of that width, did not
  // fail at it, and (while the zoom settles) has no picture at all to stand in.
  auto wish_for = [&](std::uint64_t page) -> std::optional<RenderWish> {
    const std::uint32_t target = page_texture_width(layout.rects[page], scale, max_side);
    if (std::ranges::any_of(app.page_uploads, [&](const PageUpload& u) { return u.page == page && u.pixel_width == target; }))
      return std::nullopt;  // on its way into its texture
    if (const auto kept = app.page_textures.find(page); kept != app.page_textures.end()) {
      if (kept->second.pixel_width == target) return std::nullopt;
      if (!settled) {
        work.skipped = true;  // the old texture stands in, stretched, until the zoom settles
        return std::nullopt;
      }
    }
    if (const auto failed = app.failed_page_renders.find(page); failed != app.failed_page_renders.end() && failed->second == target)
      return std::nullopt;
    return RenderWish{RenderUse::View, page, static_cast<std::int32_t>(target)};
  };
  for (std::uint64_t page : wanted)
    if (auto wish = wish_for(page)) app.view_wishes.push_back(*wish);
  work.wished = app.view_wishes;

  // Ahead of the reader: the next pages in reading direction, then the previous ones, at the
  // current zoom, as many as fit the room the kept textures leave (evict_over_budget's).
  std::vector<std::uint64_t> ahead;
  for (std::uint64_t k = 1; k <= PAGES_KEPT_BESIDE; ++k)
    if (wanted.back() + k < layout.rects.size()) ahead.push_back(wanted.back() + k);
  for (std::uint64_t k = 1; k <= PAGES_KEPT_BESIDE; ++k)
    if (wanted.front() >= k) ahead.push_back(wanted.front() - k);
  if (!settled) {
    // They wait for the zoom to settle, and a frame then asks for them even when nothing else
    // happens (a document just opened, its zoom just fitted to the window).
    if (!ahead.empty()) work.skipped = true;
    return work;
  }
  double room = PAGE_TEXTURE_CACHE_PIXELS;
  for (const auto& [page, texture] : app.page_textures) room -= texture_pixels(layout, page, texture.pixel_width);
  for (std::uint64_t page : ahead) {
    const std::optional<RenderWish> wish = wish_for(page);
    if (!wish) continue;
    const double pixels = texture_pixels(layout, page, static_cast<std::uint32_t>(wish->width));
    if (pixels > room) break;
    room -= pixels;
    app.ahead_wishes.push_back(*wish);
  }
  return work;
}

void take_page_render(App& app, RenderDone done, std::uint64_t& frame_pixels) {
  const std::uint64_t page = done.wish.page;
  const auto width = static_cast<std::uint32_t>(done.wish.width);
  if (!done.image) {
    app.failed_page_renders[page] = width;
    return;
  }
  app.failed_page_renders.erase(page);
  drop_page_upload(app, page);  // of an older render
  RgbaImage& image = *done.image;
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  if (pixels <= WHOLE_UPLOAD_PIXELS && (frame_pixels == 0 || frame_pixels + pixels <= WHOLE_UPLOAD_PIXELS)) {
    frame_pixels += pixels;
    install_page_texture(app, page,
                         PageTexture{app.services.textures.create("page" + std::to_string(page), image), width, {}, 0, image.height});
    return;
  }
  app.page_uploads.push_back(PageUpload{page, width, std::move(image), {}, 0});
}

void continue_page_uploads(App& app, std::uint64_t frame_pixels) {
  if (app.page_uploads.empty() || frame_pixels >= STRIP_PIXELS) return;
  PageUpload& upload = app.page_uploads.front();
  if (upload.strips.empty() && std::uint64_t{upload.image.width} * upload.image.height <= WHOLE_UPLOAD_PIXELS) {
    if (frame_pixels > 0) return;  // a whole page at once, in a frame of its own
    install_page_texture(app, upload.page,
                         PageTexture{app.services.textures.create("page" + std::to_string(upload.page), upload.image),
                                     upload.pixel_width, {}, 0, upload.image.height});
    app.page_uploads.erase(app.page_uploads.begin());
    return;
  }
  const std::uint32_t width = std::max(upload.image.width, 1u);
  const std::uint32_t rows = std::min(strip_rows(width), upload.image.height - upload.rows_done);
  RgbaImage strip{upload.image.width, rows, {}};
  const auto begin = upload.image.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{upload.rows_done} * width * 4);
  strip.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(std::size_t{rows} * width * 4));
  upload.strips.push_back(app.services.textures.create("page" + std::to_string(upload.page), strip));
  upload.rows_done += rows;
  if (upload.rows_done < upload.image.height) return;
  PageTexture texture{upload.strips.front(), upload.pixel_width,
                      std::vector<TextureId>(upload.strips.begin() + 1, upload.strips.end()), strip_rows(width),
                      upload.image.height};
  install_page_texture(app, upload.page, std::move(texture));
  app.page_uploads.erase(app.page_uploads.begin());
}

std::uint32_t strip_rows(std::uint32_t width) {
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(STRIP_PIXELS / std::max(width, 1u), 1));
}

void free_page_texture(TextureService& textures, const PageTexture& texture) {
  textures.free(texture.texture);
  for (TextureId strip : texture.strips_below) textures.free(strip);
}

}  // namespace qv
