#pragma once
// The status bar of the wide layout. On the left the document's name, whether it is modified
// and what the current tool does; on the right the last status message, a busy indicator and
// the zoom controls (zoom out, the percentage, zoom in, fit to width).

#include <optional>

#include "app/tools.hpp"
#include "pdf/geometry.hpp"

namespace qv {

class App;
class ShellPort;
struct Document;

// What the current tool does, or how the organiser is used while it is open.
const char* tool_hint(Tool tool, bool organiser_open);

// Draws the bar's content into the current window and acts on its clicks. While a busy
// indicator turns, `shell` is asked for the next frame.
void show_status_bar(App& app, ShellPort& shell);

// The left part, within `area` (screen coordinates), from left to right and centred vertically:
// the document's name, "modified" when it is, then the hint. Nothing without a document.
void show_status_hint(const std::optional<Document>& document, bool modified, Tool tool, bool organiser_open,
                      const Rect& area);

}  // namespace qv
