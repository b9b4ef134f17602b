#pragma once
// The window shell: the one main window (GLFW, OpenGL 3, Dear ImGui), its event-driven frame
// loop around App::update, and the settings store it saves every 30 seconds and at the end.

namespace qv {

// Opens the window and runs it until it closes. 0 after a normal close; 1 when the window
// shell cannot start (no display, no usable OpenGL context).
int run_window();

}  // namespace qv
