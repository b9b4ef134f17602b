#pragma once
// The organiser's toolbar, shown in place of the tool buttons while the page organiser is open:
// rotate, delete and move or copy the selected pages, reverse all pages, insert a blank page or
// a PDF after the selection, and the count of the selection. What a click asks for is carried
// out before the call returns.

namespace qv {

class App;

// Draws the buttons left to right into the current row; with `wrap`, an element that does not
// fit the rest of the row starts a new one. Draws nothing without a document.
void show_organiser_toolbar(App& app, bool wrap = false);

}  // namespace qv
