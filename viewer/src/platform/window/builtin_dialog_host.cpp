/*
 * Builds a form or chooser from each request and blocks in ModalLoop::run, which calls the draw
 * function once a frame until it returns true. The drawing leaves the answer in that local form,
 * where it is read after the loop. A stop signal can end the loop first, so an unset answer counts
 * as a cancelled dialog.
 */
#include "platform/window/builtin_dialog_host.hpp"

#include "app/ui/builtin_dialogs.hpp"
#include "platform/window/modal_loop.hpp"

namespace qv {

namespace {

std::vector<std::filesystem::path> run_chooser(ModalLoop& loop, FileChooser chooser) {
  loop.run([&] { return draw_file_chooser(chooser); });
  return chooser.answer ? std::move(*chooser.answer) : std::vector<std::filesystem::path>{};
}

template <class T>
DialogResult<T> single(std::vector<std::filesystem::path> paths) {
  // An empty list gives an empty optional; of several paths only the first is kept.
  if (paths.empty()) return std::optional<T>{};
  return std::optional<T>{std::move(paths.front())};
}

}  // namespace

DialogResult<std::vector<std::filesystem::path>> BuiltinFileDialogs::open_files(const OpenFilesRequest& request) {
  std::vector<std::filesystem::path> paths = run_chooser(loop_, open_files_chooser(request));
  if (paths.empty()) return std::optional<std::vector<std::filesystem::path>>{};
  return std::optional{std::move(paths)};
}

DialogResult<std::filesystem::path> BuiltinFileDialogs::save_file(const SaveFileRequest& request) {
  return single<std::filesystem::path>(run_chooser(loop_, save_file_chooser(request)));
}

DialogResult<std::filesystem::path> BuiltinFileDialogs::choose_folder(const FolderRequest& request) {
  return single<std::filesystem::path>(run_chooser(loop_, folder_chooser(request)));
}

std::expected<MessageAnswer, std::string> BuiltinFileDialogs::message_box(const MessageRequest& request) {
  MessageBoxForm form{request, std::nullopt};
  loop_.run([&] { return draw_message_box(form); });
  return form.answer.value_or(MessageAnswer::Cancel);
}

std::optional<PrintDialogAnswer> BuiltinPrintDialog::present(const PrintDialogRequest& request) {
  PrintDialogForm form = print_dialog_form(request);
  loop_.run([&] { return draw_print_dialog(form); });
  // The answer is an optional within an optional; an unset outer one and an empty inner one both
  // return nullopt.
  return form.answer ? *form.answer : std::nullopt;
}

}  // namespace qv
