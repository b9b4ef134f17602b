#pragma once
// Building the App for a window: the GUI context is prepared for this program (no keyboard
// zoom of the interface, the interface fonts, the light style with the program's colours and
// sizes), the settings are read and the language chosen, the default-application check runs
// and the logo becomes a texture. Nothing is drawn; the first frame follows.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/app.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/imgui_text_layout.hpp"
#include "platform/message_queue.hpp"

struct ImGuiStyle;

namespace qv {

class SettingsStore;

// What the window hands over. References must outlive the AppInterface.
struct AppConstruction {
  TextureService& textures;
  FileDialogs& dialogs;
  const Clock& clock;
  JobServices& jobs;
  const FontSource& font_source;
  SettingsStore* store = nullptr;       // the window's per-user store; none without one
  UiWakeFunction wake = nullptr;        // asks the window for a frame; any thread
  std::function<bool()> is_default_app; // empty: the desktop's own check
  std::optional<std::filesystem::path> start_file;
  // Fonts found and baked ahead (UiFonts::prepare); empty: they are found now in font_source.
  std::function<UiFonts()> prepared_fonts;
};

// The App of one window together with the interface resources it is drawn with. It is built
// into the current GUI context, which must exist and stay current while it is used, and must
// outlive it (the context's font atlas reads the font bytes kept here).
class AppInterface {
 public:
  explicit AppInterface(const AppConstruction& construction);
  ~AppInterface();
  AppInterface(const AppInterface&) = delete;
  AppInterface& operator=(const AppInterface&) = delete;

  App& app() { return *app_; }
  const UiFonts& fonts() const { return fonts_; }
  const ImGuiTextLayouter& layouter() const { return layouter_; }

 private:
  UiFonts fonts_;
  ImGuiTextLayouter layouter_;
  std::unique_ptr<App> app_;
};

// The program's light style: spacing, rounding and colours.
void apply_interface_style(ImGuiStyle& style);

}  // namespace qv
