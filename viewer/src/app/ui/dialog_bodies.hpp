#pragma once
// The bodies of the modal dialogs: each draws its form into its modal window and hands back
// what the user answered; the dialog host acts on the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialog_state.hpp"
#include "app/page_texture.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

struct FrameInput;

// The identifiers of the dialogs' windows.
inline constexpr const char* ERROR_DIALOG_ID = "##error_dialog";
inline constexpr const char* ENTER_PASSWORD_DIALOG_ID = "##enter_password_dialog";
inline constexpr const char* PASSWORD_DIALOG_ID = "##password_dialog";
inline constexpr const char* EXPORT_DIALOG_ID = "##export_dialog";
inline constexpr const char* MERGE_DIALOG_ID = "##merge_dialog";
inline constexpr const char* ABOUT_DIALOG_ID = "##about_dialog";

// "That didn't work" with the message; true when acknowledged (OK, Enter or Escape).
bool error_dialog(const std::string& message, const FrameInput& input);

struct OpenOrCancel {
  bool open = false;
  bool cancel = false;
};
// Asks for the password of a file being opened; edits the typed password.
OpenOrCancel enter_password_dialog(PendingPassword& prompt, const FrameInput& input);

// The password protection dialog's answer: a password to set, or none to remove the protection.
struct PasswordAnswer {
  std::optional<std::string> password;
};
struct PasswordDialogResult {
  std::optional<PasswordAnswer> answer;
  bool cancel = false;
};
PasswordDialogResult password_dialog(PasswordForm& form, bool is_protected, const FrameInput& input);

struct ExportDialogResult {
  bool start = false;  // "Export …"
  bool cancel = false;
};
ExportDialogResult export_dialog(ExportOptions& options, std::uint64_t page_count, const FrameInput& input);

enum class MergeAction { None, Add, Merge, Cancel };
// Draws the rows; moving, removing and ticking rows happen inside.
MergeAction merge_dialog(MergeList& list, const FrameInput& input);

// The about box; Close or Escape clears `open`.
void about_dialog(bool& open, std::optional<TextureId> logo, const FrameInput& input);

inline constexpr const char* PRODUCT_NAME = "Quillvane";
inline constexpr const char* PRODUCT_VERSION = "1.6.4";

// One row of the about box's shortcut table: the keys with German key names, the description.
struct ShortcutRow {
  const char* keys;
  const char* english;
  const char* german;
};
inline constexpr ShortcutRow SHORTCUT_ROWS[] = {
    {"Strg+O / S / P", "Open / Save / Print", "Öffnen / Speichern / Drucken"},
    {"Strg+F", "Find", "Suchen"},
    {"Strg+Z / Y", "Undo / Redo", "Rückgängig / Wiederholen"},
    {"Strg+C / X / V", "Copy / Cut / Paste", "Kopieren / Ausschneiden / Einfügen"},
    {"Entf", "Delete element or pages", "Element oder Seiten löschen"},
    {"Strg+Mausrad", "Zoom", "Zoomen"},
    {"Strg+0", "Fit width", "Seitenbreite"},
    {"V H T P W", "Tools", "Werkzeuge"},
};

// The keys as the interface shows them: as stored in German, in English with Strg, Entf and
// Mausrad named Ctrl, Del and wheel.
std::string shortcut_keys_text(std::string_view stored, Lang lang);

}  // namespace qv
