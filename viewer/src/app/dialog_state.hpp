#pragma once
// The states of the modal dialogs that the App holds; a dialog is open while its state is set.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/export_job.hpp"
#include "pdf/bytes.hpp"

namespace qv {

// A file waiting for its password while the enter-password dialog is shown.
struct PendingPassword {
  std::string input;                          // the password being typed; empty when made
  std::optional<std::filesystem::path> path;  // handed on unchanged to the next try
  std::optional<std::string> name;            // display name, handed on unchanged
  SharedBytes bytes;                          // shared with the next try, never copied
  bool tried = false;  // the try that asked already gave a password: "Wrong password" shows
};

// One row of the merge dialog.
struct MergeEntry {
  std::string name;
  Bytes bytes;                      // the PDF to merge (an open tab's: marks written in, no password)
  std::optional<std::string> path;  // shown as the row's hover text
  bool include = true;              // the row takes part in the merge
  bool open_tab = false;            // made from an open tab
};

// The merge dialog's state.
struct MergeList {
  std::optional<std::uint64_t> moved_row;  // the highlighted row
  std::vector<MergeEntry> rows;            // in merge order
};

// The password protection dialog's state.
struct PasswordForm {
  std::string new_password;
  std::string repeat;
  bool focus_given = false;  // the first field has had the keyboard focus since the dialog opened
};

enum class PageChoice { All, Current, Range };

// The export dialog's state.
struct ExportOptions {
  std::uint64_t range_from = 1;  // 1-based
  std::uint64_t range_to = 1;    // 1-based
  std::uint32_t dpi = 150;
  PageChoice pages = PageChoice::Current;
  ExportFormat format = ExportFormat::Png;
};

}  // namespace qv
