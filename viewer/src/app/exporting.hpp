#pragma once
// What the export dialog's "Export …" does: the pages it names, the target the user picks and
// the export job started with the document's marks written in.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/dialog_state.hpp"

namespace qv {

class App;

// The 0-based pages the options name in a document of `page_count` pages: the current page, a
// range (either way round, both ends pulled into the document), or every page. Empty for a
// document without pages.
std::vector<std::size_t> export_page_list(const ExportOptions& options, std::uint64_t page_count,
                                          std::uint64_t current_page);

// Exports the active document's pages as the options say: a single page to a file the user
// picks (its name proposed), several into a folder the user picks. Nothing happens without a
// document or pages, while a print or export job runs, or when the user cancels; a failure to
// write the marks in goes to the error dialog.
void start_export(App& app, const ExportOptions& options);

}  // namespace qv
