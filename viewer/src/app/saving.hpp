#pragma once
// Saving the active document with its marks written in, in place or under a new name.

#include <filesystem>
#include <string>

namespace qv {

class App;

// Saves the active document: under a new name through the save dialog with `save_as` or when
// it has no path, else over its file (atomically). True when the file was written; failures
// are shown in the error dialog.
bool save_document(App& app, bool save_as);

// Completes a successful save: the document takes the path (and the name when not empty), the
// file goes to the recent list, the tab is no longer modified and the status says so.
void finish_save(App& app, const std::filesystem::path& path, const std::string& name);

}  // namespace qv
