#pragma once
// The window shell: the one main window (GLFW, OpenGL 3, Dear ImGui), its event-driven frame
// loop around App::update, and the settings store it saves every 30 seconds and at the end.

namespace qv {

class InstanceServer;

// Opens the window and runs it until it closes. 0 after a normal close; 1 when the window
// shell cannot start (no display, no usable OpenGL context). The listener for later starts
// (none when there is none) is stopped as the window begins to close, so a hand-off never goes
// to a window that is going.
int run_window(InstanceServer* listener);

}  // namespace qv
