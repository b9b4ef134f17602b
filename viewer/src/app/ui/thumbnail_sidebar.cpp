#include "app/ui/thumbnail_sidebar.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "app/app.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

void show_thumbnail_sidebar(App& app, SidebarResults& results) {
  if (!app.document) return;
  ImGui::BeginChild("##pages", {0, 0});
  for (std::uint64_t i = 0; i < app.document->pages.size(); ++i) {
    const std::string label = fmt::format("{} {}##page{}", tr("Page", "Seite"), i + 1, i);
    if (ImGui::Selectable(label.c_str(), i == app.current_page)) results.page_to_show = i;
  }
  ImGui::EndChild();
}

}  // namespace qv
