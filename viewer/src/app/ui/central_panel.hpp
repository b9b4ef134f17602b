#pragma once
// The central panel: the welcome screen without a document, the page organiser while it is
// open, else the scrollable page view, which keeps fit-to-width up to date, turns Ctrl+wheel
// into zoom about the pointer, lays the pages out, applies pending scroll requests and records
// the scroll offset and its own rectangle for the next frame.

#include "app/page_view.hpp"

namespace qv {

class App;
class ShellPort;
struct FrameInput;

void show_central_panel(App& app, FrameInput& input, ShellPort& shell);

// The page view's scroll area in the current window; its editors take the keys they use out of
// `input` when it is given.
void show_document_view(App& app, ShellPort& shell, FrameInput* input = nullptr);

}  // namespace qv
