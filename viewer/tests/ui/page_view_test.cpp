// The central page view and the status bar in whole headless frames: fit-to-width as the window
// changes, Ctrl+wheel zoom about the pointer, scroll requests, the texture budget seen from the
// window's side, and the status bar's texts and zoom controls.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/page_layout.hpp"
#include "app/page_view.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/status_bar.hpp"
#include "app/zoom.hpp"
#include "pdf/ui_language.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// What the item probe reported for one widget in one frame: the text it showed and its place on
// screen. Both are copies, so they stay valid after the frame that drew them.
struct SeenItem {
  std::string text;
  Rect rect;
};

// Drives whole frames through the harness and records the named items each one draws. Tests change
// the App or ImGui's input state directly, run a frame, then compare `seen` with the App. A change
// to the App shows in `seen` only after another frame.
class PageViewUi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback captures the fixture and files each item under its name, so if one frame
    // reports a name twice, the later report wins.
    watch_items([this](std::string_view name, std::string_view text, const Rect& rect) {
      seen[std::string(name)] = {std::string(text), rect};
    });
    ui.app().settings.hide_sidebar = true;  // its thumbnails would render too
  }
  void TearDown() override {
    // The watcher holds a pointer to this fixture and has to go before the fixture is destroyed.
    // The language outlives the test too, so a German test would otherwise change the texts the
    // next one sees.
    watch_items({});
    set_ui_language(Lang::En);
  }

  App& app() { return ui.app(); }
  void frame() {
    // Emptying the map first makes `contains` mean "drawn in the latest frame", and the checks
    // that an item is absent depend on it. Tests should therefore run frames through this method
    // and not through `ui.frame()`.
    seen.clear();
    ui.frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void open(std::vector<std::pair<float, float>> sizes, std::optional<std::string> name = "doc.pdf") {
    app().document = test::fake_document(std::move(sizes), std::move(name));
    frames(3);
  }
  // Finds the central panel among those the drawer recorded, or gives an empty rectangle if there
  // was none. The cast is there because the harness is reached from a const method.
  Rect central() const {
    for (const DrawnPanel& p : const_cast<test::UiHarness&>(ui).drawer().drawn_panels())
      if (p.kind == PanelKind::Central) return p.rect;
    return Rect::empty();
  }
  void click(const std::string& name) {
    // A failed ASSERT leaves only this helper, and the calling test runs on without the click.
    ASSERT_TRUE(seen.contains(name)) << name;
    // The centre is copied out before the first frame, since `frame()` clears `seen`. Move, press
    // and release then get a frame each, because ImGui compares the mouse state from one frame to
    // the next to find hovering and clicks.
    const Point at = seen[name].rect.center();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = im_vec(at);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  // Ctrl+click on the zoom percentage, type `text`, Enter.
  void type_percent(const char* text) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    click("status_zoom_percent");
    // Ctrl is released before typing because ImGui text fields ignore plain characters while it is
    // held.
    io.KeyCtrl = false;
    for (const char* c = text; *c; ++c) {
      // Each byte is passed as a whole character, so `text` has to be ASCII.
      io.AddInputCharacter(static_cast<unsigned int>(*c));
      frame();
    }
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    io.KeysDown[ImGuiKey_Enter] = false;
    frames(2);
  }
  // Where on page `page` (points from its top-left) the screen point lies.
  Point page_point(Point screen, std::uint64_t page) {
    // Undoes the view's drawing: add the scroll to get from the view to the laid-out content,
    // subtract the page's corner, divide by the zoom. With zoom 1.5, scroll 100 and a page
    // starting at 8, a pointer 58 below the view's top gives (58 + 100 - 8) / 1.5 = 100. Nothing
    // is clamped, so a point above the page comes out negative.
    const PageLayout layout = layout_pages(app(), app().view_rect.width());
    const Rect& r = layout.rects.at(page);
    const float cx = screen.x - app().view_rect.min.x + app().scroll.x;
    const float cy = screen.y - app().view_rect.min.y + app().scroll.y;
    return {(cx - r.min.x) / app().zoom, (cy - r.min.y) / app().zoom};
  }

  test::UiHarness ui;
  // The items of the latest frame by name. Reading a missing name with `[]` adds an empty entry,
  // so presence has to be checked with `contains` before such a read.
  std::map<std::string, SeenItem> seen;
};

TEST_F(PageViewUi, TheZoomFitsTheWidthBesideTheScrollBarAndFollowsAResize) {
  open({{595, 842}, {595, 842}, {595, 842}});
  const float width = app().view_rect.width();
  EXPECT_FLOAT_EQ(width, central().width() - ImGui::GetStyle().ScrollbarSize);
  EXPECT_FLOAT_EQ(app().zoom, (width - 46) / 595);
  // The pages fit: no horizontal scrolling.
  EXPECT_LE(layout_pages(app(), width).width, width);

  app().scroll_request = Point{0, 1000};
  frame();
  ASSERT_FLOAT_EQ(app().scroll.y, 1000);
  const PageLayout before = layout_pages(app(), width);
  const float into_page = (1000 - before.rects[0].min.y) / before.rects[0].height();

  ImGui::GetIO().DisplaySize = {1000, 880};
  frames(3);
  const float narrower = app().view_rect.width();
  EXPECT_NEAR(narrower, width - 320, 0.5);
  EXPECT_FLOAT_EQ(app().zoom, (narrower - 46) / 595);
  EXPECT_TRUE(app().fit_width);
  // The reading position stays where it was on its page.
  const Rect first = layout_pages(app(), narrower).rects[0];
  EXPECT_NEAR(app().scroll.y, first.min.y + into_page * first.height(), 1);
}

TEST_F(PageViewUi, AResizeInFitToWidthKeepsThePageAtTheTopAndThePlaceOnIt) {
  // Far into a long document the gaps between pages, which keep their size at every zoom, add
  // up to many pages' height: the place is kept on its page, not in proportion to the offset.
  open(std::vector<std::pair<float, float>>(1221, {595, 842}));
  ASSERT_TRUE(app().fit_width);
  struct Place {
    const char* what;
    float into_page;  // of the page's height; below 0: in the gap above it
  };
  for (const Place place : {Place{"the top of page 500, its gap above it", -8.0f}, Place{"a third into page 500", 0.33f}}) {
    SCOPED_TRACE(place.what);
    ImGui::GetIO().DisplaySize = {1320, 880};
    frames(3);
    const PageLayout laid = layout_pages(app(), app().view_rect.width());
    const Rect page = laid.rects[499];
    app().scroll_request = Point{0, place.into_page < 0 ? page.min.y + place.into_page : page.min.y + place.into_page * page.height()};
    frames(2);
    // Wider at once, narrower at once, then dragged wider a few pixels a frame: the view
    // rounds each offset to a whole pixel, which must not add up.
    std::vector<float> widths = {1600, 1000};
    for (float w = 1004; w <= 1320; w += 4) widths.push_back(w);
    for (const float width : widths) {
      SCOPED_TRACE(width);
      const float zoom = app().zoom;
      ImGui::GetIO().DisplaySize = {width, 880};
      frame();
      ASSERT_NE(app().zoom, zoom);
      const Rect now = layout_pages(app(), app().view_rect.width()).rects[499];
      const float expected = place.into_page < 0 ? now.min.y + place.into_page : now.min.y + place.into_page * now.height();
      ASSERT_NEAR(app().scroll.y, expected, 1.5);
      ASSERT_EQ(app().current_page, 499u);
    }
  }
}

TEST_F(PageViewUi, CtrlWheelZoomsAboutThePointerAndOnlyOverTheView) {
  open({{595, 842}, {595, 842}, {595, 842}});
  app().fit_width = false;
  set_zoom(app(), 1.0f, app().view_rect.center(), app().view_rect.center());
  app().scroll_request = Point{0, 600};
  frames(2);
  ImGuiIO& io = ImGui::GetIO();
  // Over the middle of page 1: a page narrower than the view stays centred as it grows, so
  // only its middle can stay under the pointer sideways.
  const Rect page1 = layout_pages(app(), app().view_rect.width()).rects[1];
  // The reverse of `page_point`: content position minus scroll plus the view's corner. Down the
  // page, 400 below the view's top at scroll 600 is content position 1000, which falls on the
  // second page.
  const Point pointer{app().view_rect.min.x + page1.center().x - app().scroll.x, app().view_rect.min.y + 400};
  const Point before = page_point(pointer, 1);
  ASSERT_GT(before.y, 0);  // on page 1

  io.MousePos = im_vec(pointer);
  // A frame with the pointer in place comes before the wheel turns, so the view already counts as
  // hovered.
  frame();
  io.KeyCtrl = true;
  // One notch multiplies the zoom by 1.2. ImGui clears the wheel at the end of the frame, so the
  // following frame does not zoom again.
  io.MouseWheel = 1;
  frame();
  io.KeyCtrl = false;
  frame();
  EXPECT_FLOAT_EQ(app().zoom, 1.2f);
  EXPECT_FALSE(app().fit_width);
  const Point after = page_point(pointer, 1);
  EXPECT_NEAR(after.x, before.x, 1.0);
  EXPECT_NEAR(after.y, before.y, 1.0);

  // Over the status bar, outside the view, the wheel zooms nothing.
  io.MousePos = {app().view_rect.center().x, app().view_rect.max.y + 10};
  frame();
  io.KeyCtrl = true;
  io.MouseWheel = 1;
  frame();
  io.KeyCtrl = false;
  EXPECT_FLOAT_EQ(app().zoom, 1.2f);

  // Without Ctrl the wheel scrolls and leaves the zoom.
  io.MousePos = im_vec(pointer);
  frame();
  const float scrolled = app().scroll.y;
  // A negative turn moves towards the end of the document, so the scroll grows.
  io.MouseWheel = -1;
  frame();
  frame();
  EXPECT_GT(app().scroll.y, scrolled);
  EXPECT_FLOAT_EQ(app().zoom, 1.2f);
}

TEST_F(PageViewUi, AScrollRequestLandsInTheNextDrawingAndTheScrollReportsWhatWasReached) {
  open({{595, 842}, {595, 842}, {595, 842}, {595, 842}});
  scroll_to_page(app(), 2, 0);
  // The page field changes at once, before any frame, and counts from one where the page index
  // counts from zero. The scroll itself waits for the next drawing.
  EXPECT_EQ(app().page_field, "3");
  frame();
  const PageLayout layout = layout_pages(app(), app().view_rect.width());
  EXPECT_NEAR(app().scroll.y, layout.rects[2].min.y - 8, 1);  // whole pixels
  EXPECT_FALSE(app().scroll_request);
  EXPECT_EQ(app().current_page, 2u);

  // Past the end the view stops at the last page's bottom margin.
  app().scroll_request = Point{0, 1e6f};
  frame();
  // `scroll` holds the position reached and not the one requested: content 3500 high in a view of
  // 800 stops at 2700.
  EXPECT_NEAR(app().scroll.y, layout.height - app().view_rect.height(), 1);
  EXPECT_EQ(app().current_page, 3u);
}

TEST_F(PageViewUi, APageKeyShowsTheNextPageInTheVeryNextFrameAndOnlyTheFrameOfTheKeyIsSuperseded) {
  open({{595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}});
  ui.shell.superseded_frames = 0;
  ui.input.keys.push_back(test::key(Key::PageDown));
  frame();  // the keys come after the page view was drawn
  EXPECT_EQ(ui.shell.superseded_frames, 1) << "its picture still shows page 1";
  EXPECT_EQ(app().scroll.y, 0);
  frame();
  const PageLayout layout = layout_pages(app(), app().view_rect.width());
  EXPECT_NEAR(app().scroll.y, layout.rects[1].min.y - 8, 1) << "page 2 at the top at once";
  EXPECT_EQ(app().current_page, 1u);
  EXPECT_EQ(ui.shell.superseded_frames, 1);
  // A jump asked for before the page view is drawn (a thumbnail's click) lands in the same frame.
  app().organiser_open = true;
  scroll_to_page(app(), 3, 0);
  frame();
  EXPECT_EQ(ui.shell.superseded_frames, 1) << "the organiser keeps the jump for the page view";
  app().organiser_open = false;
  frame();
  EXPECT_NEAR(app().scroll.y, layout.rects[3].min.y - 8, 1);
  EXPECT_EQ(ui.shell.superseded_frames, 1);
}

TEST_F(PageViewUi, ARefitInTheFrameOfAScrollRequestKeepsThePlaceItAskedFor) {
  open({{595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}});
  scroll_to_page(app(), 1, 300);
  frame();
  ASSERT_GT(app().scroll.y, 0);
  const float before = app().zoom;
  // A page turned in fit-to-width mode widens the widest page and asks for a refit; a page is
  // opened (from the organiser) before the view is drawn again.
  app().document->pages[0] = PageInfo{842, 595};
  app().refit_pending = true;
  // The request is made while the old zoom still applies, and the refit happens in the frame that
  // serves it. With the widest page going from 595 to 842 points the zoom falls to about 0.71 of
  // its value, so an offset taken over unchanged would land well past page 4.
  scroll_to_page(app(), 3, 0);
  frame();
  EXPECT_LT(app().zoom, before);
  const PageLayout layout = layout_pages(app(), app().view_rect.width());
  EXPECT_NEAR(app().scroll.y, layout.rects[3].min.y - 8, 1) << "page 4 at the top with its gap above it";
  EXPECT_EQ(app().current_page, 3u);
  EXPECT_EQ(app().page_field, "4");

  // A point inside a page stays that page's point.
  app().document->pages[0] = PageInfo{595, 842};
  app().refit_pending = true;
  // This layout has the page turned back but still uses the smaller zoom, so the request below is
  // in the old scale. The refit raises the zoom by 842 / 595, about 1.4, and the 100 points into
  // the page must grow with it: 100 pixels at zoom 1 become about 141.
  const PageLayout turned_back = layout_pages(app(), app().view_rect.width());
  app().scroll_request = Point{0, turned_back.rects[2].min.y + 100 * app().zoom};
  frame();
  const PageLayout refitted = layout_pages(app(), app().view_rect.width());
  EXPECT_NEAR(app().scroll.y, refitted.rects[2].min.y + 100 * app().zoom, 1);
}

TEST_F(PageViewUi, APageDrawnPixelForPixelIsSaidToBeSoAndOnlyThen) {
  // Drawn pixel for pixel, a page's texture may be sampled the cheaper way; scaled, or off the
  // pixel grid, it must not be.
  open({{595, 842}, {595, 842}, {595, 842}});
  const PageLayout layout = layout_pages(app(), app().view_rect.width());
  const Rect page = layout.rects[0];
  const auto width = static_cast<std::uint32_t>(std::lround(page.width()));
  const auto height = static_cast<std::uint32_t>(std::lround(page.height()));
  ASSERT_NEAR(page.width(), static_cast<float>(width), 0.01f) << "fit to width gives whole pixels";
  struct Case {
    const char* what;
    std::uint32_t width, height;
    float scroll;
    bool exact;
  };
  const Case cases[] = {
      {"its own size (its height rounded)", width, height, 0, true},
      {"a pixel narrower", width - 1, height, 0, false},
      {"two pixels higher", width, height + 2, 0, false},
      {"scrolled by whole pixels", width, height, 3, true},
  };
  for (const Case& c : cases) {
    const TextureId texture = ui.textures.create("page0", RgbaImage{c.width, c.height, std::vector<std::uint8_t>(4)});
    app().page_textures[0] = PageTexture{texture, c.width, {}, 0, c.height};
    app().scroll_request = Point{0, c.scroll};
    frame();
    ASSERT_TRUE(ui.textures.pixel_for_pixel.contains(texture)) << c.what;
    EXPECT_EQ(ui.textures.pixel_for_pixel[texture], c.exact) << c.what;
    app().page_textures.erase(0);
  }
  // A page's own texture drawn scaled after a zoom step is scaled again.
  const TextureId texture = ui.textures.create("page0", RgbaImage{width, height, std::vector<std::uint8_t>(4)});
  app().page_textures[0] = PageTexture{texture, width, {}, 0, height};
  app().scroll_request = Point{0, 0};
  frame();
  ASSERT_TRUE(ui.textures.pixel_for_pixel[texture]);
  zoom_about_centre(app(), app().zoom * 1.25f);
  frame();
  EXPECT_FALSE(ui.textures.pixel_for_pixel[texture]);
}

TEST_F(PageViewUi, PagesThatFailToRenderAskForFramesOnlyUntilEachWasTriedOnce) {
  // A document without an engine behind it: every render fails.
  open({{595, 842}, {595, 842}, {595, 842}, {595, 842}, {595, 842}});
  EXPECT_TRUE(app().page_textures.empty());
  EXPECT_FALSE(app().failed_page_renders.empty());
  EXPECT_TRUE(app().failed_page_renders.contains(0));
  const std::size_t tried = app().failed_page_renders.size();
  ui.clock.current += ZOOM_SETTLE_TIME;  // the pages ahead are tried once the opening's zoom settles
  frames(2);
  EXPECT_GT(app().failed_page_renders.size(), tried);
  ui.shell.repaints.clear();
  frames(3);
  EXPECT_TRUE(ui.shell.repaints.empty());
}

TEST_F(PageViewUi, TheStatusBarNamesTheDocumentItsStateAndTheToolsHint) {
  // With no document open the bar shows the status text but no name, hint or zoom controls.
  app().status = "Saved.";
  frame();
  EXPECT_EQ(seen["status_text"].text, "Saved.");
  EXPECT_FALSE(seen.contains("status_name"));
  EXPECT_FALSE(seen.contains("status_hint"));
  EXPECT_FALSE(seen.contains("status_zoom_in"));

  open({{595, 842}}, std::nullopt);
  EXPECT_EQ(seen["status_name"].text, "Untitled");
  EXPECT_FALSE(seen.contains("status_modified"));
  EXPECT_EQ(seen["status_hint"].text, tool_hint(Tool::Select, false));
  EXPECT_TRUE(seen.contains("status_zoom_in"));
  // Left to right: name, hint; then the status text, the zoom controls and Width last.
  EXPECT_LT(seen["status_name"].rect.max.x, seen["status_hint"].rect.min.x);
  EXPECT_LT(seen["status_text"].rect.max.x, seen["status_zoom_out"].rect.min.x);
  EXPECT_LT(seen["status_zoom_out"].rect.max.x, seen["status_zoom_percent"].rect.min.x);
  EXPECT_LT(seen["status_zoom_percent"].rect.max.x, seen["status_zoom_in"].rect.min.x);
  EXPECT_LT(seen["status_zoom_in"].rect.max.x, seen["status_fit_width"].rect.min.x);

  app().modified = true;
  app().tool = Tool::Pen;
  set_ui_language(Lang::De);
  frame();
  EXPECT_EQ(seen["status_name"].text, "Unbenannt");
  EXPECT_EQ(seen["status_modified"].text, "geändert");
  EXPECT_EQ(seen["status_hint"].text, "Mit gedrückter Maustaste zeichnen.");

  set_ui_language(Lang::En);
  // The organiser replaces the tool's hint with its own, selected by the second argument of
  // `tool_hint`, and takes the zoom controls away.
  app().organiser_open = true;
  frame();
  EXPECT_EQ(seen["status_hint"].text, tool_hint(Tool::Pen, true));
  EXPECT_FALSE(seen.contains("status_zoom_in"));
  EXPECT_FALSE(seen.contains("status_fit_width"));
}

TEST_F(PageViewUi, TheHintIsCutWithAnEllipsisWhereTheStatusMessageBegins) {
  for (const Lang lang : {Lang::En, Lang::De}) {
    for (const float width : {760.0f, 1320.0f, 1900.0f}) {
      SCOPED_TRACE(::testing::Message() << (lang == Lang::En ? "English " : "German ") << width);
      set_ui_language(lang);
      // The width is set before `open`, so the document's first frames are already laid out at it.
      ImGui::GetIO().DisplaySize.x = width;
      open({{595, 842}}, "Report.pdf");
      app().modified = true;
      app().status = lang == Lang::En ? "3 pages copied to “Report – extract.pdf”"
                                      : "3 Seiten kopiert nach „Report – Auszug.pdf“";
      // The modified mark and the message both take room from the hint, so the bar is drawn again
      // before it is measured.
      frames(2);
      const std::string full = tool_hint(Tool::Select, false);
      ASSERT_TRUE(seen.contains("status_hint"));
      const SeenItem hint = seen["status_hint"];
      EXPECT_LE(hint.rect.max.x, seen["status_text"].rect.min.x - 10) << "the message keeps its distance";
      EXPECT_LT(seen["status_modified"].rect.max.x, hint.rect.min.x);
      // Only the extremes are fixed: the widest window must show the whole hint and the narrowest
      // must cut it. At 1320 either is accepted, depending on the language's text lengths.
      if (width == 1900.0f) {
        EXPECT_EQ(hint.text, full) << "room for all of it";
      }
      if (width == 760.0f) {
        EXPECT_NE(hint.text, full);
      }
      if (hint.text != full) {
        ASSERT_TRUE(hint.text.ends_with("…")) << hint.text;
        // The ellipsis is one character but three bytes in UTF-8, so its byte length is what gets
        // removed. "Draw wi…" is 10 bytes and leaves the 7 of "Draw wi", which must be the start
        // of the full hint.
        EXPECT_TRUE(full.starts_with(hint.text.substr(0, hint.text.size() - std::string("…").size()))) << hint.text;
      }
    }
  }
}

TEST_F(PageViewUi, TheBusyIndicatorTurnsWhileAConversionRuns) {
  frame();
  EXPECT_FALSE(seen.contains("status_busy"));
  app().running_conversions = 1;
  ui.shell.repaints.clear();
  frame();
  EXPECT_TRUE(seen.contains("status_busy"));
  // The indicator has to request its own repaints, since it must keep turning without any input.
  // The list was cleared just before, so the request comes from this frame.
  EXPECT_FALSE(ui.shell.repaints.empty());
  app().running_conversions = 0;
  frame();
  EXPECT_FALSE(seen.contains("status_busy"));
}

TEST_F(PageViewUi, TheZoomButtonsStepAndStayWithinTheirLimits) {
  open({{595, 842}, {595, 842}});
  app().fit_width = false;
  app().zoom = 5.5f;
  frame();
  EXPECT_EQ(seen["status_zoom_percent"].text, "550");
  click("status_zoom_in");
  // A step multiplies or divides by 1.2 and is then held between 0.1 and 6: 5.5 would become 6.6
  // and stops at 6, and 0.1 would become 0.083 and stays at 0.1.
  EXPECT_FLOAT_EQ(app().zoom, 6.0f);
  click("status_zoom_in");
  EXPECT_FLOAT_EQ(app().zoom, 6.0f);
  EXPECT_EQ(seen["status_zoom_percent"].text, "600");

  app().zoom = 0.1f;
  frame();
  click("status_zoom_out");
  EXPECT_FLOAT_EQ(app().zoom, 0.1f);
  app().zoom = 1.0f;
  frame();
  click("status_zoom_out");
  EXPECT_FLOAT_EQ(app().zoom, 1.0f / 1.2f);

  // Width switches fit-to-width on and fits at once.
  click("status_fit_width");
  EXPECT_TRUE(app().fit_width);
  EXPECT_FLOAT_EQ(app().zoom, fit_width_zoom(app(), app().view_rect.width()));
}

TEST_F(PageViewUi, TypedPercentagesAreKeptWithinTenAndSixHundred) {
  open({{595, 842}});
  // Out-of-range entries are moved to the nearest limit and not rejected: 5 gives 10 %, 900 gives
  // 600 %. Typing a percentage also turns fit-to-width off, so the typed zoom is not replaced by a
  // fitted one.
  type_percent("5");
  EXPECT_FLOAT_EQ(app().zoom, 0.1f);
  EXPECT_FALSE(app().fit_width);
  type_percent("900");
  EXPECT_FLOAT_EQ(app().zoom, 6.0f);
  type_percent("150");
  EXPECT_FLOAT_EQ(app().zoom, 1.5f);
}

}  // namespace
}  // namespace qv
