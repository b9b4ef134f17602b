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

// Routes loaded files, in order. Images and Word documents are converted in the background.
void open_loaded_files(App& app, std::vector<LoadedFile> files);

// A conversion has ended: its PDF opens as a new modified tab, or the error dialog says why
// there is none (and the status no longer says it is being converted).
void finish_conversion(App& app, ConversionDone done);
void finish_conversion(App& app, ImagesConverted done);

// Opens PDF bytes the program made as a new, modified document with the given status text.
void open_unsaved_document(App& app, Bytes bytes, std::string name, std::string status);

// Shows the next waiting password prompt once none is shown.
void show_next_password_prompt(App& app);

// The two paths name the same file: compared exactly once made absolute and canonical.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv
