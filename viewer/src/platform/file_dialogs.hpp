#pragma once
// The modal dialogs of the interface: open, save, folder, message box. They all go through one
// FileDialogs implementation: zenity, else kdialog, run as a child process, else a fallback
// the window supplies. Every call is synchronous on the interface thread; files that were
// read are posted to the message queue, never handled inside the call.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"
#include "platform/message_queue.hpp"

namespace qv {

// A display name and extensions without the dot; "*" matches every file.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

struct OpenFilesRequest {
  std::vector<FileFilter> filters;  // in order; the first is selected
  bool multiple = false;
  std::optional<std::filesystem::path> start_folder;
};

struct SaveFileRequest {
  std::vector<FileFilter> filters;
  std::string suggested_name;
  std::optional<std::filesystem::path> start_folder;
  bool confirm_overwrite = false;  // the dialog itself asks before an existing file is chosen
};

struct FolderRequest {
  std::string title;
  std::optional<std::filesystem::path> start_folder;
};

enum class MessageIcon { Error, Warning };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };  // Cancel: any other way of closing the box

struct MessageRequest {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::Error;
  MessageButtons buttons = MessageButtons::Ok;
};

// A chosen value, none when the user cancelled, or the text of why no dialog could be shown.
template <class T>
using DialogResult = std::expected<std::optional<T>, std::string>;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogResult<std::vector<std::filesystem::path>> open_files(const OpenFilesRequest& request) = 0;
  virtual DialogResult<std::filesystem::path> save_file(const SaveFileRequest& request) = 0;
  virtual DialogResult<std::filesystem::path> choose_folder(const FolderRequest& request) = 0;
  virtual std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) = 0;
};

// Stands in where no dialog program can be used; the window replaces it with dialogs of its
// own. Every call fails with no_dialog_available_text().
class UnavailableDialogs final : public FileDialogs {
 public:
  DialogResult<std::vector<std::filesystem::path>> open_files(const OpenFilesRequest&) override;
  DialogResult<std::filesystem::path> save_file(const SaveFileRequest&) override;
  DialogResult<std::filesystem::path> choose_folder(const FolderRequest&) override;
  std::expected<MessageAnswer, std::string> message_box(const MessageRequest&) override;
};

std::string no_dialog_available_text();

// The X11 window the dialogs are placed over, when there is one.
using ParentWindow = std::optional<std::uint64_t>;

std::unique_ptr<FileDialogs> make_zenity_dialogs(std::filesystem::path program, ParentWindow parent = {});
std::unique_ptr<FileDialogs> make_kdialog_dialogs(std::filesystem::path program, ParentWindow parent = {});

// zenity, else kdialog, when one is on PATH and a display is set, with `fallback` asking
// whatever the program cannot show (it does not start, or ends with an error instead of an
// answer); else `fallback` alone (UnavailableDialogs when none is given).
std::unique_ptr<FileDialogs> make_system_dialogs(ParentWindow parent = {},
                                                 std::unique_ptr<FileDialogs> fallback = nullptr);

// The filters of the open dialog for each purpose, named in the current language.
std::vector<FileFilter> open_dialog_filters(LoadPurpose purpose);

// Shows the open dialog and reads every chosen file: one ShowError per unreadable file at
// once, then one FilesLoaded with the readable ones. Cancelling posts nothing.
void open_files_dialog(FileDialogs& dialogs, LoadPurpose purpose, bool multiple,
                       std::optional<std::filesystem::path> start_folder);

struct SavedFile {
  std::filesystem::path path;  // the path written
  std::string name;            // display text of its file name
};

// The save dialog for a PDF: ".pdf" is added to a name without extension before an existing
// file is asked about; then the bytes are written atomically. None when cancelled or when
// writing failed (the failure is posted as ShowError).
std::optional<SavedFile> save_as_dialog(FileDialogs& dialogs, std::string suggested_name,
                                        std::optional<std::filesystem::path> start_folder, Bytes bytes);

struct ExportTarget {
  enum Kind { Folder, File };
  Kind kind = Folder;
  std::filesystem::path path;
  bool operator==(const ExportTarget&) const = default;
};

struct ExportProposal {
  std::string file_name;
  std::string extension;  // "png" or "jpg"
};

// With a proposal a save dialog for that one file, else a folder picker. None when cancelled.
std::optional<ExportTarget> choose_export_target(FileDialogs& dialogs, std::optional<ExportProposal> proposal);

// "The document has changed. Save changes?": 1 = Yes, 0 = No, 2 = Cancel or closed.
int ask_save_changes(FileDialogs& dialogs);

// An error box titled "Quillvane" with one OK button. The error tells that none could be shown.
std::expected<void, std::string> show_message_box(FileDialogs& dialogs, std::string_view text);

}  // namespace qv
