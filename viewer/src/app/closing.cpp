#include "app/closing.hpp"

#include <vector>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/saving.hpp"
#include "app/tabs.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

void handle_close_request(App& app, ShellPort& shell) {
  // A pending edit counts as a change: it is applied before the flags are read.
  end_text_editing(app);
  std::vector<std::uint64_t> modified;
  const std::vector<TabTitle> titles = tab_titles(app);
  for (std::uint64_t i = 0; i < titles.size(); ++i)
    if (titles[i].modified) modified.push_back(i);
  if (modified.empty()) return;

  shell.cancel_close();
  for (std::uint64_t index : modified) {
    switch_tab(app, index);
    if (app.modified && app.document) {
      const int answer = ask_save_changes(app.services.dialogs);
      if (answer == 2) return;                               // Cancel
      if (answer == 1 && !save_document(app, false)) return;  // Yes, but nothing was saved
    }
    app.modified = false;
  }
  app.close_confirmed = true;
  shell.close_window();
}

}  // namespace qv
