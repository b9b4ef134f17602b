#pragma once
// The element clipboard: the program's own copy of the last copied mark, and how a paste
// decides from the system clipboard's content whether the user pastes that mark back or
// something that came from elsewhere. The system clipboard itself is the caller's: these
// functions say what to put there and take what was read from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pdf/bytes.hpp"
#include "pdf/document_state.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"

namespace qv {

// The last copied mark: replaced by every copy, never cleared; it outlives tabs and undo.
using ElementClipboard = std::optional<Element>;

// What the system clipboard receives for a copied highlight, cover rectangle or pen stroke.
inline constexpr std::string_view ELEMENT_MARKER_TEXT = "[Quillvane-Element]";

// How far a paste without a place moves the copy (and the kept mark), right and down.
inline constexpr Point PASTE_STEP{14.0f, 14.0f};

// For the system clipboard: a text box's text or marker text, or an image mark's picture.
using ClipboardContent = std::variant<std::string, SharedElementImage>;

// Copies the mark with that id into `clipboard` and sets the status "Element copied"; the
// result is what the system clipboard gets. Nothing (and none) without such a mark.
std::optional<ClipboardContent> copy_element(DocumentState& state, ElementClipboard& clipboard, std::uint64_t id);

// What pasting clipboard text does.
enum class TextPaste {
  KeptMark,    // it is what copying the kept mark put there: paste that mark
  Nothing,     // the marker text of a mark that is no longer kept
  NewTextBox,  // text from elsewhere: a new text box with it
};
TextPaste text_paste_action(const ElementClipboard& clipboard, std::string_view text);

// Pasting a clipboard picture of that pixel size pastes the kept mark: it is an image mark of
// exactly that size.
bool image_paste_matches(const ElementClipboard& clipboard, std::uint32_t width, std::uint32_t height);

// A clipboard picture (premultiplied RGBA) as straight RGBA, for a new image mark: each colour
// of a pixel whose alpha a is 1..254 becomes min(255, c × 255 / a + 0.5), cut to an integer.
// None when the bytes are not exactly width × height × 4 (checked before any pixel is read) or
// the picture has no pixels.
std::optional<RgbaImage> unpremultiplied_image(std::uint32_t width, std::uint32_t height, Bytes rgba);

// Where a paste goes: a point in view space of a page.
struct PasteTarget {
  std::uint64_t page = 0;
  Point point;
};

// Appends `element` (a copy, taken over) as a new mark with a fresh id, recording an undo
// step first, and selects it. `bounds` is its measured box. With a target it moves to that
// page, centred on the point; without one it goes to `current_page` moved by PASTE_STEP, and
// so does the kept mark in `clipboard`, so the next such paste lands one step further.
void paste_element(DocumentState& state, ElementClipboard& clipboard, Element element, const Rect& bounds,
                   std::optional<PasteTarget> target);

}  // namespace qv
