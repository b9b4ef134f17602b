/*
 * Makes the window's pointer cursors at construction, picks one per call and hands it to GLFW.
 * Drawn shapes are lists of segments and triangles, and their distance to a pixel's centre decides
 * its colour. show() first settles whether the pointer is hidden, then maps the request to a
 * cursor and skips the GLFW call when nothing changed. The cursors belong to this object, and the
 * window must outlive it.
 */
#include "platform/window/pointer_cursors.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {

namespace {

constexpr int SIDE = 24;
constexpr int HOT_SPOT = SIDE / 2;

struct P {
  float x, y;
};

float segment_distance(P p, P a, P b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  // t is the nearest point's place along the segment, clamped so that points past an end measure
  // to that end. The ends must differ, or this divides by zero.
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A cursor shape: stems (line segments) and filled arrow heads (triangles).
struct Shape {
  std::vector<std::pair<P, P>> stems;
  std::vector<std::array<P, 3>> heads;

  float distance(P p) const {
    float d = 1e9f;
    for (const auto& [a, b] : stems) d = std::min(d, segment_distance(p, a, b));
    for (const auto& t : heads) {
      const auto side = [&](P a, P b) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
      const float s0 = side(t[0], t[1]), s1 = side(t[1], t[2]), s2 = side(t[2], t[0]);
      // All three signs agree inside the triangle. Either order of the corners is accepted, since
      // mirroring a shape reverses it.
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return 0;
      d = std::min({d, segment_distance(p, t[0], t[1]), segment_distance(p, t[1], t[2]), segment_distance(p, t[2], t[0])});
    }
    return d;
  }
};

// Black strokes with a white rim, as the system's own cursors are drawn.
GLFWcursor* drawn_cursor(const Shape& shape) {
  std::vector<unsigned char> pixels(SIDE * SIDE * 4, 0);
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) {
      // Sampled at the pixel's centre. Along a level stem at y = 12, rows 11 and 12 lie 0.5 away
      // and turn black, rows 10 and 13 lie 1.5 away and turn white, and row 9 at 2.5 stays
      // transparent.
      const float d = shape.distance({x + 0.5f, y + 0.5f});
      unsigned char* px = &pixels[(y * SIDE + x) * 4];
      if (d <= 0.8f) {
        px[0] = px[1] = px[2] = 0;
        px[3] = 255;
      } else if (d <= 2.0f) {
        px[0] = px[1] = px[2] = px[3] = 255;
      }
    }
  }
  GLFWimage image{SIDE, SIDE, pixels.data()};
  // GLFW copies the pixels, so the buffer may go when this returns.
  return glfwCreateCursor(&image, HOT_SPOT, HOT_SPOT);
}

Shape move_shape() {
  const float c = HOT_SPOT, lo = 3, hi = SIDE - 3;
  // The stems run from 5 to 19 while the tips sit at 3 and 21, so the stroke ends within the heads
  // and doesn't blunt the tips.
  return {{{{lo + 2, c}, {hi - 2, c}}, {{c, lo + 2}, {c, hi - 2}}},
          {{{{lo, c}, {lo + 4, c - 4}, {lo + 4, c + 4}}},
           {{{hi, c}, {hi - 4, c - 4}, {hi - 4, c + 4}}},
           {{{c, lo}, {c - 4, lo + 4}, {c + 4, lo + 4}}},
           {{{c, hi}, {c - 4, hi - 4}, {c + 4, hi - 4}}}}};
}

// A double arrow from the top-left to the bottom-right corner, or mirrored.
Shape diagonal_shape(bool mirrored) {
  const float lo = 4, hi = SIDE - 4;
  // Mirroring sends x to 24 - x: the corner (4, 4) becomes (20, 4).
  const auto at = [&](float x, float y) { return mirrored ? P{SIDE - x, y} : P{x, y}; };
  return {{{at(lo + 3, lo + 3), at(hi - 3, hi - 3)}},
          {{{at(lo, lo), at(lo + 7, lo), at(lo, lo + 7)}}, {{at(hi, hi), at(hi - 7, hi), at(hi, hi - 7)}}}};
}

}  // namespace

PointerCursors::PointerCursors(GLFWwindow* window) : window_(window) {
  arrow_ = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  text_ = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  crosshair_ = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  hand_ = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  resize_ew_ = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  resize_ns_ = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  move_ = drawn_cursor(move_shape());
  resize_nwse_ = drawn_cursor(diagonal_shape(false));
  resize_nesw_ = drawn_cursor(diagonal_shape(true));
}

PointerCursors::~PointerCursors() {
  glfwSetCursor(window_, nullptr);
  for (GLFWcursor* cursor : {arrow_, text_, crosshair_, hand_, resize_ew_, resize_ns_, move_, resize_nwse_, resize_nesw_})
    if (cursor) glfwDestroyCursor(cursor);
}

GLFWcursor* PointerCursors::cursor_for(std::optional<PointerShape> shape, ImGuiMouseCursor gui) const {
  if (shape) {
    switch (*shape) {
      case PointerShape::Text: return text_;
      case PointerShape::Move: return move_;
      case PointerShape::ResizeDiagonal: return resize_nwse_;
      case PointerShape::Crosshair: return crosshair_;
      case PointerShape::Default: return arrow_;
    }
  }
  switch (gui) {
    case ImGuiMouseCursor_TextInput: return text_;
    case ImGuiMouseCursor_ResizeAll: return move_;
    case ImGuiMouseCursor_ResizeNS: return resize_ns_;
    case ImGuiMouseCursor_ResizeEW: return resize_ew_;
    case ImGuiMouseCursor_ResizeNESW: return resize_nesw_;
    case ImGuiMouseCursor_ResizeNWSE: return resize_nwse_;
    case ImGuiMouseCursor_Hand: return hand_;
    default: return arrow_;
  }
}

void PointerCursors::show(std::optional<PointerShape> shape, ImGuiMouseCursor gui, unsigned long modal_runs) {
  const bool hide = !shape && gui == ImGuiMouseCursor_None;
  if (hide != hidden_) {
    glfwSetInputMode(window_, GLFW_CURSOR, hide ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
    hidden_ = hide;
  }
  // shown_ stays as it was: GLFW remembers the window's cursor while it is hidden, so the mode
  // alone brings it back.
  if (hide) return;
  GLFWcursor* cursor = cursor_for(shape, gui);
  // A cursor that could not be made is null. The arrow stands in, and a null arrow means the
  // system's default.
  if (!cursor) cursor = arrow_;
  if (cursor == shown_ && modal_runs == modal_runs_) return;
  glfwSetCursor(window_, cursor);
  shown_ = cursor;
  modal_runs_ = modal_runs;
}

}  // namespace qv
