#pragma once
// Printing on a worker thread: each page rendered for the printer, turned and placed by
// place_page, and sent to the device one at a time, so only one page bitmap exists at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/background_job.hpp"
#include "platform/worker_threads.hpp"
#include "pdf/bytes.hpp"
#include "print/print_device.hpp"
#include "print/print_dialog.hpp"

namespace qv {

// What the print thread receives and owns.
struct PrintJob {
  Bytes bytes;                          // the document with the marks written into its pages
  std::optional<std::string> password;  // for opening `bytes`
  std::vector<std::size_t> pages;       // 0-based, in printing order, possibly repeated
  std::unique_ptr<PrintDevice> device;  // released when the job ends, on every path
  std::string title;                    // the spooler document's name
  JobReport report;
};

// Starts the print on a thread of `threads`, which stop it when they end, and returns its slot
// record (kind Print, total = the number of entries in the page list) at once. When no thread
// can be started the job has ended already, with the system's message.
BackgroundJob spawn_print_job(WorkerThreads& threads, Bytes bytes, std::optional<std::string> password,
                              PrintSelection selection, std::string title);

// The thread body. A page that does not load is skipped (no progress for it); a page that
// does not render ends the job, the pages sent before it staying in the closed document.
// Success: "<n> page(s) sent to the printer." with n the number of entries in the list.
// A stop request cancels the spooler document at once, from the thread that asks (even while
// a page is being rendered), and the job ends before its next page: nothing of it prints.
void run_print_job(PrintJob job, std::stop_token stop = {});

}  // namespace qv
