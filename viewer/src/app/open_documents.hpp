#pragma once
// Every way of opening something ends here: PDF bytes become the active tab's document (or
// wait for their password), loaded files are routed by kind (PDFs open, images become one new
// PDF, Word documents are converted, anything else is tried as a PDF), and program-made PDFs
// open as new modified tabs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"
#include "platform/message_queue.hpp"

namespace qv {

class App;

// Opens PDF bytes as the active tab's document, in a new tab when one is already open. A file
// that needs a password waits in `password_prompt` (behind one already shown); a file that
// does not load is reported in the error dialog. `name` replaces the display name.
void open_document(App& app, SharedBytes bytes, std::optional<std::string> password,
                   std::optional<std::filesystem::path> path, std::optional<std::string> name);

// Opens one loaded PDF file, or activates the tab that already holds the same file.
void open_pdf_file(App& app, LoadedFile file);

// Routes loaded files, in order.
void open_loaded_files(App& app, std::vector<LoadedFile> files);

// Opens PDF bytes the program made as a new, modified document with the given status text.
void open_unsaved_document(App& app, Bytes bytes, std::string name, std::string status);

// Shows the next waiting password prompt once none is shown.
void show_next_password_prompt(App& app);

// The two paths name the same file: compared exactly once made absolute and canonical.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv
