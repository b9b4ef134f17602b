/*
 * Builds the interface around an existing ImGui context and takes it down again. The constructor's
 * order matters: fonts are prepared and attached before the style is fitted to them, and the
 * settings fix the language before the App is created from them. The App then gets its drawer and
 * logo, and a start file is opened last. Callers may supply ready fonts, a settings store and a
 * default-app check; without them the constructor finds fonts itself, uses default settings and
 * asks the system.
 */
#include "app/ui/app_construction.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/ui/frame_drawer.hpp"
#include "app/ui/logo_image.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/image_decode.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"
#include "winsys/default_app.hpp"

namespace qv {

namespace {

ImVec4 colour(Rgba c, float alpha = 1.0f) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha}; }
ImVec4 colour(std::uint32_t rgb, float alpha = 1.0f) {
  // Takes 0xRRGGBB apart; each cast keeps the low eight bits, so 0xA32020 gives 163, 32 and 32.
  return colour(Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), 255},
                alpha);
}

}  // namespace

void apply_interface_style(ImGuiStyle& style) {
  ImGui::StyleColorsLight(&style);

  style.ItemSpacing = {6, 4};
  style.FramePadding = {8, 5};
  style.WindowPadding = {6, 6};  // menus and pop-ups; panels and dialogs set their own
  style.WindowRounding = 10;
  style.ChildRounding = 6;
  style.PopupRounding = 8;
  style.FrameRounding = 6;
  style.GrabRounding = 6;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 1;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour(ui_color::TEXT);
  c[ImGuiCol_TextDisabled] = colour(ui_color::SECONDARY);
  c[ImGuiCol_WindowBg] = colour(ui_color::WHITE);
  c[ImGuiCol_PopupBg] = colour(ui_color::WHITE);
  // Alpha 0 lets the parent window's background show through child areas.
  c[ImGuiCol_ChildBg] = colour(ui_color::WHITE, 0);
  c[ImGuiCol_Border] = colour(ui_color::BORDER);
  c[ImGuiCol_BorderShadow] = colour(ui_color::WHITE, 0);
  c[ImGuiCol_FrameBg] = colour(ui_color::WHITE);  // text fields; check boxes take it too
  c[ImGuiCol_FrameBgHovered] = colour(ui_color::PANEL);
  c[ImGuiCol_FrameBgActive] = colour(ui_color::WHITE);
  c[ImGuiCol_MenuBarBg] = colour(ui_color::PANEL);
  c[ImGuiCol_CheckMark] = colour(ui_color::ACCENT);
  c[ImGuiCol_SliderGrab] = colour(ui_color::ACCENT);
  c[ImGuiCol_SliderGrabActive] = colour(0xA32020);
  c[ImGuiCol_Button] = colour(ui_color::WHITE, 0);  // transparent until hovered
  c[ImGuiCol_ButtonHovered] = colour(ui_color::HOVER);
  c[ImGuiCol_ButtonActive] = colour(ui_color::BORDER);
  c[ImGuiCol_Header] = colour(ui_color::HOVER);
  c[ImGuiCol_HeaderHovered] = colour(ui_color::HOVER);
  c[ImGuiCol_HeaderActive] = colour(ui_color::BORDER);
  c[ImGuiCol_Separator] = colour(ui_color::BORDER);
  c[ImGuiCol_SeparatorHovered] = colour(0xCDD0D6);
  c[ImGuiCol_SeparatorActive] = colour(0xBEC2C9);
  c[ImGuiCol_TextSelectedBg] = colour(0xFBE9E9);
  c[ImGuiCol_NavHighlight] = colour(ui_color::ACCENT);
  // Black at 100 of 255, about 39 percent, darkens what lies behind a modal dialog.
  c[ImGuiCol_ModalWindowDimBg] = colour(0x000000, 100.0f / 255.0f);
}

AppInterface::AppInterface(const AppConstruction& c) : layouter_(fonts_) {
  // From here on every posted message asks the window for a frame.
  if (c.wake) set_ui_wake_function(c.wake);

  ImGuiIO& io = ImGui::GetIO();
  io.FontAllowUserScaling = false;  // Ctrl+Plus, Ctrl+Minus and Ctrl+0 zoom the pages instead
  // Drops fonts already in the atlas before the interface's own are attached.
  io.Fonts->Clear();
  fonts_ = c.prepared_fonts ? c.prepared_fonts() : UiFonts::prepare(find_interface_fonts(c.font_source), {});
  fonts_.attach(*io.Fonts, c.textures);
  io.FontDefault = fonts_.body();
  install_ui_fonts(fonts_);

  // Must come before the height adjustment, which starts from the padding of 5 set here. A body
  // font of 14 raises it to (28 - 14) / 2 = 7, while one of 20 would need only 4 and keeps 5.
  apply_interface_style(ImGui::GetStyle());
  // Interactive widgets are at least 28 high whatever the interface font's line height.
  if (ImFont* body = fonts_.body())
    ImGui::GetStyle().FramePadding.y = std::max(ImGui::GetStyle().FramePadding.y, (28.0f - body->FontSize) * 0.5f);

  Settings settings = c.store ? load_settings(*c.store) : Settings{};
  // Set before the App exists, so texts it produces from the start can use the chosen language.
  set_ui_language(settings_language(settings));

  // The settings are moved into the App, so the local copy must not be read after this.
  app_ = std::make_unique<App>(AppServices{c.textures, c.dialogs, c.clock, layouter_, c.jobs}, std::move(settings));
  app_->arial_loaded = fonts_.arial_loaded();
  app_->drawer = std::make_unique<ImGuiFrameDrawer>();
  app_->is_default_app = c.is_default_app ? c.is_default_app() : is_default_pdf_app();

  if (std::expected<RgbaImage, std::string> logo = decode_image(logo_png()); logo)
    app_->logo = c.textures.create("logo", *logo);

  if (c.start_file) open_path(*c.start_file, LoadPurpose::open());
}

AppInterface::~AppInterface() {
  // Members are destroyed only after this body, so the App goes while the fonts and the layouter
  // it was given still exist.
  app_.reset();
  // The ImGui context may already be gone, and the pointer is cleared only while it still refers
  // to this object's fonts, so one installed by another owner stays.
  if (ImGui::GetCurrentContext() && ImGui::GetIO().UserData == &fonts_) ImGui::GetIO().UserData = nullptr;
}

}  // namespace qv
