#pragma once
// Editing a line of existing PDF text: the open edit kept beside the document, how it starts
// and ends, and the page operation that replaces the line in the page content.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/page_text.hpp"

namespace qv {

struct DocumentState;

// The open edit of one line of existing text; at most one at a time.
struct TextEditSession {
  TextLine line;               // the line being edited, as read when the edit started
  std::string edited;          // the text in the edit field; starts as the line's text
  std::uint64_t page = 0;      // the page of the line
  bool focus_pending = true;   // the page view gives the edit field the keyboard focus, then clears it
};

// Starts editing `line` of page `page`, the line found under the pointer: any open edit is
// dropped unapplied and the status text cleared. Without a line the open edit stays and the
// status text says why nothing happened (`page_has_lines`: the page has editable lines at all).
void begin_text_edit(DocumentState& state, std::uint64_t page, std::optional<TextLine> line, bool page_has_lines);

// Ends the open edit (nothing without one). With `apply` and a text that differs from the
// line's (trailing white space ignored) the EditText command replaces the line; otherwise the
// edit is dropped.
void finish_text_edit_session(DocumentState& state, bool apply);

// Replaces the listed text objects of `page` (page-object indices, as read into a TextLine) by
// one text object holding `text` (trailing white space removed), with the first object's
// matrix, font size, fill colour and render mode, then installs the new bytes. Windows-1252
// text gets the standard font of the first object's style, other text the embedded Arial
// stand-in. A text that is blank deletes the line.
//
// The page's content is not regenerated: the line's operators are taken out where they stand
// and the new text is drawn over the page in a content stream of its own (so it lies above the
// page's other objects). The edit stands only when the page then shows every other object as
// before; otherwise, as on every failure, the document stays exactly as it was. Failures:
// "kein Textobjekt" when the first listed object is no text object, "The text has changed."
// when another listed object is missing or no text object, the font's missing characters
// (cannot_show_text), content_edit_refused_text when the line cannot be taken out alone, else
// the engine's or the library's description.
std::expected<void, std::string> apply_text_edit(Document& document, std::uint64_t page,
                                                 const std::vector<std::size_t>& objects, const std::string& text);

// Every character is in Windows-1252: below U+0080, U+00A0..U+00FF, or one of the 27 that it
// places at 0x80..0x9F. True for the empty text.
bool is_winansi_text(std::string_view text);

}  // namespace qv
