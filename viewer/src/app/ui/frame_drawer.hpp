#pragma once
// The interface's drawing of one frame: the panels of the wide or narrow layout around the
// central panel, then the modal dialogs.

#include <vector>

#include "app/frame.hpp"
#include "pdf/geometry.hpp"

namespace qv {

enum class PanelKind { CompactHeader, ToolPalette, Toolbar, TabStrip, SearchBar, StatusBar, Sidebar, Central };

struct DrawnPanel {
  PanelKind kind;
  Rect rect;
};

inline constexpr float SIDEBAR_DEFAULT_WIDTH = 172.0f;
inline constexpr float SIDEBAR_MIN_WIDTH = 120.0f;
inline constexpr float SIDEBAR_MAX_WIDTH = 340.0f;

class ImGuiFrameDrawer final : public FrameDrawer {
 public:
  void draw_panels(App& app, FrameInput& input, ShellPort& shell) override;
  // Also reports whether a widget holds the keyboard focus once everything is drawn.
  void draw_dialogs(App& app, FrameInput& input, ShellPort& shell) override;

  // The panels of the last frame in the order they were made.
  const std::vector<DrawnPanel>& drawn_panels() const { return drawn_; }
  float sidebar_width() const { return sidebar_width_; }

 private:
  std::vector<DrawnPanel> drawn_;
  float sidebar_width_ = SIDEBAR_DEFAULT_WIDTH;  // the user drags it between the limits
};

}  // namespace qv
