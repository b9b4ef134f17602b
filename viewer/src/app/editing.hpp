#pragma once
// Editing actions on the active tab: adding and deleting marks, copying selected text, ending
// typing before the state changes under it, and printing.

#include <cstdint>
#include <optional>
#include <string>

#include "app/hit_test.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"
#include "pdf/image.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

class App;

// Where inserted, dropped and pasted pictures and texts go when no place is given: the current
// page at half its width and a third of its height, or (297.5, 842 / 3) when the current page
// is not a page of the document.
PagePoint default_insert_point(const App& app);

// A new text mark whose top-left corner is (x, y), styled from the settings and selected; with
// `start_typing` the text-box editor takes it. Returns `start_typing`.
bool add_text_element(App& app, std::uint64_t page, float x, float y, std::string text, bool start_typing);

// The rectangle an image of `pixel_width` × `pixel_height` gets centred on `center`: its
// natural size (0.75 point per pixel) shrunk to fit `box`, never enlarged, the top-left corner
// kept at 0 or more.
Rect image_placement(std::uint32_t pixel_width, std::uint32_t pixel_height, Point box, Point center);

// A new image mark centred on the place, sized by image_placement within 0.6 of the page
// (357 × 505.2 for a page beyond the last); selected, and the tool becomes Select. Nothing
// without a document.
void add_image_element(App& app, RgbaImage image, PagePoint place);
void add_image_element(App& app, SharedElementImage picture, PagePoint place);

// The same for the tab with id `tab`, active or parked: a parked tab gets the mark with an undo
// step, is marked modified and has the mark selected when it comes back. False, with nothing
// changed, when no tab has that id or its document has no such page.
bool add_image_element_to_tab(App& app, std::uint64_t tab, SharedElementImage picture, PagePoint place);

// Removes every mark with the id (recording an undo step even when there is none).
void delete_element(App& app, std::uint64_t id);

// The text of the page-text selection, line ends as "\n"; none without a selection or when it
// starts beyond the page's characters.
std::optional<std::string> selected_text(App& app);

// Applies an open edit of existing text and stops typing into a text mark, removing that mark
// when its text is blank.
void end_text_editing(App& app);

// Prints the active document through the print dialog; nothing while a job runs.
void print_document(App& app);

}  // namespace qv
