#pragma once
// Copying and pasting marks on the App: the element clipboard of "pdf/element_clipboard.hpp"
// with the App's system clipboard, text layout, settings and tool.

#include <cstdint>
#include <optional>
#include <string>

#include "app/editing.hpp"
#include "pdf/element.hpp"
#include "pdf/element_clipboard.hpp"
#include "pdf/element_clipboard.hpp"
#include "platform/clipboard_image.hpp"

namespace qv {

class App;
class ShellPort;

// Copies the mark with that id: the system clipboard gets its text, its picture or the marker
// text, and the App's element clipboard a copy (nothing when there is no such mark).
void copy_element(App& app, ShellPort& shell, std::uint64_t id);

// Pastes clipboard text: the copied mark when the text is what copying it put there, else a
// new text box (nothing for a stale marker text, or without a document). Without a target the
// box goes to the current page's insert point; the tool becomes Select.
void paste_clipboard_text(App& app, const std::string& text, std::optional<PagePoint> target);

// Pastes a clipboard picture (premultiplied RGBA): the copied image mark when the pixel sizes
// match, else a new image mark (nothing when the bytes do not fit the size).
void paste_clipboard_image(App& app, ClipboardImage image, std::optional<PagePoint> target);

// Adds a copy of a mark with a new id: centred on the target, or moved by (14, 14) on the
// current page (and the kept copy with it, so pasting again steps on); selects it and makes
// the tool Select.
void paste_element(App& app, Element element, std::optional<PagePoint> target);

}  // namespace qv
