/*
 * Passes each job the interface asks for to the spawn function of its kind and picks the worker
 * pool it runs on. Word conversions, image conversions and picture decodes go to conversions_ and
 * return nothing here, while prints and exports go to print_and_export_ and give the caller a
 * BackgroundJob. Byte buffers, names and page lists are moved along, not copied again on the way.
 */
#include "platform/window/system_jobs.hpp"

#include <system_error>
#include <utility>

#include "export/export_job.hpp"
#include "export/image_jobs.hpp"
#include "export/word_conversion.hpp"
#include "platform/helper_process.hpp"
#include "platform/page_render_process.hpp"
#include "print/print_job.hpp"

namespace qv {

SystemJobServices::SystemJobServices(PrintDialogPresenter& presenter) : presenter_(presenter) {
  // Starting a thread can throw system_error; catching it here lets the services come up without
  // the cleanup.
  try {
    // The task ignores its stop token, so a removal under way is not cut short when the services
    // end.
    conversions_.start([](std::stop_token) { remove_stale_work_folders(default_conversion_settings().temp_folder); });
  } catch (const std::system_error&) {
    // left for a later start
  }
}

std::filesystem::path SystemJobServices::search_program() const { return helper_program("quillvane-text-search"); }

std::filesystem::path SystemJobServices::render_program() const { return page_render_program(); }

void SystemJobServices::spawn_conversion(std::string name, Bytes bytes) {
  spawn_conversion_job(conversions_, std::move(name), std::move(bytes));
}

void SystemJobServices::spawn_image_conversion(std::vector<ImageFile> images, std::string pdf_name) {
  spawn_image_conversion_job(conversions_, std::move(images), std::move(pdf_name));
}

void SystemJobServices::spawn_image_decode(std::vector<Bytes> pictures, ImageMarkPlace place) {
  spawn_image_decode_job(conversions_, std::move(pictures), place);
}

std::optional<PrintSelection> SystemJobServices::show_print_dialog(std::size_t page_count, std::size_t current_page) {
  // The qv:: is needed: inside the class the plain name finds this two-argument member, which
  // hides the free function.
  return qv::show_print_dialog(presenter_, printers_, page_count, current_page);
}

BackgroundJob SystemJobServices::spawn_print(Bytes bytes, std::optional<std::string> password, PrintSelection selection,
                                             std::string title) {
  return spawn_print_job(print_and_export_, std::move(bytes), std::move(password), std::move(selection),
                         std::move(title));
}

BackgroundJob SystemJobServices::spawn_export(ExportTarget target, Bytes bytes, std::optional<std::string> password,
                                              std::vector<std::size_t> pages, std::string base_name, float dpi,
                                              ExportFormat format) {
  return spawn_export_job(print_and_export_, std::move(target), std::move(bytes), std::move(password),
                          std::move(pages), std::move(base_name), dpi, format);
}

}  // namespace qv
