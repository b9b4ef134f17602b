#pragma once
// The two in-place editors of the page view: the text-box editor, in which the user types into
// a text mark, and the editor of a line of existing PDF text. Each is a single-line field laid
// over the page where its text is shown; the typing lasts as long as the field holds the
// keyboard focus.

namespace qv {

class App;
struct PageViewFrame;

// While a text mark is typed into (`editing_element`): the field over the mark. It takes the
// keyboard focus when `focus_editor` asks; losing it ends the typing, which removes a mark
// left blank. Every change of the text reaches the mark at once.
void text_box_editor(App& app, const PageViewFrame& frame);

// While an edit of existing text is open (`text_edit`): the field over the line, its printed
// text covered in white. Escape discards the edit; Enter, losing the focus or leaving the
// edit-text tool applies it.
void existing_text_editor(App& app, const PageViewFrame& frame);

}  // namespace qv
