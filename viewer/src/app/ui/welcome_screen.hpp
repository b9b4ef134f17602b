#pragma once
// The welcome screen, shown in the central panel while no document is open: the product, the
// buttons to open, merge and convert, the drop hint, the recent files and the way to make the
// program the default PDF application.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class App;

// Draws the welcome screen into the current window; the buttons act at once. A click on a
// recent file writes its path into `chosen`; the caller opens it.
void show_welcome_screen(App& app, std::optional<std::filesystem::path>& chosen);

// The heading "Recent files" and a row for each of the first six paths (the file name, and the
// folder shortened in the middle to the row), `width` wide. A click writes the path into `chosen`.
void show_recent_list(const std::vector<std::filesystem::path>& recent, float width, std::optional<std::filesystem::path>& chosen);

}  // namespace qv
