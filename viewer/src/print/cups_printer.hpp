#pragma once
// Printing through CUPS. The destinations are the scheduler's queues (cupsGetDests2; the
// scheduler is the one libcups finds: CUPS_SERVER, client.conf, else the local one). A job is
// one PDF document streamed to the queue while it is printed: each page becomes a page of
// the paper's size holding the page image at its placement. The printable area is the
// destination's default media less its margins, at the destination's default resolution
// (300 dpi when it names none).

#include <memory>
#include <vector>

#include "print/print_dialog.hpp"

namespace qv {

class CupsPrintSystem final : public PrintSystem {
 public:
  std::vector<PrintDestination> destinations() override;
  // Null when the scheduler no longer knows the destination.
  std::unique_ptr<PrintDevice> open_device(const PrintDestination& destination) override;
};

}  // namespace qv
