#pragma once
// The print dialog: printer, page range and copies, and what comes of the answer.
//
// The dialog itself is drawn by the interface (a PrintDialogPresenter); the printers come
// from a PrintSystem (CUPS in the program, fakes in tests). show_print_dialog asks the
// presenter on the calling thread, waits for the answer and turns it into the page list and
// the device the print job takes over.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/print_device.hpp"

namespace qv {

// Page numbers in the dialog are 16-bit: at most this many pages can be chosen by range.
inline constexpr std::size_t MAX_DIALOG_PAGE = 65535;
// The copies field's upper end.
inline constexpr std::uint16_t MAX_PRINT_COPIES = 999;

struct PrintDestination {
  std::string name;      // the queue name
  std::string instance;  // empty for the queue itself
  std::string info;      // the description to show; may be empty
  bool is_default = false;
  bool operator==(const PrintDestination&) const = default;
};

// What the dialog shows when it opens.
struct PrintDialogRequest {
  std::vector<PrintDestination> destinations;
  std::size_t selected_destination = 0;  // the default destination, else the first
  std::uint16_t min_page = 1;
  std::uint16_t max_page = 0;   // min(page count, 65535)
  std::uint16_t from_page = 1;  // both range fields start at the current page (1-based)
  std::uint16_t to_page = 1;
  std::uint16_t copies = 1;
  bool page_range = false;  // "all pages" is chosen when it opens
};

// The user's choice.
struct PrintDialogAnswer {
  std::size_t destination = 0;  // index into the request's destinations
  bool page_range = false;      // false: all pages
  std::uint16_t from_page = 1;
  std::uint16_t to_page = 1;
  std::uint16_t copies = 1;
};

// Draws the dialog and waits for the user: the answer, or none when cancelled.
class PrintDialogPresenter {
 public:
  virtual ~PrintDialogPresenter() = default;
  virtual std::optional<PrintDialogAnswer> present(const PrintDialogRequest& request) = 0;
};

// The printers of the system.
class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual std::vector<PrintDestination> destinations() = 0;
  // The device for one destination; null when it cannot be had.
  virtual std::unique_ptr<PrintDevice> open_device(const PrintDestination& destination) = 0;
};

// The dialog's state when it opens, for a document of `page_count` pages whose current page
// (0-based) is `current_page`.
PrintDialogRequest make_print_dialog_request(std::vector<PrintDestination> destinations, std::size_t page_count,
                                             std::size_t current_page);

// The 0-based pages an answer prints: a range from..to clamped to the document, in either
// order, ascending; otherwise every page; the whole list repeated once per copy (at least
// once, at most MAX_PRINT_COPIES times). Empty for a document without pages.
std::vector<std::size_t> print_page_list(std::size_t page_count, const PrintDialogAnswer& answer);

// The page list and the device the print job takes over.
struct PrintSelection {
  std::vector<std::size_t> pages;
  std::unique_ptr<PrintDevice> device;
};

// Shows the dialog and waits. None when the user cancels, the answer names no listed
// destination, or no device comes back for it.
std::optional<PrintSelection> show_print_dialog(PrintDialogPresenter& presenter, PrintSystem& system,
                                                std::size_t page_count, std::size_t current_page);

}  // namespace qv
