#pragma once
// Which of the frames the window runs it also draws. The window runs a frame for every event
// and a few more after it (the GUI settles over frames), but drawing one is what costs: the GL
// driver fills the whole window (in software, with no graphics card) and the X server takes the
// picture. Two kinds of frame are laid out but not drawn:
//  - a superseded frame, whose picture is out of date as it is made: a change it made shows only
//    in the next frame (a scroll the page view applies at its next drawing), which follows at
//    once. At most MAX_SUPERSEDED_IN_A_ROW of them go undrawn in a row, so a frame that
//    supersedes itself every time is still drawn;
//  - a frame whose picture is the one on screen: the same draw lists over the same textures
//    with the same contents.
// A frame whose picture must be drawn whatever it holds (the window's picture was lost, or a
// screenshot is due) is drawn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct ImDrawData;

namespace qv {

// Everything a frame draws, as bytes: two frames with equal pictures put equal pixels on screen.
// `content_version` tells the version of a texture's contents, changed whenever they are; a
// picture of draw commands the bytes cannot describe (callbacks of the GUI's users) is none.
using FramePicture = std::vector<std::byte>;
std::optional<FramePicture> frame_picture(const ImDrawData& draw_data,
                                          const std::function<std::uint64_t(std::uintptr_t texture)>& content_version);

class FramePacing {
 public:
  static constexpr int MAX_SUPERSEDED_IN_A_ROW = 2;

  struct Frame {
    bool superseded = false;
    std::optional<FramePicture> picture;  // none: not known, so it is drawn
    bool must_draw = false;
  };

  // Whether the frame just laid out is drawn and shown.
  bool draw(Frame frame);

 private:
  int superseded_in_a_row_ = 0;
  std::optional<FramePicture> shown_;  // the picture on screen, when known
};

}  // namespace qv
