#include "app/closing.hpp"

#include <chrono>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/saving.hpp"
#include "app/tabs.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

namespace {

// The first tab, in tab order, whose modified flag is set and that was not answered No in the
// close under way.
std::optional<std::uint64_t> first_modified_tab(App& app) {
  const std::vector<TabTitle> titles = tab_titles(app);
  for (std::uint64_t i = 0; i < titles.size(); ++i)
    if (titles[i].modified && !app.discarded_at_close.contains(tab_id_of(app, i))) return i;
  return std::nullopt;
}

}  // namespace

void handle_close_request(App& app, ShellPort& shell) {
  // A pending edit counts as a change: it is applied before the flags are read.
  end_text_editing(app);
  if (!first_modified_tab(app)) return;
  shell.cancel_close();
  app.closing = true;
  app.discarded_at_close.clear();
  continue_closing(app, shell);
}

void continue_closing(App& app, ShellPort& shell) {
  while (const std::optional<std::uint64_t> index = first_modified_tab(app)) {
    if (*index != app.active_tab || app.shown_tab != app.active_tab) {
      // The question waits until the window shows the tab it is about.
      switch_tab(app, *index);
      shell.repaint_after(std::chrono::milliseconds(0));
      return;
    }
    if (!app.document) {
      app.modified = false;
      continue;
    }
    const int answer = ask_save_changes(app.services.dialogs);
    if (answer == 2 || (answer == 1 && !save_document(app, false))) {  // Cancel, or nothing saved
      // The window stays: every tab answered No keeps its changes and is asked about again.
      app.closing = false;
      app.discarded_at_close.clear();
      return;
    }
    if (answer == 0) app.discarded_at_close.insert(tab_id_of(app, app.active_tab));
  }
  app.closing = false;
  app.close_confirmed = true;
  shell.close_window();
}

}  // namespace qv
