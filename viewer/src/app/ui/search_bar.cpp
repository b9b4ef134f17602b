#include "app/ui/search_bar.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

void show_search_bar(App& app) {
  if (app.focus_search) {
    ImGui::SetKeyboardFocusHere();
    app.focus_search = false;
  }
  ImGui::SetNextItemWidth(260);
  ImGui::InputTextWithHint("##search", tr("Search in document", "Im Dokument suchen"), &app.search_query);
  ImGui::SameLine();
  if (icon_label_button(icon::CLOSE, tr("Close search (Esc)", "Suche schließen (Esc)"))) app.search_open = false;
}

}  // namespace qv
