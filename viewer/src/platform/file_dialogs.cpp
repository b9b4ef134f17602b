/*
 * Runs the open, save, export and question dialogs on whichever FileDialogs it is given. Each
 * function builds a request and sorts the result into error, cancel or value: a cancel ends
 * quietly, and errors are posted as ShowError, except in show_message_box, which returns its error
 * to the caller. Opened files are read here and posted as one message, and a saved document is
 * written before the function returns, while an export only yields the chosen path.
 */
#include "platform/file_dialogs.hpp"

#include <sys/stat.h>

#include <utility>

#include <fmt/format.h>

#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"

namespace qv {
namespace {

const std::vector<std::string>& image_extensions() {
  static const std::vector<std::string> list = {"jpg", "jpeg", "png", "bmp", "gif", "webp", "tif", "tiff"};
  return list;
}

const std::vector<std::string>& word_extensions() {
  static const std::vector<std::string> list = {"docx", "doc", "docm", "dotx", "dot", "rtf", "odt"};
  return list;
}

// Concatenates the lists in the order given. They come as pointers because an initializer_list of
// vectors would copy each of them.
std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> all;
  for (const auto* l : lists) all.insert(all.end(), l->begin(), l->end());
  return all;
}

FileFilter pdf_filter() { return {tr("PDF documents", "PDF-Dokumente"), {"pdf"}}; }
FileFilter all_files_filter() { return {tr("All files", "Alle Dateien"), {"*"}}; }

// lstat does not follow links, so a symbolic link with a missing target still counts as existing
// and the user is asked before it is replaced.
bool exists_as_entry(const std::filesystem::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The file name contains no "." after its first character.
bool lacks_extension(const std::filesystem::path& path) {
  // The search starts at index 1 so that a leading dot doesn't count: ".notes" lacks an extension,
  // "a.pdf" has one, and so does "report." with its closing dot.
  std::string name = path.filename().native();
  return name.size() < 2 || name.find('.', 1) == std::string::npos;
}

// Yes when the user agrees to replace `path`; none after an error (already posted).
std::optional<bool> confirm_replace(FileDialogs& dialogs, const std::filesystem::path& path) {
  std::string name = file_name_string(path_display_text(path));
  MessageRequest question{
      "Quillvane",
      ui_is_german() ? fmt::format("„{}“ ist bereits vorhanden. Soll die Datei ersetzt werden?", name)
                     : fmt::format("“{}” already exists. Do you want to replace it?", name),
      MessageIcon::Warning, MessageButtons::YesNo};
  auto answer = dialogs.message_box(question);
  if (!answer) {
    post_ui_message(ShowError{answer.error()});
    return std::nullopt;
  }
  // No and closing the box both give false, which sends save_as_dialog back to its file dialog;
  // only an error gives none.
  return *answer == MessageAnswer::Yes;
}

}  // namespace

std::vector<FileFilter> open_dialog_filters(LoadPurpose purpose) {
  const std::vector<std::string> pdf = {"pdf"};
  switch (purpose.kind) {
    // The dialog starts with the first filter, so the one covering all supported types leads.
    case LoadPurpose::Open:
      return {{tr("PDF, images and Word documents", "PDF, Bilder und Word-Dokumente"),
               joined({&pdf, &image_extensions(), &word_extensions()})},
              pdf_filter(),
              all_files_filter()};
    case LoadPurpose::InsertPdf:
    case LoadPurpose::MergeAdd:
      return {pdf_filter(), all_files_filter()};
    case LoadPurpose::InsertImage:
      return {{tr("Images", "Bilder"), image_extensions()}};
    case LoadPurpose::Convert:
      return {{tr("Images and Word documents", "Bilder und Word-Dokumente"),
               joined({&image_extensions(), &word_extensions()})},
              {tr("Images", "Bilder"), image_extensions()},
              {tr("Word documents", "Word-Dokumente"), word_extensions()}};
  }
  return {all_files_filter()};
}

void open_files_dialog(FileDialogs& dialogs, LoadPurpose purpose, bool multiple,
                       std::optional<std::filesystem::path> start_folder) {
  auto chosen = dialogs.open_files({open_dialog_filters(purpose), multiple, std::move(start_folder)});
  if (!chosen) {
    post_ui_message(ShowError{chosen.error()});
    return;
  }
  // This tests the optional, not the list: none means the user cancelled.
  if (!*chosen) return;
  std::vector<LoadedFile> files;
  for (const std::filesystem::path& path : **chosen) {
    auto file = read_document_file(path);
    if (file) files.push_back(std::move(*file));
    else post_ui_message(ShowError{file.error()});
  }
  // The purpose travels with the files, so the receiver can tell what they were opened for. When
  // no file was readable, the errors posted above are all that is sent.
  if (!files.empty()) post_ui_message(FilesLoaded{purpose, std::move(files)});
}

std::optional<SavedFile> save_as_dialog(FileDialogs& dialogs, std::string suggested_name,
                                        std::optional<std::filesystem::path> start_folder, Bytes bytes) {
  std::filesystem::path chosen;
  // Repeats until the chosen name is free or the user agrees to replace the file; cancelling or an
  // error leaves the function without writing.
  for (;;) {
    // The dialog's own overwrite question stays off because it would concern the name as typed:
    // for "report" it would not notice an existing "report.pdf", the file written after the
    // extension is added.
    SaveFileRequest request{{{tr("PDF document", "PDF-Dokument"), {"pdf"}}}, suggested_name, start_folder, false};
    auto result = dialogs.save_file(request);
    if (!result) {
      post_ui_message(ShowError{result.error()});
      return std::nullopt;
    }
    if (!*result) return std::nullopt;
    chosen = std::move(**result);
    if (lacks_extension(chosen)) chosen += ".pdf";
    // The question comes after the extension was added, so it is about the file written.
    if (!exists_as_entry(chosen)) break;
    std::optional<bool> replace = confirm_replace(dialogs, chosen);
    if (!replace) return std::nullopt;
    if (*replace) break;
    // After a refusal the dialog opens again where the user was: "/docs/report.pdf" presets
    // "report.pdf" in "/docs".
    suggested_name = chosen.filename().native();
    start_folder = chosen.parent_path();
  }

  if (auto written = write_file_atomic(chosen, bytes); !written) {
    post_ui_message(ShowError{written.error()});
    return std::nullopt;
  }
  // The name must be taken before chosen is moved into the result on the next line.
  std::string name = file_name_string(chosen.native());
  return SavedFile{std::move(chosen), std::move(name)};
}

std::optional<ExportTarget> choose_export_target(FileDialogs& dialogs, std::optional<ExportProposal> proposal) {
  if (proposal) {
    std::string filter_name = proposal->extension == "png" ? tr("PNG image", "PNG-Bild") : tr("JPG image", "JPG-Bild");
    // Here the dialog asks about overwriting itself, since the chosen path is returned as it is,
    // with no extension added afterwards.
    SaveFileRequest request{{{filter_name, {proposal->extension}}}, proposal->file_name, std::nullopt, true};
    auto result = dialogs.save_file(request);
    if (!result) {
      post_ui_message(ShowError{result.error()});
      return std::nullopt;
    }
    if (!*result) return std::nullopt;
    return ExportTarget{ExportTarget::File, std::move(**result)};
  }
  // Without a proposal only a folder is chosen; the Folder kind tells the caller that the path is
  // not a file name.
  auto result = dialogs.choose_folder(
      {tr("Choose a folder for the images", "Zielordner für die Bilder wählen"), std::nullopt});
  if (!result) {
    post_ui_message(ShowError{result.error()});
    return std::nullopt;
  }
  if (!*result) return std::nullopt;
  return ExportTarget{ExportTarget::Folder, std::move(**result)};
}

int ask_save_changes(FileDialogs& dialogs) {
  auto answer = dialogs.message_box({"Quillvane",
                                     tr("The document has changed. Save changes?",
                                        "Das Dokument wurde geändert. Änderungen speichern?"),
                                     MessageIcon::Warning, MessageButtons::YesNoCancel});
  if (!answer) {
    // Without an answer nothing may be discarded: treat it as Cancel.
    post_ui_message(ShowError{answer.error()});
    return 2;
  }
  if (*answer == MessageAnswer::Yes) return 1;
  if (*answer == MessageAnswer::No) return 0;
  // Closing the box counts as Cancel, the same as pressing it, so only an explicit No returns 0.
  return 2;
}

std::expected<void, std::string> show_message_box(FileDialogs& dialogs, std::string_view text) {
  auto answer = dialogs.message_box({"Quillvane", std::string(text), MessageIcon::Error, MessageButtons::Ok});
  // How the box was closed doesn't matter: Ok and Cancel both mean that it was shown.
  if (!answer) return std::unexpected(answer.error());
  return {};
}

}  // namespace qv
