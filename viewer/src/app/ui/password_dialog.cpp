// The password protection dialog: set a password on the active document, change it or remove it.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/frame.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

constexpr float FIELD_WIDTH = 210.0f;

// Puts the field on the line of the label just drawn, starting at the window-relative `x`, so that
// fields under each other line up whatever their labels' widths.
void masked_field(const char* id, std::string& text, float x) {
  ImGui::SameLine();
  ImGui::SetCursorPosX(x);
  ImGui::SetNextItemWidth(FIELD_WIDTH);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, im_color(ui_color::CANVAS));
  password_field(id, text);
  ImGui::PopStyleColor();
  note_item(id);
}

void password_fields(bool is_protected, PasswordForm& form) {
  const char* first = is_protected ? tr("New password", "Neues Passwort") : tr("Password", "Passwort");
  const char* second = tr("Repeat", "Wiederholen");
  const float left = ImGui::GetCursorPosX();
  // Both fields start 12 after the wider label, which keeps the column aligned in either language:
  // with `left` 20 and labels 90 and 60 wide, both start at 122.
  const float field_x = left + std::max(ImGui::CalcTextSize(first).x, ImGui::CalcTextSize(second).x) + 12.0f;

  ImGui::AlignTextToFramePadding();
  colored_text(ui_color::SECONDARY, first);
  note_item("##first_label", first);
  // The focus request applies to the next widget, the first password field. The flag lives in the
  // caller's form, which outlasts the frame; asking every frame would pull the focus back whenever
  // the user moves to the repeat field.
  if (!form.focus_given) {
    ImGui::SetKeyboardFocusHere();
    form.focus_given = true;
  }
  masked_field("##new_password", form.new_password, field_x);
  vertical_space(8);
  ImGui::AlignTextToFramePadding();
  colored_text(ui_color::SECONDARY, second);
  masked_field("##repeat_password", form.repeat, field_x);
}

}  // namespace

// Draws the dialog for one frame and reports what the user decided in it. An answer holding no
// password means remove the protection, one holding a password means set it, and a result with
// neither answer nor cancel means nothing was decided yet. The typed text stays in `form` between
// frames; nothing is applied to a document here.
PasswordDialogResult password_dialog(PasswordForm& form, bool is_protected, const FrameInput& input) {
  PasswordDialogResult result;
  begin_modal_window(PASSWORD_DIALOG_ID, dialog_width(380));
  heading_text(tr("Password protection", "Passwortschutz"));
  wrapped_label(ui_color::SECONDARY,
                is_protected ? tr("This document is password protected. You can remove the protection or set a new password.",
                                  "Dieses Dokument ist passwortgeschützt. Du kannst den Schutz entfernen oder ein neues "
                                  "Passwort festlegen.")
                             : tr("Anyone opening the document will need to enter this password (AES-256 encryption).",
                                  "Wer das Dokument öffnen will, muss dann dieses Passwort eingeben "
                                  "(AES-256-Verschlüsselung)."));
  vertical_space(10);
  password_fields(is_protected, form);
  // The warning waits until something is typed in the repeat field, so it doesn't show while only
  // the first field is being filled.
  if (!form.repeat.empty() && form.repeat != form.new_password) {
    const char* mismatch = tr("The passwords do not match.", "Die Passwörter stimmen nicht überein.");
    wrapped_label(ui_color::ACCENT, mismatch);
    note_item("##mismatch", mismatch);
  }
  // Two empty fields are equal too, so emptiness is checked separately; otherwise an empty
  // password could be set.
  const bool matching = !form.new_password.empty() && form.new_password == form.repeat;
  vertical_space(6);
  {
    ScopedFont small(ui_fonts().get(FontFamily::Proportional, 12));
    wrapped_label(ui_color::SECONDARY, tr("The change is written to the file when you save.",
                                          "Die Änderung wird beim Speichern in die Datei übernommen."));
  }
  if (is_protected) {
    vertical_space(8);
    if (face_button("##remove_protection", icon_text(icon::UNLOCK, tr("Remove protection", "Schutz entfernen"), ui_color::TEXT),
                    {0, 30}))
      result.answer = PasswordAnswer{std::nullopt};
    note_item("##remove_protection");
  }
  vertical_space(12);

  const IconText primary = icon_text(icon::LOCK, is_protected ? tr("Change password", "Passwort ändern")
                                                              : tr("Set password", "Passwort setzen"),
                                     ui_color::WHITE);
  const char* cancel = tr("Cancel", "Abbrechen");
  // The row is placed from widths measured beforehand, so the label and the minimum width of 140
  // have to stay the same as in the buttons drawn below.
  align_row_right({text_button_width(cancel), face_button_width(primary, 140)});
  if (text_button(cancel) || input.pressed(Key::Escape)) result.cancel = true;
  note_item("##password_form_cancel");
  ImGui::SameLine();
  const bool set = face_button("##set_password", primary, {140, 30}, matching ? ButtonFill::Accent : ButtonFill::Grey, matching);
  note_item("##set_password", primary.label);
  // Enter counts as pressing the button, but only with matching passwords. An answer already given
  // by the removal button in this frame is kept, not replaced by the new password.
  if (matching && (set || input.pressed(Key::Enter)) && !result.answer) result.answer = PasswordAnswer{form.new_password};
  end_modal_window();
  return result;
}

}  // namespace qv
