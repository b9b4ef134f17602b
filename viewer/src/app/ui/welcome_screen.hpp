#pragma once
// The welcome screen, shown in the central panel while no document is open.

#include <optional>
#include <string>

namespace qv {

class App;

// Draws the welcome screen into the current window. A click on a recent file writes its path
// into `chosen`; the caller opens it.
void show_welcome_screen(App& app, std::optional<std::string>& chosen);

}  // namespace qv
