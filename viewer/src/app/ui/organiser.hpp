#pragma once
// The page organiser: a grid of page tiles that replaces the page view while it is open.

namespace qv {

class App;

// Draws the organiser into the current window.
void show_organiser(App& app);

}  // namespace qv
