#pragma once
// Headless frames of the page view for the tool tests: pointer and key input by screen point,
// view-space points of a page on screen, and the named items drawn in the last frame.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/page_layout.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/panels.hpp"
#include "ui_harness.hpp"

namespace qv::test {

class PageToolsFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    watch_items([this](std::string_view name, std::string_view, const Rect& rect) {
      items.push_back(std::string(name));
      rects[std::string(name)] = rect;
    });
    app().settings.hide_sidebar = true;
  }
  void TearDown() override { watch_items({}); }

  App& app() { return ui.app(); }
  ImGuiIO& io() { return ImGui::GetIO(); }
  void frame() {
    items.clear();
    rects.clear();
    ui.frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Lets the double-click time pass.
  void pause() { frames(20); }

  // The screen position of view-space point p of a page.
  Point screen(std::uint64_t page, Point p) {
    const PageLayout layout = layout_pages(app(), app().view_rect.width());
    const Rect& r = layout.rects.at(page);
    return {app().view_rect.min.x - app().scroll.x + r.min.x + app().zoom * p.x,
            app().view_rect.min.y - app().scroll.y + r.min.y + app().zoom * p.y};
  }
  void move(Point at) {
    io().MousePos = im_vec(at);
    frame();
  }
  void click(Point at, int button = ImGuiMouseButton_Left) {
    move(at);
    io().MouseDown[button] = true;
    frame();
    io().MouseDown[button] = false;
    frame();
  }
  // A key pressed for one frame, as the GUI and the shortcuts both see it.
  void press(ImGuiKey_ gui_key, Key key) {
    io().KeysDown[gui_key] = true;
    ui.input.keys.push_back(test::key(key));
    frame();
    io().KeysDown[gui_key] = false;
    frame();
  }
  // Clicks the named item of the last frame.
  void choose(const std::string& item) {
    ASSERT_TRUE(rects.contains(item)) << item;
    click(rects[item].center());
  }

  UiHarness ui;
  std::vector<std::string> items;  // named items of the last frame, in drawing order
  std::map<std::string, Rect> rects;
};

}  // namespace qv::test
