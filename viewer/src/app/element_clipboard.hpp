#pragma once
// Copying and pasting marks. The App keeps its own copy of the last copied mark; the system
// clipboard gets something other programs can use (a text box's text, an image mark's
// picture, or a marker text), and a paste decides from it whether the user pastes that mark
// back or something from elsewhere.

#include <cstdint>
#include <optional>
#include <string>

#include "app/editing.hpp"
#include "pdf/element.hpp"
#include "platform/clipboard_image.hpp"

namespace qv {

class App;
class ShellPort;

// What the system clipboard receives for a copied highlight, cover rectangle or pen stroke.
inline constexpr const char* ELEMENT_MARKER_TEXT = "[Quillvane-Element]";

// Copies the mark with that id (nothing when there is none).
void copy_element(App& app, ShellPort& shell, std::uint64_t id);

// Pastes clipboard text: the copied mark when the text is what copying it put there, else a
// new text box (nothing for a stale marker text). Without a target the box goes to the
// current page's insert point.
void paste_clipboard_text(App& app, const std::string& text, std::optional<PagePoint> target);

// Pastes a clipboard picture (premultiplied RGBA): the copied image mark when the sizes match,
// else a new image mark.
void paste_clipboard_image(App& app, ClipboardImage image, std::optional<PagePoint> target);

// Adds a copy of a mark with a new id: centred on the target, or moved by (14, 14) on the
// current page (and the kept copy with it, so pasting again steps on).
void paste_element(App& app, Element element, std::optional<PagePoint> target);

}  // namespace qv
