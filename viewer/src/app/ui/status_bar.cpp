#include "app/ui/status_bar.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

void show_status_bar(App& app) {
  styled_text(ui_fonts().get(FontFamily::Proportional, 12.0f), ui_color::SECONDARY, app.status.empty() ? " " : app.status);
}

}  // namespace qv
