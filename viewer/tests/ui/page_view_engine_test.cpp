// A real document in the page view: its pages are rendered two per frame into textures named
// after them, at the width they are shown, and drawn from those textures.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/page_layout.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

std::set<TextureId> drawn_textures() {
  std::set<TextureId> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
      out.insert(static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
  return out;
}

TEST(PageViewEngine, PagesAreRenderedAtTheEndOfTheFrameAtTheirShownWidthAndDrawnFromTheirTextures) {
  ASSERT_TRUE(test::ensure_pdfium());
  test::UiHarness ui;
  App& app = ui.app();
  app.settings.hide_sidebar = true;
  ui.frames(2);  // the window is up before the document arrives
  app.document = test::open_fixture(test::sized_pages_pdf({{300, 200}, {300, 250}, {300, 200}}));
  app.fit_width = false;
  app.zoom = 1.5f;

  ui.frame();
  EXPECT_EQ(app.page_textures.size(), 2u);
  ui.frame();
  ASSERT_EQ(app.page_textures.size(), 3u);
  ui.frame();  // the frame after a texture arrives draws it

  const PageLayout layout = layout_pages(app, app.view_rect.width());
  const std::set<TextureId> drawn = drawn_textures();
  for (std::uint64_t page = 0; page < 3; ++page) {
    const PageTexture& texture = app.page_textures.at(page);
    EXPECT_EQ(ui.textures.names.at(texture.texture), "page" + std::to_string(page));
    EXPECT_EQ(texture.pixel_width, static_cast<std::uint32_t>(std::lround(layout.rects[page].width())));
    EXPECT_TRUE(drawn.contains(texture.texture)) << page;
  }
  EXPECT_TRUE(app.failed_page_renders.empty());
}

}  // namespace
}  // namespace qv
