#pragma once
// The pages of the active tab inside the page view's scroll area: the region that takes the
// pointer, the page textures brought up to date, and each page's base layer (shadow, then the
// rendered page or a white placeholder). Whatever is painted over a page and the pointer
// handling follow through the steps in "app/ui/page_view_steps.hpp".

#include <cstdint>
#include <vector>

#include <imgui.h>

#include "app/page_layout.hpp"
#include "app/page_view.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;
class ShellPort;
struct FrameInput;

// How the pointer acted on the page region in this frame.
struct PageRegionResponse {
  ImGuiID id = 0;
  bool hovered = false;       // the pointer is over the region and nothing covers it
  bool active = false;        // a button went down on the region and is still held
  bool pressed = false;       // a button went down on the region in this frame
  bool released = false;      // the held button came up in this frame
  bool clicked = false;       // the primary button was clicked on the region
  bool secondary_clicked = false;
  bool double_clicked = false;  // the primary button, twice
};

// One frame of the page view, as its later steps see it.
struct PageViewFrame {
  const PageLayout* layout = nullptr;
  Point origin;                   // the screen position of content point (0, 0)
  Rect visible;                   // the visible part, in content coordinates
  Rect clip;                      // the visible part on screen
  float scale = 1;                // physical pixels per logical pixel
  std::vector<Rect> page_rects;   // each page on screen, in page order
  PageRegionResponse region;
  FrameInput* input = nullptr;    // the frame's input, when the caller has it (keys an editor takes)
};

// Draws the pages, to be called inside the page view's scroll area whose content is `layout`
// and whose visible part (content coordinates) is `visible`. Asks for the renders of missing
// pages (run at the end of the frame) and for a frame after the zoom settles.
void show_page_view(App& app, ShellPort& shell, const PageLayout& layout, const Rect& visible, float scale,
                    FrameInput* input = nullptr);

}  // namespace qv
