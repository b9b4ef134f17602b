/*
 * Everything here turns on app.selected_pages, an ascending set of page indices that clicks, keys
 * and drags change. Requests collected while the grid or sidebar was drawn are carried out
 * afterwards by the two run functions. A command that moves or removes pages gives the indices a
 * new meaning, so the organiser's paths adjust the selection right after it.
 */
#include "app/organiser_actions.hpp"

#include <algorithm>
#include <numeric>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/frame.hpp"
#include "app/page_drag.hpp"
#include "app/zoom.hpp"

namespace qv {

void toggle_organiser(App& app) {
  end_text_editing(app);
  app.dragged_pages.reset();
  if (app.organiser_open) {
    app.organiser_open = false;
    if (!app.selected_pages.empty()) scroll_to_page(app, *app.selected_pages.begin(), 0);
  } else {
    app.organiser_open = true;
    app.selected_pages = {app.current_page};
  }
}

bool organiser_keys(App& app, FrameInput& input) {
  if (input.widget_has_focus || any_dialog_open(app) || !app.document) return false;
  if (input.pressed(Key::Delete) && !app.selected_pages.empty()) {
    run_document_command(app, DeletePages{{app.selected_pages.begin(), app.selected_pages.end()}});
    // The old indices would now name other pages or lie past the end.
    app.selected_pages.clear();
  }
  if (input.take_shortcut(Key::A, true)) {
    app.selected_pages.clear();
    for (std::uint64_t i = 0; i < app.document->pages.size(); ++i) app.selected_pages.insert(i);
  }
  if (input.pressed(Key::Escape) || input.pressed(Key::Enter)) {
    toggle_organiser(app);
    return true;
  }
  return false;
}

OrganiserMetrics organiser_metrics(const App& app, float available_width, float pixels_per_point) {
  OrganiserMetrics m;
  // Two cells of thumb_width + 36 plus 40 fill the width: 400 gives 144. From 412 up it stays at
  // 150, from 292 down at 90.
  m.thumb_width = std::clamp((available_width - 40.0f) * 0.5f - 36.0f, 90.0f, 150.0f);
  if (app.document) {
    // Pages without a positive width are skipped to avoid dividing by zero; if none is left, the
    // aspect becomes 0.5.
    float largest = 0;
    for (const PageInfo& page : app.document->pages)
      if (page.width > 0) largest = std::max(largest, page.height / page.width);
    m.max_aspect = std::min(1.6f, std::max(0.5f, largest));
  } else {
    m.max_aspect = 1.414f;
  }
  m.cell = {m.thumb_width + 36.0f, m.max_aspect * m.thumb_width + 40.0f};
  m.pixel_width = round_to_i32(static_cast<double>(pixels_per_point) * m.thumb_width);
  return m;
}

void organiser_click(App& app, std::uint64_t page, bool ctrl, bool shift) {
  if (ctrl) {
    // erase returns 0 when the page was not selected, and only then is it added.
    if (!app.selected_pages.erase(page)) app.selected_pages.insert(page);
  } else if (shift) {
    // The anchor is the lowest selected page, not the last one clicked, and is read before the set
    // is cleared. With {2, 5} selected, Shift on 4 gives 2 to 4.
    const std::uint64_t anchor = app.selected_pages.empty() ? page : *app.selected_pages.begin();
    app.selected_pages.clear();
    for (std::uint64_t i = std::min(anchor, page); i <= std::max(anchor, page); ++i) app.selected_pages.insert(i);
  } else {
    app.selected_pages = {page};
  }
}

void start_organiser_drag(App& app, std::uint64_t page) {
  if (!app.selected_pages.contains(page)) app.selected_pages = {page};
  // A copy in ascending order, so later changes to the selection do not alter what is dragged.
  app.dragged_pages = std::vector<std::uint64_t>(app.selected_pages.begin(), app.selected_pages.end());
}

void run_organiser_results(App& app, OrganiserResults& results) {
  if (results.pending_transfer) {
    transfer_pages(app, std::move(*results.pending_transfer));
    // A page to open from the same frame is dropped too.
    return;
  }
  if (results.pending_command) {
    if (const auto* reorder = std::get_if<ReorderPages>(&*results.pending_command)) {
      const std::vector<std::uint64_t> selected(app.selected_pages.begin(), app.selected_pages.end());
      // Worked out before the command is moved, because `reorder` points into it. With order {2,
      // 0, 1}, selected page 2 ends up at position 0.
      const std::vector<std::uint64_t> positions = positions_after_reorder(reorder->order, selected);
      run_document_command(app, std::move(*results.pending_command));
      app.selected_pages = {positions.begin(), positions.end()};
    } else {
      // Asked before the move, while the command still holds its value.
      const bool deletes = std::holds_alternative<DeletePages>(*results.pending_command);
      run_document_command(app, std::move(*results.pending_command));
      if (deletes) app.selected_pages.clear();
    }
  }
  if (results.opened_page) {
    app.organiser_open = false;
    scroll_to_page(app, *results.opened_page, 0);
  }
}

void run_sidebar_results(App& app, SidebarResults& results) {
  // Scrolling comes first because the index refers to the page order before the command or
  // transfer changes it.
  if (results.page_to_show) scroll_to_page(app, *results.page_to_show, 0);
  if (results.pending_transfer) transfer_pages(app, std::move(*results.pending_transfer));
  else if (results.pending_command) run_document_command(app, std::move(*results.pending_command));
}

}  // namespace qv
