#pragma once
// The keyboard shortcuts and clipboard events of a frame, run after the panels and dialogs
// were drawn. Checks run in a fixed order and a matching press is consumed, so a shortcut
// with Shift is tested before the same key without it.

#include <optional>

#include "app/editing.hpp"

namespace qv {

class App;
class ShellPort;
struct FrameInput;

// Typing: a widget has the keyboard focus, or a text mark is being typed into.
bool typing(const App& app, const FrameInput& input);

// The page and view-space point under the pointer, when it lies over a page of the view.
std::optional<PagePoint> paste_target(const App& app, const FrameInput& input);

// Runs the frame's shortcuts and clipboard events; nothing while a dialog is open (in the
// document view the about box counts as one).
void handle_shortcuts(App& app, FrameInput& input, ShellPort& shell);

}  // namespace qv
