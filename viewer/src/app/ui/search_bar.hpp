#pragma once
// The search bar above the page view: the query field, the previous and next buttons, the
// result count and the close button.

namespace qv {

class App;

// Draws the bar's row for one frame and acts on it. Enter in the field searches when the query
// changed since the last search and otherwise goes to the next hit (Shift+Enter: the previous
// one); the field keeps the keyboard focus. Escape only takes the focus from the field; the
// typed query stays.
void show_search_bar(App& app);

}  // namespace qv
