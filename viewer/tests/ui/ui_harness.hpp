#pragma once
// Headless GUI frames: an App built the way the window builds it (fonts, style, drawer), over
// the fakes of the App tests, drawn by Dear ImGui with no backend and no display.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>

#include "../app/app_fakes.hpp"
#include "app/ui/app_construction.hpp"
#include "app/ui/frame_drawer.hpp"

namespace qv::test {

// The installed fonts, with some families made to look missing.
class HidingFontSource final : public FontSource {
 public:
  explicit HidingFontSource(std::set<std::string> hidden = {}) : hidden_(std::move(hidden)) {}
  std::optional<FontFile> find(std::string_view family, bool bold) const override {
    const std::string key = std::string(family) + (bold ? ":bold" : "");
    if (hidden_.contains(std::string(family)) || hidden_.contains(key)) return std::nullopt;
    return system_.find(family, bold);
  }

 private:
  std::set<std::string> hidden_;
  FontconfigFontSource system_;
};

class UiHarness {
 public:
  explicit UiHarness(const FontSource& fonts = HidingFontSource{}, ImVec2 display = {1320, 880},
                     std::function<UiFonts()> prepared_fonts = {}) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    interface_ = std::make_unique<AppInterface>(AppConstruction{textures, dialogs, clock, jobs, fonts, nullptr, nullptr,
                                                                [] { return true; }, std::nullopt, std::move(prepared_fonts)});
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(1));
    drain_ui_messages();
  }
  ~UiHarness() {
    interface_.reset();
    ImGui::DestroyContext(context_);
  }
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  App& app() { return interface_->app(); }
  AppInterface& interface() { return *interface_; }
  ImGuiFrameDrawer& drawer() { return static_cast<ImGuiFrameDrawer&>(*app().drawer); }

  void frame() {
    ImGui::NewFrame();
    app().update(input, shell);
    ImGui::Render();
    input = FrameInput{};
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void move_to(Point p) {
    ImGui::GetIO().MousePos = {p.x, p.y};
    frame();
  }
  // A press and release of `button` at `p`, one frame each.
  void click(Point p, int button = ImGuiMouseButton_Left) {
    move_to(p);
    ImGui::GetIO().MouseDown[button] = true;
    frame();
    ImGui::GetIO().MouseDown[button] = false;
    frame();
  }

  FakeTextures textures;
  FakeDialogs dialogs;
  FakeClock clock;
  FakeJobs jobs;
  FakeShell shell;
  FrameInput input;

 private:
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<AppInterface> interface_;
};

// `count` tabs, the first active; the others parked with a document each.
inline void give_tabs(App& app, std::size_t count) {
  app.document = fake_document({{595, 842}}, "tab0.pdf");
  app.tabs.clear();
  app.tabs.resize(count);
  for (std::size_t i = 1; i < count; ++i) {
    TabState parked = TabState::new_tab();
    parked.document = fake_document({{595, 842}}, "tab" + std::to_string(i) + ".pdf");
    app.tabs[i] = std::move(parked);
  }
  app.active_tab = 0;
}

}  // namespace qv::test
