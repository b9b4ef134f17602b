#pragma once
// The modal dialogs, drawn over the panels each frame while their gates in the App are set,
// and what their answers do. For now: the error dialog and the enter-password dialog.

namespace qv {

class App;
struct FrameInput;

// Draws every open dialog and carries out its answer. Keys are read from the frame's input,
// so Escape or Enter answers every open dialog that reads it.
void show_dialogs(App& app, FrameInput& input);

// A modal dialog window, centred, in front of the panels and the backdrop; the body follows
// until end_modal_window. `width` is the content width: exact, or the minimum when
// `min_width_only`.
void begin_modal_window(const char* id, float width, bool min_width_only = false);
void end_modal_window();

// A button filled with the accent colour, white text, at least `min_width` × 30.
bool primary_button(const char* label, float min_width);

}  // namespace qv
