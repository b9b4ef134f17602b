/*
 * Translates GLFW's key codes, modifier bits and key names into the App's types, and fills in a
 * missing pointer position. The conversions keep no state, while read_pointer_over writes to
 * whichever GUI context is current, so the caller must select that first.
 */
#include "platform/window/glfw_input.hpp"

#include <GLFW/glfw3.h>

#include <imgui_internal.h>

namespace qv {

Key key_from_glfw(int key) {
  // Relies on Key listing its letters consecutively, as GLFW does: C is 2 past A in both. The
  // digits below work the same way.
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<Key>(static_cast<int>(Key::A) + (key - GLFW_KEY_A));
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (key - GLFW_KEY_0));
  switch (key) {
    case GLFW_KEY_KP_ADD: return Key::Plus;
    case GLFW_KEY_MINUS:
    case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_EQUAL: return Key::Equals;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_LEFT: return Key::Left;
    case GLFW_KEY_RIGHT: return Key::Right;
    case GLFW_KEY_UP: return Key::Up;
    case GLFW_KEY_DOWN: return Key::Down;
    default: return Key::Unknown;
  }
}

Modifiers modifiers_from_glfw(int mods) {
  Modifiers m;
  m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
  m.shift = (mods & GLFW_MOD_SHIFT) != 0;
  m.alt = (mods & GLFW_MOD_ALT) != 0;
  m.super = (mods & GLFW_MOD_SUPER) != 0;
  return m;
}

char32_t layout_character(int key, int scancode) {
  const char* name = glfwGetKeyName(key, scancode);
  // GLFW returns null for keys that print nothing, such as the arrows.
  if (!name || !*name) return 0;
  unsigned int c = 0;
  const char* end = name;
  while (*end) ++end;
  if (ImTextCharFromUtf8(&c, name, end) <= 0) return 0;
  // Only ASCII letters are lowered: Q (81) becomes q (113), other characters stay as named.
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return static_cast<char32_t>(c);
}

void read_pointer_over(GLFWwindow* window) {
  ImGuiIO& io = ImGui::GetIO();
  // A valid position from the backend is kept.
  if (ImGui::IsMousePosValid(&io.MousePos) || !glfwGetWindowAttrib(window, GLFW_HOVERED)) return;
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace qv
