#pragma once
// What the page-tile tests share: documents whose pages are told apart by their widths, a
// record of the named items the last frames drew, and pointer gestures over them.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "item_watch.hpp"

namespace qv::test {

// A document of pages `widths[i]` × 800 points wide.
inline Document pages_of_widths(const std::vector<float>& widths, std::string name = "doc.pdf") {
  std::vector<std::pair<double, double>> sizes;
  for (float w : widths) sizes.emplace_back(w, 800);
  Document document = open_fixture(sized_pages_pdf(sizes, false));
  document.name = std::move(name);
  return document;
}

inline std::vector<float> widths_of(const Document& document) {
  std::vector<float> widths;
  for (const PageInfo& page : document.pages) widths.push_back(page.width);
  return widths;
}

// Records every noted item; drives the pointer over them, one frame per step.
class ItemRecorder {
 public:
  explicit ItemRecorder(std::function<void()> frame) : frame_(std::move(frame)) {}

  struct Seen {
    std::string text;
    Rect rect;
  };
  // The item as the last frame drew it (its last drawing when there were several); none when
  // that frame did not draw it.
  std::optional<Seen> item(const std::string& name) const {
    const std::size_t drawn = watch_.count(name);
    if (drawn == 0) return std::nullopt;
    return Seen{watch_.text(name, drawn - 1), watch_.rect(name, drawn - 1)};
  }
  Rect rect(const std::string& name) const {
    const std::optional<Seen> seen = item(name);
    EXPECT_TRUE(seen) << name << " is not drawn";
    return seen ? seen->rect : Rect{};
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) frame_();
  }
  void move(Point p) {
    ImGui::GetIO().MousePos = {p.x, p.y};
    frame_();
  }
  void press(int button = ImGuiMouseButton_Left) {
    ImGui::GetIO().MouseDown[button] = true;
    frame_();
  }
  void release(int button = ImGuiMouseButton_Left) {
    ImGui::GetIO().MouseDown[button] = false;
    frame_();
  }
  void click(Point p, int button = ImGuiMouseButton_Left) {
    move(p);
    press(button);
    release(button);
  }
  // Clicks the item by name, then lets a frame pass.
  void click(const std::string& name, int button = ImGuiMouseButton_Left) {
    const Rect r = rect(name);
    click(r.center(), button);
    frame_();
  }
  // Hovers a submenu entry until its submenu shows.
  void hover(const std::string& name) {
    move(rect(name).center());
    frames(2);
  }
  // Presses at `from`, moves to `to` in a few steps with the button held, then holds still.
  void drag_to(Point from, Point to) {
    move(from);
    press();
    for (int step = 1; step <= 4; ++step)
      move({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
  }

 private:
  std::function<void()> frame_;
  ItemWatch watch_;
};

}  // namespace qv::test
