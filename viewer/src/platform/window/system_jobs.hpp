#pragma once
// The program's own job services: Word conversions and print and export jobs on worker
// threads, image conversions and picture reads for marks, and the print dialog over the CUPS
// destinations. Jobs still running when these services end are stopped and waited for: a
// print's spooler document is withdrawn, a conversion's processes killed.

#include "app/services.hpp"
#include "platform/worker_threads.hpp"
#include "print/cups_printer.hpp"

namespace qv {

class SystemJobServices final : public JobServices {
 public:
  // The presenter draws the print dialog; it must outlive these services. Work folders that
  // conversions of earlier, killed runs left behind are removed in the background.
  explicit SystemJobServices(PrintDialogPresenter& presenter);

  std::filesystem::path search_program() const override;
  std::filesystem::path render_program() const override;
  void spawn_conversion(std::string name, Bytes bytes) override;
  void spawn_image_conversion(std::vector<ImageFile> images, std::string pdf_name) override;
  void spawn_image_decode(std::vector<Bytes> pictures, ImageMarkPlace place) override;
  std::optional<PrintSelection> show_print_dialog(std::size_t page_count, std::size_t current_page) override;
  BackgroundJob spawn_print(Bytes bytes, std::optional<std::string> password, PrintSelection selection,
                            std::string title) override;
  BackgroundJob spawn_export(ExportTarget target, Bytes bytes, std::optional<std::string> password,
                             std::vector<std::size_t> pages, std::string base_name, float dpi,
                             ExportFormat format) override;

 private:
  PrintDialogPresenter& presenter_;
  CupsPrintSystem printers_;
  WorkerThreads print_and_export_;
  WorkerThreads conversions_;  // last: stopped first
};

}  // namespace qv
