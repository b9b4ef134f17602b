#pragma once
// GLFW's keys and modifiers as the App's key events.

#include "app/frame.hpp"

namespace qv {

Key key_from_glfw(int key);
Modifiers modifiers_from_glfw(int mods);

// What the key types on the current layout without modifiers, lower case; 0 when GLFW names
// no character for it.
char32_t layout_character(int key, int scancode);

}  // namespace qv
