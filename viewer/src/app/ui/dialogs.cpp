#include "app/ui/dialogs.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
#include "app/open_documents.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float DIALOG_PADDING = 16.0f;
constexpr ImGuiWindowFlags DIALOG_FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_AlwaysAutoResize;

// A text field keeps its own copy of the text while it is being edited; when the text it
// edits was replaced from outside (a new prompt), the field lets go so that it shows the new one.
void follow_replaced_text(const char* label, const std::string& text) {
  const ImGuiID id = ImGui::GetID(label);
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state && ImGui::GetActiveID() == id && static_cast<std::size_t>(state->CurLenA) != text.size()) ImGui::ClearActiveID();
}

bool any_dialog_gate(const App& app) {
  return app.error || app.password_prompt || app.password_form || app.export_options || app.merge_list || app.about_open;
}

// The dimmed backdrop over the whole window; it takes the clicks, which do nothing.
void show_backdrop() {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_ModalWindowDimBg));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##dialog_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

// The button row at the right edge: places the cursor so that buttons of these widths fit.
void right_align(float total_width) {
  const float x = ImGui::GetWindowContentRegionMax().x - total_width;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), x));
}

void error_dialog(App& app, FrameInput& input) {
  const std::string message = *app.error;
  bool acknowledged = false;
  begin_modal_window("##error_dialog", dialog_width(440), true);
  heading_text(tr("That didn't work", "Das hat nicht geklappt"));
  ImGui::Dummy({0, 6 - ImGui::GetStyle().ItemSpacing.y});
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(dialog_width(440), ImGui::GetIO().DisplaySize.x - 120));
  ImGui::TextUnformatted(message.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 12 - ImGui::GetStyle().ItemSpacing.y});
  right_align(80);
  if (primary_button("OK", 80)) acknowledged = true;
  end_modal_window();
  if (input.pressed(Key::Enter) || input.pressed(Key::Escape)) acknowledged = true;
  if (acknowledged) app.error.reset();
}

void enter_password_dialog(App& app, FrameInput& input) {
  PendingPassword& prompt = *app.password_prompt;
  bool open = false, cancel = false;
  const float width = dialog_width(320);
  begin_modal_window("##enter_password_dialog", width);
  heading_text(tr("Enter password", "Passwort eingeben"));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(im_color(ui_color::SECONDARY)), "%s",
                     tr("This document is password protected.", "Dieses Dokument ist passwortgeschützt."));
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 8 - ImGui::GetStyle().ItemSpacing.y});
  follow_replaced_text("##password", prompt.input);
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(width);
  ImGui::InputText("##password", &prompt.input, ImGuiInputTextFlags_Password);
  if (prompt.tried) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(im_color(ui_color::ACCENT)), "%s",
                       tr("Wrong password. Please try again.", "Das Passwort stimmt nicht. Bitte erneut versuchen."));
    ImGui::PopTextWrapPos();
  }
  if (input.pressed(Key::Enter) && !prompt.input.empty()) open = true;
  ImGui::Dummy({0, 10 - ImGui::GetStyle().ItemSpacing.y});
  const char* cancel_label = tr("Cancel", "Abbrechen");
  const char* open_label = tr("Open", "Öffnen");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float cancel_w = ImGui::CalcTextSize(cancel_label).x + style.FramePadding.x * 2;
  const float open_w = std::max(90.0f, ImGui::CalcTextSize(open_label).x + style.FramePadding.x * 2);
  right_align(cancel_w + style.ItemSpacing.x + open_w);
  if (ImGui::Button(cancel_label, {0, 30}) || input.pressed(Key::Escape)) cancel = true;
  ImGui::SameLine();
  if (primary_button(open_label, 90)) open = true;
  end_modal_window();

  if (open) {
    PendingPassword taken = std::move(*app.password_prompt);
    app.password_prompt.reset();
    open_document(app, std::move(taken.bytes), std::move(taken.input), std::move(taken.path), std::move(taken.name));
  } else if (cancel) {
    app.password_prompt.reset();
  }
}

}  // namespace

void begin_modal_window(const char* id, float width, bool min_width_only) {
  const ImGuiIO& io = ImGui::GetIO();
  const float outer = width + DIALOG_PADDING * 2;
  ImGui::SetNextWindowPos({io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSizeConstraints({outer, 0}, {min_width_only ? FLT_MAX : outer, FLT_MAX});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(DIALOG_PADDING, DIALOG_PADDING));
  ImGui::Begin(id, nullptr, DIALOG_FLAGS);
  ImGui::PopStyleVar();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_modal_window() { ImGui::End(); }

bool primary_button(const char* label, float min_width) {
  ImGui::PushStyleColor(ImGuiCol_Button, im_color(ui_color::ACCENT));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0xB0, 0x22, 0x22, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0x9A, 0x1E, 0x1E, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(ui_color::WHITE));
  ImGui::PushStyleColor(ImGuiCol_Border, im_color(ui_color::ACCENT));
  const float width = std::max(min_width, ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2);
  const bool clicked = ImGui::Button(label, {width, 30});
  ImGui::PopStyleColor(5);
  return clicked;
}

void show_dialogs(App& app, FrameInput& input) {
  if (!any_dialog_gate(app)) return;
  show_backdrop();
  if (app.error) error_dialog(app, input);
  if (app.password_prompt) enter_password_dialog(app, input);
}

}  // namespace qv
