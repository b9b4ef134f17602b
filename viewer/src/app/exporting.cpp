/*
 * Turns the export options into a page list and starts one job for it. start_export settles the
 * page count, then the pages, then the target, and writes the marks in last, so a cancelled dialog
 * costs no writing. app.job holds the started job and blocks another start while it is set.
 */
#include "app/exporting.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/output_bytes.hpp"
#include "app/tabs.hpp"
#include "export/export_job.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

std::vector<std::size_t> export_page_list(const ExportOptions& options, std::uint64_t count, std::uint64_t current) {
  std::vector<std::size_t> pages;
  if (count == 0) return pages;
  switch (options.pages) {
    // A current page beyond the end becomes the last one: 7 in a document of 5 pages gives 4.
    case PageChoice::Current: pages.push_back(std::min(current, count - 1)); break;
    case PageChoice::Range: {
      // Clamping to at least 1 before subtracting keeps an entry of 0 from wrapping around. From 9
      // to 3 in 5 pages gives a = 4 and b = 2, so 2, 3 and 4 are listed.
      const std::uint64_t a = std::clamp<std::uint64_t>(options.range_from, 1, count) - 1;
      const std::uint64_t b = std::clamp<std::uint64_t>(options.range_to, 1, count) - 1;
      for (std::uint64_t i = std::min(a, b); i <= std::max(a, b); ++i) pages.push_back(i);
      break;
    }
    case PageChoice::All:
      for (std::uint64_t i = 0; i < count; ++i) pages.push_back(i);
      break;
  }
  return pages;
}

void start_export(App& app, const ExportOptions& options) {
  if (!app.document || app.job) return;
  finish_page_infos(*app.document);  // the page count is final once every page is read
  std::vector<std::size_t> pages = export_page_list(options, app.document->pages.size(), app.current_page);
  if (pages.empty()) return;
  std::string base_name = document_stem(app);
  std::optional<ExportProposal> proposal;
  if (pages.size() == 1)
    proposal = ExportProposal{export_file_name(base_name, pages.front(), 0, options.format), export_extension(options.format)};
  std::optional<ExportTarget> target = choose_export_target(app.services.dialogs, std::move(proposal));
  if (!target) return;
  std::expected<Bytes, std::string> bytes = output_bytes(app);
  if (!bytes) {
    app.error = bytes.error();
    return;
  }
  app.job = app.services.jobs.spawn_export(std::move(*target), std::move(*bytes), app.document->password, std::move(pages),
                                           std::move(base_name), static_cast<float>(options.dpi), options.format);
}

}  // namespace qv
