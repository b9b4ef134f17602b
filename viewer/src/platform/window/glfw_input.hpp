#pragma once
// GLFW's keys and modifiers as the App's key events, and the pointer for the GUI toolkit.

#include "app/frame.hpp"

struct GLFWwindow;

namespace qv {

Key key_from_glfw(int key);
Modifiers modifiers_from_glfw(int mods);

// What the key types on the current layout without modifiers, lower case; 0 when GLFW names
// no character for it.
char32_t layout_character(int key, int scancode);

// Gives the current GUI context the pointer's position while it is over the window. The
// toolkit's GLFW backend reads it only while the window has the keyboard focus or after the
// pointer entered it under that context; call between the backend's frame start and the
// toolkit's.
void read_pointer_over(GLFWwindow* window);

}  // namespace qv
