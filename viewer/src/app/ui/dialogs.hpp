#pragma once
// The modal dialogs, drawn over the panels each frame while their gates in the App are set,
// and what their answers do: error, enter password, password protection, export as images,
// merge PDFs and about. Several can be open at once; each reads Enter and Escape from the
// frame's input itself, so one key press answers every open dialog that listens to it.

#include "app/ui/buttons.hpp"

namespace qv {

class App;
struct FrameInput;

// Draws every open dialog and carries out its answer.
void show_dialogs(App& app, FrameInput& input);

// A modal dialog window, centred, unmovable, in front of the panels and the backdrop; the body
// follows until end_modal_window, which puts a drop-down list the body opened in front of it.
// `width` is the content width: exact, or the minimum when `min_width_only`.
void begin_modal_window(const char* id, float width, bool min_width_only = false);
void end_modal_window();

}  // namespace qv
