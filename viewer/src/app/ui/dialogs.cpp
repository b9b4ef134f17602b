/*
 * Runs the modal dialogs as one pass per frame over optional fields of the App, where a field that
 * holds a value is an open dialog and resetting it closes the dialog. show_dialogs lays down the
 * backdrop, then hands each open field to its show_ function, which draws the body and turns the
 * returned answer into a reset, a document command or a call into opening, exporting or merging.
 * Bodies sit between begin_modal_window and end_modal_window, which must be paired. Each window is
 * raised as it is drawn, so the final stacking is settled only at the end of the pass.
 */
#include "app/ui/dialogs.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "app/app.hpp"
#include "app/exporting.hpp"
#include "app/merging.hpp"
#include "app/open_documents.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/document_commands.hpp"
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
  // The ID is hashed with the current window's ID stack, so this has to run inside the same window
  // as the field itself.
  const ImGuiID id = ImGui::GetID(label);
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  // The lengths compared are in bytes: five typed bytes against a string that has been emptied
  // gives 5 != 0, and the field loses its active state.
  if (state && ImGui::GetActiveID() == id && static_cast<std::size_t>(state->CurLenA) != text.size()) ImGui::ClearActiveID();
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
  // The backdrop is raised before the dialogs are drawn; raising it after them would cover them
  // and take their clicks.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

// A pop-up a dialog opened (a drop-down list) lies in front of the dialogs, which are brought
// to the front as they are drawn, so that it shows and takes the clicks.
void raise_open_popups() {
  // The stack runs from the outermost pop-up to the innermost, so a nested one ends up on top. An
  // entry has no window until its pop-up is first drawn.
  for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
    if (popup.Window) ImGui::BringWindowToDisplayFront(popup.Window);
}

// The dialogs drawn this frame lie in front of the backdrop, the first of the host's order in
// front of the others, and their pop-ups in front of them all.
void arrange_dialog_windows(const std::vector<const char*>& shown) {
  // Each raise puts a window above those raised before, hence the backward walk: for error and
  // export, export is raised first and error then lands over it.
  for (auto id = shown.rbegin(); id != shown.rend(); ++id)
    if (ImGuiWindow* window = ImGui::FindWindowByName(*id)) ImGui::BringWindowToDisplayFront(window);
  raise_open_popups();
}

void show_error(App& app, FrameInput& input) {
  if (error_dialog(*app.error, input)) app.error.reset();
}

void show_enter_password(App& app, FrameInput& input) {
  const OpenOrCancel answer = enter_password_dialog(*app.password_prompt, input);
  if (answer.open) {
    // The contents are moved out before the reset destroys the prompt, and the reset comes before
    // open_document, so a new prompt set during that call is not wiped afterwards.
    PendingPassword taken = std::move(*app.password_prompt);
    app.password_prompt.reset();
    open_document(app, std::move(taken.bytes), std::move(taken.input), std::move(taken.path), std::move(taken.name));
  } else if (answer.cancel) {
    app.password_prompt.reset();
  }
}

void show_password_protection(App& app, FrameInput& input) {
  // Without a document there is no encryption state to show, so the form is dropped undrawn.
  if (!app.document) {
    app.password_form.reset();
    return;
  }
  PasswordDialogResult result = password_dialog(*app.password_form, app.document->encrypted, input);
  if (result.answer) {
    app.password_form.reset();
    // An empty optional travels on as it is and means that the protection is to be removed.
    run_document_command(app, SetPassword{std::move(result.answer->password)});
  } else if (result.cancel) {
    app.password_form.reset();
  }
}

void show_export(App& app, FrameInput& input) {
  const std::uint64_t pages = app.document ? app.document->pages.size() : 1;
  const ExportDialogResult result = export_dialog(*app.export_options, pages, input);
  if (result.start) {
    // Copied, because the reset on the next line destroys the options that start_export still
    // needs.
    const ExportOptions options = *app.export_options;
    app.export_options.reset();
    start_export(app, options);
  } else if (result.cancel) {
    app.export_options.reset();
  }
}

void show_merge(App& app, FrameInput& input) {
  // Only Cancel closes the dialog here; for Add and Merge the list is left to the functions
  // called.
  switch (merge_dialog(*app.merge_list, input)) {
    case MergeAction::None: break;
    case MergeAction::Cancel: app.merge_list.reset(); break;
    case MergeAction::Add: add_merge_files(app); break;
    case MergeAction::Merge: merge_included_rows(app); break;
  }
}

}  // namespace

void begin_modal_window(const char* id, float width, bool min_width_only) {
  const ImGuiIO& io = ImGui::GetIO();
  const float outer = width + DIALOG_PADDING * 2;
  // The pivot of one half places the window's middle at the display's middle, and doing so each
  // frame keeps it centred while its size follows the content.
  ImGui::SetNextWindowPos({io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  // Equal minimum and maximum pin the width, so a content width of 320 gives 320 + 2 * 16 = 352;
  // the height stays free.
  ImGui::SetNextWindowSizeConstraints({outer, 0}, {min_width_only ? FLT_MAX : outer, FLT_MAX});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(DIALOG_PADDING, DIALOG_PADDING));
  ImGui::Begin(id, nullptr, DIALOG_FLAGS);
  // Begin has already taken the padding for this window, so popping it here keeps it from windows
  // the body opens.
  ImGui::PopStyleVar();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_modal_window() {
  ImGui::End();
  // begin_modal_window has just put the dialog above any open drop-down list, so the list is
  // raised again.
  raise_open_popups();
}

bool error_dialog(const std::string& message, const FrameInput& input) {
  bool acknowledged = false;
  const float width = dialog_width(440);
  begin_modal_window(ERROR_DIALOG_ID, width, true);
  heading_text(tr("That didn't work", "Das hat nicht geklappt"));
  vertical_space(6);
  // A long line wraps before it would leave the window.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width, ImGui::GetIO().DisplaySize.x - 120));
  ImGui::TextUnformatted(message.c_str());
  ImGui::PopTextWrapPos();
  note_item("##error_message", message);
  vertical_space(12);
  align_right(80);
  if (primary_button("OK", 80)) acknowledged = true;
  note_item("##error_ok");
  end_modal_window();
  return acknowledged || input.pressed(Key::Enter) || input.pressed(Key::Escape);
}

OpenOrCancel enter_password_dialog(PendingPassword& prompt, const FrameInput& input) {
  OpenOrCancel answer;
  const float width = dialog_width(320);
  begin_modal_window(ENTER_PASSWORD_DIALOG_ID, width);
  heading_text(tr("Enter password", "Passwort eingeben"));
  wrapped_label(ui_color::SECONDARY, tr("This document is password protected.", "Dieses Dokument ist passwortgeschützt."));
  vertical_space(8);
  // Comes before the focus check below: once the field has let go, no item is active and the
  // keyboard focus is requested again in this same frame.
  follow_replaced_text("##password", prompt.input);
  // The field keeps the keyboard focus; a button being pressed keeps its click.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(width);
  password_field("##password", prompt.input);
  note_item("##password");
  if (prompt.tried) {
    const char* warning = tr("Wrong password. Please try again.", "Das Passwort stimmt nicht. Bitte erneut versuchen.");
    wrapped_label(ui_color::ACCENT, warning);
    note_item("##wrong_password", warning);
  }
  // Enter on an empty field is ignored, so the dialog stays open.
  if (input.pressed(Key::Enter) && !prompt.input.empty()) answer.open = true;
  vertical_space(10);
  const char* cancel = tr("Cancel", "Abbrechen");
  const char* open = tr("Open", "Öffnen");
  // The widths have to be known before the buttons are drawn; the 90 given for Open matches the
  // one passed to its button.
  align_row_right({text_button_width(cancel), text_button_width(open, 90)});
  if (text_button(cancel) || input.pressed(Key::Escape)) answer.cancel = true;
  note_item("##password_cancel");
  ImGui::SameLine();
  if (primary_button(open, 90)) answer.open = true;
  note_item("##password_open");
  end_modal_window();
  return answer;
}

void show_dialogs(App& app, FrameInput& input) {
  if (!any_dialog_open(app)) return;
  show_backdrop();
  std::vector<const char*> shown;
  if (app.error) {
    // The name is noted before the dialog runs, since its answer may clear the field. The fields
    // are tested in turn, so one set by an earlier dialog's answer is drawn in this frame, while
    // one whose turn has passed waits for the next.
    shown.push_back(ERROR_DIALOG_ID);
    show_error(app, input);
  }
  if (app.password_prompt) {
    shown.push_back(ENTER_PASSWORD_DIALOG_ID);
    show_enter_password(app, input);
  }
  if (app.password_form) {
    // Listed under the same condition that show_password_protection uses for drawing, so only
    // windows drawn this frame are arranged.
    if (app.document) shown.push_back(PASSWORD_DIALOG_ID);
    show_password_protection(app, input);
  }
  if (app.export_options) {
    shown.push_back(EXPORT_DIALOG_ID);
    show_export(app, input);
  }
  if (app.merge_list) {
    shown.push_back(MERGE_DIALOG_ID);
    show_merge(app, input);
  }
  if (app.about_open) {
    shown.push_back(ABOUT_DIALOG_ID);
    about_dialog(app.about_open, app.logo, input);
  }
  arrange_dialog_windows(shown);
}

}  // namespace qv
