#pragma once
// The interface's own dialogs run in the window's modal loop: the fallback for the desktop's
// file dialogs and message boxes, and the print dialog.

#include "platform/file_dialogs.hpp"
#include "print/print_dialog.hpp"

namespace qv {

class ModalLoop;

class BuiltinFileDialogs final : public FileDialogs {
 public:
  explicit BuiltinFileDialogs(ModalLoop& loop) : loop_(loop) {}
  DialogResult<std::vector<std::filesystem::path>> open_files(const OpenFilesRequest& request) override;
  DialogResult<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  DialogResult<std::filesystem::path> choose_folder(const FolderRequest& request) override;
  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override;

 private:
  ModalLoop& loop_;
};

class BuiltinPrintDialog final : public PrintDialogPresenter {
 public:
  explicit BuiltinPrintDialog(ModalLoop& loop) : loop_(loop) {}
  std::optional<PrintDialogAnswer> present(const PrintDialogRequest& request) override;

 private:
  ModalLoop& loop_;
};

}  // namespace qv
