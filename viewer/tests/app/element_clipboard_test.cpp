/*
 * Copies marks to a fake clipboard and pastes them back, to tell when a paste returns the copied
 * mark and when it makes a new one from the clipboard's content. The app remembers the mark it
 * copied and compares the incoming content with it: text apart from its line ends, pictures by
 * pixel size, other marks by a marker text. A paste goes to the given target or, without one, to
 * the current page. A last test covers the starting values of an App and the release of its
 * textures.
 */
#include <gtest/gtest.h>

#include "app/element_clipboard.hpp"
#include "app_fakes.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::fake_document;

struct Clipboard : ::testing::Test {
  Clipboard() {
    // The tests give their own marks small ids such as 1, so the shared counter is lifted clear of
    // them; otherwise a pasted mark could get the id of its original. It is never lowered here,
    // which keeps ids from earlier tests unused.
    if (NEXT_ELEMENT_ID < 1'000'000) NEXT_ELEMENT_ID = 1'000'000;
    set_ui_language(Lang::En);
    app.document = fake_document({{600, 900}, {300, 300}});
  }
  AppHarness h;
  // Bound to a member of h, so h has to be declared first.
  App& app = h.app;
};

TEST_F(Clipboard, ATextBoxGoesOutAsTextAndComesBackAsItselfEvenAcrossLineEnds) {
  app.elements = {Element{1, 0, Element::Text{"one\r\ntwo", {10, 10}, 12, {}, false}}};
  copy_element(app, h.shell, 1);
  EXPECT_EQ(h.shell.clipboard_text, "one\r\ntwo");
  EXPECT_EQ(app.status, "Element copied");

  // Centred on the target on another page (FakeLayouter: 8 glyphs × 6 wide, 14.4 high).
  paste_clipboard_text(app, "one\ntwo", PagePoint{1, {100, 100}});
  ASSERT_EQ(app.elements.size(), 2u);
  const Element& pasted = app.elements.back();
  EXPECT_NE(pasted.id, 1u);
  EXPECT_EQ(pasted.page, 1u);
  // The 8 glyphs include the CR, so the copied mark's own text was measured and not the 7
  // characters passed in. The size is 48 × 14.4, hence 24 and 7.2 back from the target to the
  // corner.
  EXPECT_EQ(std::get<Element::Text>(pasted.kind).pos, (Point{100 - 24, 100 - 7.2f}));
  EXPECT_EQ(app.selected_element, pasted.id);
  EXPECT_EQ(app.undo.size(), 1u);

  // Other text makes a new box at the current page's insert point, not typed into.
  paste_clipboard_text(app, "fresh", std::nullopt);
  const auto& fresh = std::get<Element::Text>(app.elements.back().kind);
  EXPECT_EQ(fresh.text, "fresh");
  // The insert point on this 600 × 900 page is (300, 300), not the centre (300, 450). New text
  // starts there with its corner, while a new picture is centred on it.
  EXPECT_EQ(fresh.pos, (Point{300, 300}));
  EXPECT_FALSE(app.editing_element);
}

TEST_F(Clipboard, AStaleMarkerPastesNothing) {
  // No mark was copied in this test, so the marker refers to nothing, and it must not turn into a
  // text box showing the marker either.
  paste_clipboard_text(app, std::string(ELEMENT_MARKER_TEXT), std::nullopt);
  EXPECT_TRUE(app.elements.empty());
  EXPECT_TRUE(app.undo.empty());
}

TEST_F(Clipboard, ImagesMatchByPixelSize) {
  RgbaImage picture{2, 1, {10, 20, 30, 255, 1, 2, 3, 255}};
  app.elements = {Element{1, 0, Element::Image{make_element_image(picture), {{0, 0}, {20, 10}}}}};
  copy_element(app, h.shell, 1);
  ASSERT_TRUE(h.shell.clipboard_image);
  EXPECT_EQ(h.shell.clipboard_image->pixels, picture.pixels);

  // All bytes are zero, unlike the copied picture, and still the mark comes back: only width and
  // height are compared.
  paste_clipboard_image(app, ClipboardImage{2, 1, Bytes(8, 0)}, std::nullopt);  // same size: the mark itself
  ASSERT_EQ(app.elements.size(), 2u);
  const auto& again = std::get<Element::Image>(app.elements.back().kind);
  EXPECT_EQ(again.image, std::get<Element::Image>(app.elements[0].kind).image);  // picture shared
  // Without a target the copy is moved by 14 points both ways, so it does not hide the original.
  EXPECT_EQ(again.rect.min, (Point{14, 14}));

  // Another size is a new picture, its premultiplied pixels turned back.
  paste_clipboard_image(app, ClipboardImage{1, 1, {64, 32, 0, 128}}, std::nullopt);
  const auto& fresh = std::get<Element::Image>(app.elements.back().kind);
  // Each colour is multiplied by 255 / 128 and rounded: 64 gives 127.5 and so 128, 32 gives 63.75
  // and so 64. Alpha stays as it is.
  EXPECT_EQ(fresh.image->image.pixels, (std::vector<std::uint8_t>{128, 64, 0, 128}));
  EXPECT_EQ(element_bounds(app.elements.back()).center(), (Point{300, 300}));

  // Too few bytes for the size: nothing.
  paste_clipboard_image(app, ClipboardImage{4, 4, Bytes(10, 0)}, std::nullopt);
  EXPECT_EQ(app.elements.size(), 3u);
}

TEST_F(Clipboard, OtherMarksCopyTheMarkerAndPasteWithoutATargetStepOn) {
  // The stroke lies on page 1 while page 0 is current, so the pasted copies show which page is
  // used.
  app.elements = {Element{1, 1, Element::Ink{{{5, 5}, {6, 6}}, {}, 2}}};
  app.current_page = 0;
  copy_element(app, h.shell, 1);
  EXPECT_EQ(h.shell.clipboard_text, ELEMENT_MARKER_TEXT);
  paste_clipboard_text(app, std::string(ELEMENT_MARKER_TEXT), std::nullopt);
  paste_clipboard_text(app, std::string(ELEMENT_MARKER_TEXT), std::nullopt);
  ASSERT_EQ(app.elements.size(), 3u);
  EXPECT_EQ(app.elements[1].page, 0u);  // the current page
  EXPECT_EQ(std::get<Element::Ink>(app.elements[1].kind).points[0], (Point{19, 19}));
  // The second paste steps on from the first: 5 + 14 + 14 = 33. Without that, repeated pastes
  // would lie exactly on top of each other.
  EXPECT_EQ(std::get<Element::Ink>(app.elements[2].kind).points[0], (Point{33, 33}));

  // Copying text elsewhere, then pasting: a new text box instead.
  paste_clipboard_text(app, "from elsewhere", std::nullopt);
  EXPECT_TRUE(app.elements.back().is_text());
}

TEST(AppRecord, FreshAndReleased) {
  // The services are declared outside the inner block because the App uses them until its end, and
  // the texture list is checked after that.
  test::FakeTextures textures;
  test::FakeDialogs dialogs;
  test::FakeClock clock;
  test::FakeLayouter layouter;
  test::FakeJobs jobs;
  {
    App app(AppServices{textures, dialogs, clock, layouter, jobs}, Settings{});
    EXPECT_FALSE(app.document);
    EXPECT_EQ(app.tabs.size(), 1u);
    EXPECT_FALSE(app.tabs[0]);
    EXPECT_EQ(app.active_tab, 0u);
    EXPECT_EQ(app.zoom, 1.0f);
    EXPECT_TRUE(app.fit_width);
    EXPECT_EQ(app.page_field, "1");
    EXPECT_EQ(app.tool, Tool::Select);
    EXPECT_TRUE(app.status.empty());
    EXPECT_FALSE(dialog_open(app) || app.about_open);
    EXPECT_TRUE(app.view_rect.is_empty());
    EXPECT_EQ(app.zoom_changed_at, clock.current);

    // One texture goes into each place that holds them, so a place that failed to release its own
    // would leave an entry in textures.live.
    app.page_textures[0] = PageTexture{textures.create("page0", {}), 1};
    app.thumb_textures[0] = textures.create("thumb0", {});
    app.grid_textures[0] = textures.create("grid0", {});
    app.image_textures[9] = textures.create("img9", {});
    app.logo = textures.create("logo", {});
  }
  EXPECT_TRUE(textures.live.empty());  // every texture went with the App
}

}  // namespace
}  // namespace qv
