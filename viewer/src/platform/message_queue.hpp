#pragma once
// The process-wide queue of messages to the interface thread. Workers, the single-instance
// listener and the interface's own file operations post; the per-frame update drains.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"

namespace qv {

// What a set of loaded files is for. Only InsertPdf carries data: the page position.
struct LoadPurpose {
  enum Kind { Open, InsertPdf, MergeAdd, InsertImage, Convert };
  Kind kind = Open;
  std::uint64_t at = 0;  // InsertPdf only

  static LoadPurpose open() { return {Open, 0}; }
  static LoadPurpose insert_pdf(std::uint64_t at) { return {InsertPdf, at}; }
  static LoadPurpose merge_add() { return {MergeAdd, 0}; }
  static LoadPurpose insert_image() { return {InsertImage, 0}; }
  static LoadPurpose convert() { return {Convert, 0}; }
  bool operator==(const LoadPurpose&) const = default;
};

// One file read from disk for the interface.
struct LoadedFile {
  std::string name;                           // display text of the file-name part; empty when there is none
  Bytes bytes;                                // the whole content
  std::optional<std::filesystem::path> path;  // the path as read; absent for dropped files
};

struct ConversionDone {
  std::string name;                          // the Word file's name
  std::string pdf_name;                      // the Word file's stem + ".pdf"
  std::variant<Bytes, std::string> result;   // PDF bytes or an error text
};

// Images made into one PDF off the interface thread.
struct ImagesConverted {
  std::string pdf_name;                     // the first image's name up to its last "." + ".pdf"
  std::size_t count = 0;                    // the images in it
  std::variant<Bytes, std::string> result;  // PDF bytes or an error text
};

// Where a picture read for an image mark goes: the tab that asked for it (by its id), the page
// and the point on it, all as they were when it was asked for.
struct ImageMarkPlace {
  std::uint64_t tab = 0;
  std::uint64_t page = 0;
  Point point;
  bool operator==(const ImageMarkPlace&) const = default;
};

// A picture read for an image mark off the interface thread, or why it could not be.
struct ImageDecoded {
  ImageMarkPlace place;
  std::variant<SharedElementImage, std::string> result;
};

struct FilesLoaded {
  LoadPurpose purpose;
  std::vector<LoadedFile> files;  // in the order chosen, never empty
};

struct ShowError {
  std::string text;
};

struct RaiseWindow {};

using UiMessage = std::variant<ConversionDone, ImagesConverted, ImageDecoded, FilesLoaded, ShowError, RaiseWindow>;

// Appends the message and wakes the interface (once a wake function is installed).
// Any thread, also before the window exists.
void post_ui_message(UiMessage message);

// Takes every queued message, in posting order. Interface thread only.
std::vector<UiMessage> drain_ui_messages();

// Files read for the interface (FilesLoaded), or the failure to read them (ShowError), wait in
// the queue. Any thread.
bool files_waiting();

// The window installs this once it exists; it must be callable from any thread and ask the
// interface for an immediate repaint. Messages posted before then wait for the first frame.
using UiWakeFunction = void (*)();
void set_ui_wake_function(UiWakeFunction wake);

// Asks the interface for a frame through the installed wake function (nothing before one is
// installed). Any thread.
void wake_ui();

}  // namespace qv
