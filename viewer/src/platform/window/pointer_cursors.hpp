#pragma once
// The window's pointer cursors. The shell shows them itself, in place of the GUI backend: the
// window system's standard cursors where GLFW has them (arrow, text, crosshair, hand, the
// straight resize arrows) and drawn ones for moving and for diagonal resizing, which this
// GLFW version lacks.

#include <imgui.h>

#include <optional>

#include "app/frame.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace qv {

class PointerCursors {
 public:
  explicit PointerCursors(GLFWwindow* window);
  ~PointerCursors();
  PointerCursors(const PointerCursors&) = delete;
  PointerCursors& operator=(const PointerCursors&) = delete;

  // Shows the page view's `shape` when it asked for one this frame, else the GUI's cursor. The
  // window is told only when the cursor changes (each call costs the display server a
  // message), or when `modal_runs` says a modal loop ran since, which shows cursors of its own.
  void show(std::optional<PointerShape> shape, ImGuiMouseCursor gui, unsigned long modal_runs);

 private:
  GLFWcursor* cursor_for(std::optional<PointerShape> shape, ImGuiMouseCursor gui) const;

  GLFWwindow* window_;
  GLFWcursor* arrow_ = nullptr;
  GLFWcursor* text_ = nullptr;
  GLFWcursor* crosshair_ = nullptr;
  GLFWcursor* hand_ = nullptr;
  GLFWcursor* resize_ew_ = nullptr;
  GLFWcursor* resize_ns_ = nullptr;
  GLFWcursor* move_ = nullptr;
  GLFWcursor* resize_nwse_ = nullptr;
  GLFWcursor* resize_nesw_ = nullptr;
  bool hidden_ = false;
  GLFWcursor* shown_ = nullptr;
  unsigned long modal_runs_ = 0;
};

}  // namespace qv
