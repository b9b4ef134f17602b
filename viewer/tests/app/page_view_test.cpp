// The page view's bookkeeping: the current page, the wanted pages, the texture widths and the
// texture cache with its render budget, zoom settling, eviction and failed pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/page_layout.hpp"
#include "app/page_view.hpp"
#include "app_fakes.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// A renderer that records its calls and fails for the listed pages; it renders up to two of the
// wanted pages each time the frame looks, unless `held` (then nothing finishes).
struct CountingRenderer {
  std::vector<std::pair<std::uint64_t, std::int32_t>> calls;
  std::set<std::uint64_t> failing;
  std::vector<std::vector<RenderWish>> wanted;  // what each frame handed over
  bool held = false;
  std::uint32_t rows = 1;  // the height of each render

  std::vector<std::uint64_t> pages() const {
    std::vector<std::uint64_t> out;
    for (auto [page, width] : calls) out.push_back(page);
    return out;
  }
};

class CountingRenders final : public PageRenders {
 public:
  explicit CountingRenders(CountingRenderer& record) : record_(record) {}
  void want(std::vector<RenderWish> wishes) override {
    record_.wanted.push_back(wishes);
    wishes_ = std::move(wishes);
  }
  std::vector<RenderDone> take_done() override {
    std::vector<RenderDone> done;
    for (int i = 0; i < 2 && !record_.held && !wishes_.empty(); ++i) {
      const RenderWish wish = wishes_.front();
      wishes_.erase(wishes_.begin());
      record_.calls.emplace_back(wish.page, wish.width);
      std::optional<RgbaImage> image;
      if (!record_.failing.contains(wish.page))
        image = RgbaImage{static_cast<std::uint32_t>(wish.width), record_.rows,
                          std::vector<std::uint8_t>(std::size_t(wish.width) * record_.rows * 4, 255)};
      done.push_back({wish, std::move(image)});
    }
    return done;
  }
  bool needs_polling() const override { return !wishes_.empty(); }

 private:
  CountingRenderer& record_;
  std::vector<RenderWish> wishes_;
};

// What one frame asked for and rendered.
struct FrameWork {
  PageTextureWork work;
  std::vector<std::uint64_t> rendered;  // pages rendered in the frame, in order
  std::optional<std::chrono::milliseconds> repaint;
};

// An App with `count` pages of 100 × 100 points at zoom 1, shown in a view 400 × 300.
struct ViewHarness {
  explicit ViewHarness(std::size_t count) {
    h.app.document = test::fake_document(std::vector<std::pair<float, float>>(count, {100, 100}));
    h.app.zoom = 1;
    h.app.zoom_changed_at = h.clock.current - 1s;
  }
  PageLayout layout() const { return layout_pages(h.app, 400); }
  Rect view(float top) const { return {{0, top}, {400, top + 300}}; }
  // One frame: the page view asks, the renders run at the frame's end.
  FrameWork frame(float top, float scale = 1) { return frame_at(view(top), scale); }
  FrameWork frame_at(const Rect& visible, float scale = 1) {
    if (!h.app.page_renders) {
      h.app.page_renders = std::make_unique<CountingRenders>(render);
      h.app.page_renders_bytes = h.app.document ? h.app.document->bytes : nullptr;
    }
    FrameWork out;
    const std::size_t before = render.calls.size();
    h.shell.repaints.clear();
    out.work = update_page_textures(h.app, layout(), visible, scale);
    if (out.work.skipped) h.shell.repaint_after(ZOOM_SETTLE_TIME);
    run_page_renders(h.app, h.shell);
    for (std::size_t i = before; i < render.calls.size(); ++i) out.rendered.push_back(render.calls[i].first);
    if (!h.shell.repaints.empty()) out.repaint = *std::ranges::min_element(h.shell.repaints);
    return out;
  }
  std::set<std::uint64_t> textured() const {
    std::set<std::uint64_t> out;
    for (const auto& [page, texture] : h.app.page_textures) out.insert(page);
    return out;
  }

  test::AppHarness h;
  CountingRenderer render;
};

TEST(PageView, CurrentPageFollowsTheLineAt35PercentOfTheView) {
  // Pages 100 high at zoom 1: tops at 16, 132, 248, ...; a view 300 high puts the line 105 below its top.
  const std::vector<PageInfo> pages(5, PageInfo{100, 100});
  const PageLayout layout = layout_page_sizes(pages, 1, 400);
  struct Case {
    float top;
    std::uint64_t current;
  } cases[] = {
      {0, 0},
      {10.9f, 0},   // page 1's top less the gap (116) is still below the line (115.9)
      {11, 1},      // 116 ≤ 11 + 105
      {127, 2},
      {5000, 4},    // beyond the last page the last one stays current
  };
  for (const Case& c : cases)
    EXPECT_EQ(current_page_at(layout, {{0, c.top}, {400, c.top + 300}}), c.current) << c.top;
  EXPECT_EQ(current_page_at(PageLayout{}, {{0, 0}, {400, 300}}), 0u);

  // Each frame writes it, and the toolbar's page number with it when it changes.
  ViewHarness v(5);
  v.frame(11);
  EXPECT_EQ(v.h.app.current_page, 1u);
  EXPECT_EQ(v.h.app.page_field, "2");
}

TEST(PageView, WantedPagesReachHalfAViewBeyondEachSide) {
  const std::vector<PageInfo> pages(10, PageInfo{100, 100});
  const PageLayout layout = layout_page_sizes(pages, 1, 400);  // page i spans 16 + 116 i .. 116 + 116 i
  // A view from 400 to 600 grows to 300..700: pages 2 (ends at 348) to 5 (starts at 596).
  EXPECT_EQ(wanted_pages(layout, {{0, 400}, {400, 600}}), (std::vector<std::uint64_t>{2, 3, 4, 5}));
  // Edges that touch count: page 0 ends at 116, the grown view starts there.
  EXPECT_EQ(wanted_pages(layout, {{0, 216}, {400, 416}}).front(), 0u);
  // The view grows sideways too: pages right of a narrow view are wanted within half its height.
  const std::vector<PageInfo> wide(1, PageInfo{1000, 100});
  const PageLayout far_right = layout_page_sizes(wide, 1, 100);
  EXPECT_EQ(wanted_pages(far_right, {{-400, 0}, {-340, 100}}), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(wanted_pages(far_right, {{-50, 0}, {-34, 100}}), (std::vector<std::uint64_t>{0}));
}

TEST(PageView, TextureWidths) {
  struct Case {
    const char* what;
    Rect rect;
    float scale;
    std::uint32_t max_side;
    std::uint32_t width;
  } cases[] = {
      {"A4 at zoom 1, scale 1", {{0, 0}, {595, 842}}, 1, 0, 595},
      {"display scale 2", {{0, 0}, {595, 842}}, 2, 0, 1190},
      {"halves round away from zero", {{0, 0}, {100.25f, 100}}, 2, 0, 201},
      {"A4 within 24 million pixels", {{0, 0}, {5950, 8420}}, 1, 0, 4118},
      {"ten times as tall as wide", {{0, 0}, {2000, 20000}}, 1, 0, 1549},
      {"zero width", {{10, 0}, {10, 842}}, 1, 0, 1},
      {"the texture side limit caps the width", {{0, 0}, {3000, 3000}}, 1, 2048, 2048},
      {"and the height", {{0, 0}, {1000, 10000}}, 1, 4096, 409},
      {"a limit above the need changes nothing", {{0, 0}, {595, 842}}, 1, 16384, 595},
  };
  for (const Case& c : cases) EXPECT_EQ(page_texture_width(c.rect, c.scale, c.max_side), c.width) << c.what;
}

// The space around the pages is covered once, and nothing of a page: checked at the centres of
// a fine grid, as pixels are filled.
TEST(PageView, TheSpaceAroundThePagesIsCoveredOnceAndNoPageIsCovered) {
  const Rect area{{0, 0}, {100, 200}};
  struct Case {
    const char* what;
    std::vector<Rect> holes;
    std::size_t most_pieces;
  } cases[] = {
      {"no page", {}, 1},
      {"one page in the middle", {{{20.5f, 30.25f}, {80, 150}}}, 4},
      {"two pages with a gap, the lower one cut by the area", {{{20, 10}, {80, 90}}, {{10, 106}, {90, 260}}}, 7},
      {"two pages side by side", {{{10, 10}, {45, 90}}, {{55, 10}, {95, 90}}}, 5},
      {"a page covering the area", {{{-5, -5}, {105, 205}}}, 0},
      {"a page outside it, one touching its edge", {{{120, 0}, {150, 50}}, {{0, 0}, {100, 0}}}, 1},
  };
  for (const Case& c : cases) {
    const std::vector<Rect> pieces = area_outside(area, c.holes);
    EXPECT_LE(pieces.size(), c.most_pieces) << c.what;
    for (float y = 0.125f; y < 200; y += 0.25f) {
      for (float x = 0.125f; x < 100; x += 0.25f) {
        const auto in = [&](const Rect& r) { return x >= r.min.x && x < r.max.x && y >= r.min.y && y < r.max.y; };
        const bool in_page = std::ranges::any_of(c.holes, in);
        const auto covering = std::ranges::count_if(pieces, in);
        ASSERT_EQ(covering, in_page ? 0 : 1) << c.what << " at " << x << ", " << y;
      }
    }
  }
}

TEST(PageView, TheWantedPagesComeFirstThenThePagesAheadAndFramesFollowUntilAllAreDone) {
  ViewHarness v(20);
  // Visible 0..300 grows to -150..450: pages 0 to 3 are wanted; 4 and 5 lie ahead.
  FrameWork f = v.frame(0);
  EXPECT_EQ(v.render.wanted.back().size(), 6u);
  EXPECT_EQ(f.rendered, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(f.repaint, 0ms);  // the renderer is looked at again at once
  EXPECT_EQ(v.h.textures.names.at(v.h.app.page_textures.at(0).texture), "page0");
  EXPECT_EQ(v.h.app.page_textures.at(1).pixel_width, 100u);

  EXPECT_EQ(v.frame(0).rendered, (std::vector<std::uint64_t>{2, 3}));
  f = v.frame(0);
  EXPECT_EQ(f.rendered, (std::vector<std::uint64_t>{4, 5})) << "the next pages in reading direction";
  EXPECT_EQ(f.repaint, 0ms) << "their textures show in the next frame";
  f = v.frame(0);
  EXPECT_TRUE(f.rendered.empty());
  EXPECT_FALSE(f.repaint);
  EXPECT_EQ(v.textured(), (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5}));

  // Further down the previous pages follow the next ones.
  v.render.wanted.clear();
  v.frame(1160);  // pages 8 to 13 wanted
  std::vector<std::uint64_t> order;
  for (const RenderWish& wish : v.render.wanted.front()) order.push_back(wish.page);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{8, 9, 10, 11, 12, 13, 14, 15, 7, 6}));
}

TEST(PageView, PagesAheadOfADocumentJustOpenedAreAskedForOnceItsZoomSettlesWithNoInputBetween) {
  // Opening fits the zoom to the window: the view's pages render at once, the pages ahead wait
  // for the zoom to settle, and the frame asks to be followed by one then, not by the reader's
  // next key.
  ViewHarness v(20);
  v.h.app.zoom_changed_at = v.h.clock.current;
  FrameWork f = v.frame(0);
  EXPECT_EQ(f.rendered, (std::vector<std::uint64_t>{0, 1}));
  for (int i = 0; i < 2; ++i) f = v.frame(0);
  ASSERT_EQ(v.textured(), (std::set<std::uint64_t>{0, 1, 2, 3})) << "the view's pages, nothing ahead while the zoom settles";
  EXPECT_EQ(f.repaint, ZOOM_SETTLE_TIME);

  v.h.clock.current += ZOOM_SETTLE_TIME;
  for (int i = 0; i < 3; ++i) v.frame(0);
  EXPECT_EQ(v.textured(), (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(v.frame(0).repaint) << "all done: no more frames";
}

TEST(PageView, AfterAZoomTheOldTextureIsDrawnScaledUntilTheSharpOneArrivesAndTheViewsPagesComeFirst) {
  ViewHarness v(20);
  for (int i = 0; i < 3; ++i) v.frame(0);
  ASSERT_EQ(v.textured(), (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  const TextureId old_page0 = v.h.app.page_textures.at(0).texture;

  // Zoomed to 1.5 just now: while it settles nothing is asked for and the old textures stay.
  v.h.app.zoom = 1.5f;
  v.h.app.zoom_changed_at = v.h.clock.current;
  v.render.calls.clear();
  FrameWork f = v.frame(0);
  EXPECT_TRUE(f.rendered.empty());
  EXPECT_TRUE(f.work.skipped);
  EXPECT_EQ(f.repaint, ZOOM_SETTLE_TIME);
  EXPECT_EQ(v.h.app.page_textures.at(0).texture, old_page0);

  // A page without a texture is asked for at once even so.
  v.h.textures.free(v.h.app.page_textures.at(1).texture);
  v.h.app.page_textures.erase(1);
  f = v.frame(0);
  EXPECT_EQ(f.rendered, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(v.h.app.page_textures.at(1).pixel_width, 150u);

  // Settled, with a renderer that has not finished yet: the view's pages are asked for first,
  // and every old texture keeps being drawn, stretched, meanwhile.
  v.h.clock.current += ZOOM_SETTLE_TIME;
  v.render.held = true;
  for (int i = 0; i < 3; ++i) v.frame(0);
  EXPECT_EQ(v.render.wanted.back().front(), (RenderWish{RenderUse::View, 0, 150}));
  EXPECT_EQ(v.h.app.page_textures.at(0).texture, old_page0);
  EXPECT_EQ(v.h.app.page_textures.at(0).pixel_width, 100u);
  EXPECT_TRUE(v.h.textures.live.contains(old_page0));

  // Once it is done the sharp texture replaces the old one, which is freed.
  v.render.held = false;
  f = v.frame(0);
  EXPECT_EQ(f.rendered, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(v.h.app.page_textures.at(0).pixel_width, 150u);
  EXPECT_FALSE(v.h.textures.live.contains(old_page0));
}

TEST(PageView, ADocumentChangeDropsTheRendererAndWhatItWasAskedFor) {
  ViewHarness v(20);
  v.render.held = true;
  v.frame(0);
  ASSERT_TRUE(v.h.app.page_renders);
  v.h.app.thumb_wishes.push_back({RenderUse::Thumb, 3, 60});

  // New bytes: the renderer of the old ones goes (its renders are cancelled with it) and no
  // wish made for them is handed on.
  v.h.app.document->bytes = share_bytes(Bytes{'%', 'P', 'D', 'F', '2'});
  v.h.app.clear_document_caches();
  EXPECT_FALSE(v.h.app.page_renders);
  EXPECT_TRUE(v.h.app.view_wishes.empty() && v.h.app.thumb_wishes.empty() && v.h.app.ahead_wishes.empty());
  EXPECT_TRUE(v.h.app.page_textures.empty());

  // A renderer made for other bytes is not used for these.
  v.h.app.page_renders = std::make_unique<CountingRenders>(v.render);
  v.h.app.page_renders_bytes = share_bytes(Bytes{'o', 'l', 'd'});
  v.render.held = false;
  v.h.app.view_wishes.push_back({RenderUse::View, 0, 100});
  run_page_renders(v.h.app, v.h.shell);
  EXPECT_EQ(v.h.app.page_renders_bytes, v.h.app.document->bytes);
  EXPECT_TRUE(v.render.calls.empty()) << "the old renderer got nothing";
}

TEST(PageView, AChangeStampedInTheFutureCountsAsJustMade) {
  ViewHarness v(3);
  v.h.app.zoom_changed_at = v.h.clock.current + 10s;
  EXPECT_FALSE(zoom_settled(v.h.app));
  v.h.app.zoom_changed_at = v.h.clock.current - 180ms;
  EXPECT_TRUE(zoom_settled(v.h.app));
}

TEST(PageView, AFailedPageStaysBlankIsNotTriedAgainAtTheSameWidthAndBlocksNoOther) {
  ViewHarness v(20);
  v.render.failing = {1};
  for (int i = 0; i < 3; ++i) v.frame(0);
  EXPECT_EQ(v.render.pages(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(v.textured(), (std::set<std::uint64_t>{0, 2, 3, 4, 5}));

  // Later frames neither retry it nor ask for more frames because of it.
  FrameWork f = v.frame(0);
  EXPECT_TRUE(f.rendered.empty());
  EXPECT_FALSE(f.repaint);
  EXPECT_EQ(v.render.calls.size(), 6u);

  // At another width it is tried once more.
  v.h.app.zoom = 2;
  v.render.calls.clear();
  v.frame(0);
  EXPECT_EQ(v.render.pages().front(), 0u);
  for (int i = 0; i < 3; ++i) v.frame(0);
  EXPECT_EQ(std::ranges::count(v.render.pages(), 1u), 1);

  // New bytes (the caches cleared) try it again as well.
  v.h.app.clear_document_caches();
  v.render.calls.clear();
  v.render.failing.clear();
  v.frame(0);
  EXPECT_EQ(v.render.pages(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(v.h.app.page_textures.contains(1));
}

TEST(PageView, TexturesFarFromTheWantedPagesAreFreedAndComeBackWhenScrolledTo) {
  ViewHarness v(40);
  v.frame(0);
  v.frame(0);
  const TextureId page0 = v.h.app.page_textures.at(0).texture;

  // Pages 20 to 25 are wanted at 2500; pages 18 to 27 may keep theirs.
  v.h.app.page_textures[17] = {v.h.textures.create("page17", {}), 100};
  v.h.app.page_textures[18] = {v.h.textures.create("page18", {}), 100};
  v.frame(2500);
  EXPECT_EQ(wanted_pages(v.layout(), v.view(2500)), (std::vector<std::uint64_t>{20, 21, 22, 23, 24, 25}));
  EXPECT_FALSE(v.h.app.page_textures.contains(0));
  EXPECT_FALSE(v.h.app.page_textures.contains(17));
  EXPECT_TRUE(v.h.app.page_textures.contains(18));
  EXPECT_FALSE(v.h.textures.live.contains(page0));

  v.render.calls.clear();
  v.frame(0);
  EXPECT_EQ(v.render.pages(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(v.h.app.page_textures.contains(18));
}

TEST(PageView, AtAHighZoomOnlyAsManyNearbyTexturesStayAsFitTheirPixels) {
  // Paging through pages of 6.25 million pixels each: the wanted pages keep theirs, the pages
  // beside them keep theirs only within 12 million pixels, the nearest first, so the cache does
  // not grow with the zoom.
  ViewHarness v(30);
  v.h.app.zoom = 25;  // 100 points at zoom 25: 2500 × 2500 pixels a page, wider than the view
  const auto pixels = [&] {
    double total = 0;
    for (const auto& [page, texture] : v.h.app.page_textures) total += double(texture.pixel_width) * texture.pixel_width;
    return total;
  };
  for (int step = 0; step < 20; ++step) {
    const float top = step * 2516.0f;  // a page and its gap further each time
    v.frame(top);
    v.frame(top);
    const std::vector<std::uint64_t> wanted = wanted_pages(v.layout(), v.view(top));
    for (std::uint64_t page : wanted) EXPECT_TRUE(v.h.app.page_textures.contains(page)) << step;
    EXPECT_LE(pixels(), std::max(12e6, 2500.0 * 2500 * wanted.size())) << step;
  }
  EXPECT_EQ(v.h.textures.live.size(), v.h.app.page_textures.size()) << "freed textures are released";
  // At zoom 1 the two pages before the wanted ones stay as before.
  v.h.app.zoom = 1;
  v.h.app.zoom_changed_at = v.h.clock.current - 1s;
  for (int i = 0; i < 4; ++i) v.frame(1000);
  const std::uint64_t first = wanted_pages(v.layout(), v.view(1000)).front();
  v.frame(1000 + 2 * 116);  // two pages on
  EXPECT_EQ(wanted_pages(v.layout(), v.view(1000 + 2 * 116)).front(), first + 2);
  EXPECT_TRUE(v.h.app.page_textures.contains(first));
  EXPECT_TRUE(v.h.app.page_textures.contains(first + 1));
}

TEST(PageView, NoPagesOrAViewAboveThemRendersAndEvictsNothing) {
  ViewHarness v(5);
  v.frame(0);
  const std::set<std::uint64_t> before = v.textured();
  v.render.calls.clear();
  FrameWork f = v.frame_at({{0, -2000}, {400, -1700}});
  EXPECT_TRUE(f.work.wished.empty());
  EXPECT_EQ(v.h.app.current_page, 0u);
  EXPECT_EQ(v.textured(), before);

  v.h.app.document = test::fake_document({});
  f = v.frame(0);
  EXPECT_TRUE(f.work.wished.empty());
  EXPECT_TRUE(v.render.calls.empty());
}

// A texture service whose textures may be at most 256 pixels on a side.
class SmallTextures final : public TextureService {
 public:
  TextureId create(std::string_view, const RgbaImage&) override { return ++made; }
  void update(TextureId, const RgbaImage&) override {}
  void free(TextureId) override {}
  std::uint32_t max_side() const override { return 256; }
  TextureId made = 0;
};

TEST(PageView, PagesAreRenderedWithinTheTextureServicesLimit) {
  SmallTextures textures;
  test::FakeDialogs dialogs;
  test::FakeClock clock;
  test::FakeLayouter layouter;
  test::FakeJobs jobs;
  App app(AppServices{textures, dialogs, clock, layouter, jobs}, Settings{});
  app.document = test::fake_document({{595, 842}});
  app.zoom = 1;
  const PageTextureWork work = update_page_textures(app, layout_pages(app, 800), {{0, 0}, {800, 600}}, 1);
  ASSERT_EQ(work.wished.size(), 1u);
  EXPECT_EQ(work.wished[0].width, 180);  // 256 high: 256 × 595 ÷ 842 = 180.9
  app.document.reset();
}

TEST(PageView, ARenderTooLargeForOneFramesUploadGoesUpInStripsOverFramesTheOldOneStandingIn) {
  ViewHarness v(3);
  v.frame(0);
  v.frame(0);
  ASSERT_EQ(v.textured(), (std::set<std::uint64_t>{0, 1, 2}));
  const TextureId old = v.h.app.page_textures.at(0).texture;
  test::FakeTextures& textures = v.h.textures;

  // At display scale 2 each page renders 200 pixels wide and (here) 22,500 rows high: 4.5
  // million pixels, more than goes up at once.
  v.render.rows = 22'500;
  int frames = 0;
  FrameWork last;
  for (; frames < 30 && (v.h.app.page_textures.at(0).pixel_width != 200 || !v.h.app.page_uploads.empty()); ++frames) {
    const TextureId first_new = textures.next;
    last = v.frame(0, 2);
    std::uint64_t pixels = 0;
    for (TextureId t = first_new; t < textures.next; ++t) pixels += std::uint64_t{textures.sizes.at(t).first} * textures.sizes.at(t).second;
    EXPECT_LE(pixels, STRIP_PIXELS) << "frame " << frames;
    if (v.h.app.page_textures.at(0).pixel_width != 200) {
      EXPECT_EQ(v.h.app.page_textures.at(0).texture, old) << "the old texture stands in";
      EXPECT_TRUE(textures.live.contains(old));
    }
  }
  EXPECT_GE(frames, 3);
  EXPECT_EQ(last.repaint, 0ms) << "the frame that put the last strip in asks for the one that shows it";
  EXPECT_FALSE(textures.live.contains(old));
  for (std::uint64_t page : {0u, 1u, 2u}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(std::ranges::count(v.render.calls, std::pair<std::uint64_t, std::int32_t>{page, 200}), 1)
        << "rendered again while its strips went up";
    const PageTexture& t = v.h.app.page_textures.at(page);
    ASSERT_EQ(t.pixel_width, 200u);
    EXPECT_EQ(t.pixel_height, 22'500u);
    std::uint64_t rows = textures.sizes.at(t.texture).second;
    EXPECT_EQ(rows, t.strip_rows);
    for (TextureId strip : t.strips_below) {
      EXPECT_EQ(textures.sizes.at(strip).first, 200u);
      rows += textures.sizes.at(strip).second;
    }
    EXPECT_EQ(rows, 22'500u) << "the strips hold every row once";
  }

  // A document change drops an upload under way with its strips.
  v.render.rows = 30'000;
  v.frame(0, 3);
  ASSERT_FALSE(v.h.app.page_uploads.empty());
  v.h.app.clear_document_caches();
  EXPECT_TRUE(v.h.app.page_uploads.empty());
  EXPECT_TRUE(textures.live.empty()) << "textures left behind";
}

}  // namespace
}  // namespace qv
