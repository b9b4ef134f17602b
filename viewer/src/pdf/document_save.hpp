#pragma once
// The engine's side of saving the active document: the bytes with the marks written in, and
// where they go (over the document's file, or through the save dialog). What lives outside the
// engine (the dialog, the atomic write, recording the saved file) is reached through SaveHooks,
// which the application fills with its own functions.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "pdf/bytes.hpp"
#include "pdf/document_state.hpp"
#include "pdf/text_layout.hpp"

namespace qv {

// Where a save writes.
enum class SaveTarget {
  Dialog,   // ask for a file (save-as, or a document without a path)
  InPlace,  // over the document's own file
};

SaveTarget choose_save_target(const Document& document, bool save_as);

// A file the save dialog wrote.
struct SavedPath {
  std::filesystem::path path;
  std::string name;  // display text of its file name
};

struct SaveHooks {
  // The save dialog proposing `suggested_name` in `start_folder`; it writes the bytes itself and
  // reports its own failures. None when cancelled or when writing failed.
  std::function<std::optional<SavedPath>(std::string suggested_name, std::optional<std::filesystem::path> start_folder,
                                         Bytes bytes)>
      save_as_dialog;
  // Replaces the file atomically; the error text names the file and the reason.
  std::function<std::expected<void, std::string>(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> bytes)>
      write_file_atomic;
  // Records a successful save (path, name, recent files, not modified, status).
  std::function<void(const std::filesystem::path& path, const std::string& name)> finish_save;
};

struct SaveRequest {
  bool save_as = false;
  float text_scale = 1;
  bool arial_loaded = false;
  std::string stem;                                  // the proposed name without ".pdf"
  std::optional<std::filesystem::path> start_folder;  // the dialog's start folder
};

// Saves the state's document with its marks written in: through the dialog (proposing the stem
// followed by ".pdf") or over its file: without marks its bytes as they are, with marks those
// drawn in (flatten_elements), which keeps the file's shape and protection. True when the file
// was written. Failures of the marks
// set `state.error` to "Saving failed:", a line break and the reason; a failed atomic write
// sets it to the writer's text. The document, its bytes, its password and the marks are not
// changed here.
bool save_marked_document(DocumentState& state, const SaveRequest& request, const TextLayouter& layouter,
                          const SaveHooks& hooks);

}  // namespace qv
