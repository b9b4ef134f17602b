#pragma once
// Tests find the interface's named items where they were drawn in the last frame, read their
// texts and click them by name.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/item_probe.hpp"
#include "ui_harness.hpp"

namespace qv::test {

class ItemWatch {
 public:
  ItemWatch() {
    watch_items([this](std::string_view name, std::string_view text, const Rect& rect) {
      auto& list = items_[std::string(name)];
      const int frame = ImGui::GetFrameCount();
      if (!list.empty() && list.front().frame != frame) list.clear();
      list.push_back({frame, std::string(text), rect});
    });
  }
  ~ItemWatch() { watch_items({}); }
  ItemWatch(const ItemWatch&) = delete;
  ItemWatch& operator=(const ItemWatch&) = delete;

  // How often the item was drawn in the last frame.
  std::size_t count(const std::string& name) const { return last(name).size(); }
  bool seen(const std::string& name) const { return count(name) > 0; }

  Rect rect(const std::string& name, std::size_t index = 0) const {
    const auto list = last(name);
    if (index >= list.size()) {
      ADD_FAILURE() << "not drawn in the last frame: " << name << " #" << index;
      return Rect{};
    }
    return list[index].rect;
  }
  std::string text(const std::string& name, std::size_t index = 0) const {
    const auto list = last(name);
    return index < list.size() ? list[index].text : std::string("<not drawn>");
  }
  std::vector<std::string> texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const Seen& s : last(name)) out.push_back(s.text);
    return out;
  }

 private:
  struct Seen {
    int frame;
    std::string text;
    Rect rect;
  };
  std::vector<Seen> last(const std::string& name) const {
    auto found = items_.find(name);
    if (found == items_.end() || found->second.empty() || found->second.front().frame != ImGui::GetFrameCount()) return {};
    return found->second;
  }
  std::map<std::string, std::vector<Seen>> items_;
};

// A headless interface whose items can be clicked by name.
struct WatchedUi {
  explicit WatchedUi(ImVec2 display = {1320, 880}) : ui(HidingFontSource{}, display) {}

  App& app() { return ui.app(); }
  void frames(int n) { ui.frames(n); }
  void frame() { ui.frame(); }
  // Clicks the middle of the named item of the last frame.
  void click(const std::string& name, std::size_t index = 0) {
    const Rect r = watch.rect(name, index);
    ui.click(r.center());
  }
  void hover(const std::string& name, std::size_t index = 0) { ui.move_to(watch.rect(name, index).center()); }
  void press(Key key) {
    ui.input.keys.push_back(test::key(key));
    ui.frame();
  }
  // A key as the toolkit's widgets see it (text editing keys), down for one frame.
  void widget_key(ImGuiKey key) {
    ImGui::GetIO().KeysDown[key] = true;
    ui.frame();
    ImGui::GetIO().KeysDown[key] = false;
    ui.frame();
  }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    ui.frame();
  }
  void resize(float width) { ImGui::GetIO().DisplaySize.x = width; }

  UiHarness ui;
  ItemWatch watch;
};

}  // namespace qv::test
