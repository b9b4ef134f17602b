/*
 * Prepares the print dialog's request, shows it through a presenter and turns the answer into a
 * page list and an open device. The dialog counts pages from 1 and in 16 bits, the program from 0,
 * and the conversion happens here in both directions.
 */
#include "print/print_dialog.hpp"

#include <algorithm>

namespace qv {

PrintDialogRequest make_print_dialog_request(std::vector<PrintDestination> destinations, std::size_t page_count,
                                             std::size_t current_page) {
  PrintDialogRequest request;
  auto default_one = std::find_if(destinations.begin(), destinations.end(),
                                  [](const PrintDestination& d) { return d.is_default; });
  // The index is taken before the list is moved into the request; without a default destination
  // the first one is selected.
  request.selected_destination =
      default_one == destinations.end() ? 0 : static_cast<std::size_t>(default_one - destinations.begin());
  request.destinations = std::move(destinations);
  request.max_page = static_cast<std::uint16_t>(std::min(page_count, MAX_DIALOG_PAGE));
  // With 10 pages, index 4 is offered as page 5 and an index of 15 as page 10. An empty document
  // still gives 1, as the upper bound is kept at 1 or more.
  const std::size_t current = std::clamp<std::size_t>(current_page, 0, MAX_DIALOG_PAGE - 1) + 1;
  request.from_page = request.to_page =
      static_cast<std::uint16_t>(std::clamp<std::size_t>(current, 1, std::max<std::size_t>(request.max_page, 1)));
  return request;
}

std::vector<std::size_t> print_page_list(std::size_t page_count, const PrintDialogAnswer& answer) {
  std::vector<std::size_t> once;
  if (page_count == 0) return once;
  if (answer.page_range) {
    // Both ends are limited to existing pages and may come reversed: 5 to 3 gives the indexes 2,
    // 3, 4. A page number of 0 is read as 1.
    const std::size_t last = page_count - 1;
    const std::size_t a = std::min<std::size_t>(std::max<std::size_t>(answer.from_page, 1) - 1, last);
    const std::size_t b = std::min<std::size_t>(std::max<std::size_t>(answer.to_page, 1) - 1, last);
    for (std::size_t i = std::min(a, b); i <= std::max(a, b); ++i) once.push_back(i);
  } else {
    for (std::size_t i = 0; i < page_count; ++i) once.push_back(i);
  }
  const std::size_t copies = std::clamp<std::size_t>(answer.copies, 1, MAX_PRINT_COPIES);
  std::vector<std::size_t> pages;
  pages.reserve(once.size() * copies);
  // Copies are collated: two copies of two pages give 0, 1, 0, 1.
  for (std::size_t c = 0; c < copies; ++c) pages.insert(pages.end(), once.begin(), once.end());
  return pages;
}

std::optional<PrintSelection> show_print_dialog(PrintDialogPresenter& presenter, PrintSystem& system,
                                                std::size_t page_count, std::size_t current_page) {
  PrintDialogRequest request = make_print_dialog_request(system.destinations(), page_count, current_page);
  std::optional<PrintDialogAnswer> answer = presenter.present(request);
  // An answer's destination is an index into the request's list. The range check also covers an
  // empty list, where no index is valid.
  if (!answer || answer->destination >= request.destinations.size()) return std::nullopt;
  std::unique_ptr<PrintDevice> device = system.open_device(request.destinations[answer->destination]);
  if (!device) return std::nullopt;
  return PrintSelection{print_page_list(page_count, *answer), std::move(device)};
}

}  // namespace qv
