#pragma once
// Moving or copying pages of the active document, with the marks on them, into another open
// tab or into a new tab.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class App;

// A request to move or copy pages, made by a "To tab" menu and carried out by transfer_pages.
struct PageTransfer {
  std::optional<std::uint64_t> target_tab;  // index into App::tabs; none: a new tab
  std::vector<std::uint64_t> pages;         // pages of the active document, any order
  bool move_pages = false;                  // false copies
  friend bool operator==(const PageTransfer&, const PageTransfer&) = default;
};

// What a "Move to" / "Copy to" menu chose in one frame.
struct TransferChoice {
  std::optional<std::uint64_t> target_tab;  // none: a new tab
  bool move_pages = false;
  friend bool operator==(const TransferChoice&, const TransferChoice&) = default;
};

// Copies `pages` (sorted, repeats and pages beyond the last dropped) with their marks to the
// end of the document in tab `target_tab`, or into a new background tab, and with
// `move_pages` then deletes them from the active document. Nothing happens without a
// document, with no pages left, for the active tab or a tab without a document. Moving every
// page is refused; failures go to `error`, the outcome to `status`.
void transfer_pages(App& app, std::optional<std::uint64_t> target_tab, std::vector<std::uint64_t> pages,
                    bool move_pages);

inline void transfer_pages(App& app, PageTransfer transfer) {
  transfer_pages(app, transfer.target_tab, std::move(transfer.pages), transfer.move_pages);
}

// The name of a new tab made from pages of a document titled `source_title`: the title
// without a final ".pdf" or ".PDF", " – ", "extract" in the interface language, ".pdf".
std::string extract_tab_name(const std::string& source_title);

// "1 page moved to “Title”", "3 pages copied to “Title”", in the interface language.
std::string transfer_status(std::uint64_t count, bool moved, const std::string& title);

}  // namespace qv
