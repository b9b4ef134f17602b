#include "app/ui/organiser.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

// A plain note until the organiser grid exists.
void show_organiser(App&) { ImGui::TextUnformatted(tr("Page organiser", "Seiten organisieren")); }

}  // namespace qv
