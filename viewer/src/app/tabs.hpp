#pragma once
// Tabs: parking the active tab's state in a TabState and restoring it, switching and closing
// tabs, the reset of a newly installed document, and the names other parts derive from the
// active document (titles, file-name stem, start folder of the file dialogs).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tab_state.hpp"

namespace qv {

class App;
struct FrameInput;

// A new TabState::id.
std::uint64_t new_tab_id(App& app);

// The id of the tab in slot `index`, given one first when it has none yet; 0 for a slot out of
// range or one that holds no state.
std::uint64_t tab_id_of(App& app, std::uint64_t index);

// Moves the active tab's state out of the App (ending any typing first); the App keeps no
// document, no marks, no lists and no selections, and its caches are emptied.
TabState take_tab_state(App& app);

// Moves a parked state into the App; a zoom of 0 or less comes back as 1.0.
void restore_tab_state(App& app, TabState state);

// Makes slot `index` the active tab; the active index or one out of range does nothing.
void switch_tab(App& app, std::uint64_t index);

// Closes the tab in slot `index` (a valid slot), asking to save first when it is modified.
// Cancel, or a save that did not happen, keeps the tab open and active.
void close_tab(App& app, std::uint64_t index);

// The reset after a document was installed or the last tab closed: a new tab id, no marks or
// history, not modified, page 0, fit-to-width on, scroll to the top, organiser off.
void reset_document_state(App& app);

struct TabTitle {
  std::string title;
  bool modified = false;
  friend bool operator==(const TabTitle&, const TabTitle&) = default;
};

// One entry per slot, in slot order.
std::vector<TabTitle> tab_titles(const App& app);

// "Untitled" in the interface language.
std::string untitled_title();

// The document's name, or untitled_title() when it has none.
std::string document_title(const Document& document);

// The active document's name without a final ".pdf" or ".PDF"; "Document" without a name.
std::string document_stem(const App& app);

// The folder of the active document's file: none without a document or path, for a
// "content:" path, or when the path has no parent.
std::optional<std::filesystem::path> document_folder(const App& app);

// Ctrl+W closes the active tab (unless it is the only one and empty); Ctrl+Shift+Tab and
// Ctrl+Tab switch to the previous and next tab, wrapping around.
void tab_shortcuts(App& app, FrameInput& input);

}  // namespace qv
