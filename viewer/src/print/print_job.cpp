#include "print/print_job.hpp"

#include <fmt/format.h>

#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/ui_language.hpp"
#include "platform/page_render_process.hpp"

namespace qv {

namespace {

// Everything between opening the document and releasing the device.
JobOutcome print_pages(PrintJob& job, const std::stop_token& stop) {
  // The job's bytes become the document's own: the worker holds the file once.
  const SharedBytes bytes = share_bytes(std::move(job.bytes));
  auto document = load_pdf_bytes(bytes, job.password);
  if (!document) return std::unexpected(job_load_failed_text());
  JobPageRenderer renderer(bytes, job.password);
  if (!job.device->start_document(job.title))
    return std::unexpected(
        tr("Could not start the print job.", "Druckauftrag konnte nicht gestartet werden."));

  const DeviceGeometry geometry = job.device->geometry();
  std::optional<std::string> failure;
  for (std::size_t index : job.pages) {
    if (stop.stop_requested()) return std::unexpected(job_stopped_text());  // cancelled already
    // The size as displayed, read without parsing the page: its content is parsed only where it
    // is rendered, in the render helper when there is one.
    const std::optional<PageInfo> size = page_size_by_index(*document, index);
    if (!size) continue;  // skipped without a message; n still counts it
    const PagePlacement placement = place_page(size->width, size->height, geometry);
    std::optional<PageBitmap> bitmap = renderer.render_dpi(*document, index, placement.render_dpi);
    if (!bitmap) {
      failure = job_render_failed_text();
      break;
    }
    if (placement.turned) *bitmap = rotate_clockwise(*bitmap);
    job.device->print_page(*bitmap, placement);
    job.report.add_progress();
  }
  // The spooler document is closed after a render failure too: the pages sent stay in it.
  const bool taken = job.device->end_document();
  if (failure) return std::unexpected(std::move(*failure));
  if (!taken)
    return std::unexpected(
        tr("The printer did not take the print job.", "Der Drucker hat den Druckauftrag nicht angenommen."));
  return fmt::format("{} {}", job.pages.size(),
                     tr("page(s) sent to the printer.", "Seite(n) an den Drucker gesendet."));
}

}  // namespace

BackgroundJob spawn_print_job(WorkerThreads& threads, Bytes bytes, std::optional<std::string> password,
                              PrintSelection selection, std::string title) {
  BackgroundJob slot = BackgroundJob::start(JobKind::Print, selection.pages.size());
  PrintJob job{std::move(bytes), std::move(password), std::move(selection.pages), std::move(selection.device),
               std::move(title), slot.report()};
  start_job_thread(threads, slot, [job = std::move(job)](std::stop_token stop) mutable {
    run_print_job(std::move(job), std::move(stop));
  });
  return slot;
}

void run_print_job(PrintJob job, std::stop_token stop) {
  JobOutcome outcome;
  {
    // Whoever stops the job withdraws the spooler document at once: the worker may be inside a
    // page render that takes long or never ends.
    PrintDevice& device = *job.device;
    std::stop_callback cancel(stop, [&device] { device.cancel(); });
    outcome = guarded_outcome([&] { return print_pages(job, stop); });
  }
  job.device.reset();  // the printer is released on every path, before the outcome is stored
  job.report.finish(std::move(outcome));
}

}  // namespace qv
