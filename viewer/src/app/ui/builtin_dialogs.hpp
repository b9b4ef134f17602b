#pragma once
// The interface's own stand-ins for the desktop's dialogs, used where neither zenity nor
// kdialog can be run: a file chooser (open, save, folder), a message box and the print
// dialog. Each is a form drawn one frame at a time; the window runs the frames until the
// form has its answer.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_dialogs.hpp"
#include "print/print_dialog.hpp"

namespace qv {

// One entry of a chooser's folder.
struct FolderEntry {
  std::string name;
  bool folder = false;
};

struct FileChooser {
  enum Mode { OpenFiles, SaveFile, ChooseFolder };
  Mode mode = OpenFiles;
  std::string title;
  std::vector<FileFilter> filters;  // open and save: the first is selected
  bool multiple = false;            // open: several files may be chosen
  bool confirm_overwrite = false;   // save: asks before an existing file is chosen

  std::filesystem::path folder;   // the folder shown
  std::size_t filter = 0;         // the selected filter
  std::string name;               // save: the file name typed
  std::set<std::string> selected; // open: the names picked in `folder`
  bool asking_overwrite = false;

  // The answer: none while the form is open; then the chosen paths (empty: cancelled).
  std::optional<std::vector<std::filesystem::path>> answer;

  // What the form lists, read again when the folder, the filter or the mode changes.
  struct Listing {
    std::filesystem::path folder;
    std::size_t filter = 0;
    Mode mode = OpenFiles;
    std::expected<std::vector<FolderEntry>, std::string> entries;
  };
  std::optional<Listing> listing;
};

// A chooser for a request, starting in its start folder (else the home folder).
FileChooser open_files_chooser(const OpenFilesRequest& request);
FileChooser save_file_chooser(const SaveFileRequest& request);
FileChooser folder_chooser(const FolderRequest& request);

// The entries `chooser` lists in its folder: folders first, then the files its filter
// matches (none in folder mode), each group by name; hidden entries left out. The error
// text when the folder cannot be read.
std::expected<std::vector<FolderEntry>, std::string> list_folder(const FileChooser& chooser);

// The filter matches the name: "*" or the name's extension, compared without letter case.
bool filter_matches(const FileFilter& filter, std::string_view name);

// Draws one frame of the chooser; true once it has its answer.
bool draw_file_chooser(FileChooser& chooser);

struct MessageBoxForm {
  MessageRequest request;
  std::optional<MessageAnswer> answer;
};

// Draws one frame of the message box; true once it has its answer.
bool draw_message_box(MessageBoxForm& form);

struct PrintDialogForm {
  PrintDialogRequest request;
  PrintDialogAnswer choice;  // edited by the form; starts from the request
  std::optional<std::optional<PrintDialogAnswer>> answer;  // none while open; then the answer or none
};

PrintDialogForm print_dialog_form(const PrintDialogRequest& request);

// Draws one frame of the print dialog; true once it has its answer.
bool draw_print_dialog(PrintDialogForm& form);

}  // namespace qv
