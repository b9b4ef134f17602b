#pragma once
// A helper program that works beside this one: its standard input is what the caller hands it
// (a memory file it filled, or a socket to talk over), descriptor 3 another memory file, its
// standard output a pipe the caller reads while it runs (or /dev/null), its standard error
// /dev/null. It runs in a process group of its own and is killed with that group, and reaped,
// when the object goes, so nothing it started outlives it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pdf/document.hpp"
#include "platform/file_descriptor.hpp"

namespace qv {

// A file in memory only (no disk sees it) holding `bytes`, read from its start by whoever is
// given the descriptor; sealed, so no one can change or grow it. Errors are the system's message.
std::expected<FileDescriptor, std::string> memory_file(const char* name, std::span<const std::byte> bytes);

// One sealed memory file of a document's bytes, handed to every helper of that document, so the
// helpers map one copy between them; none when it cannot be made.
using SharedDocumentFile = std::shared_ptr<const FileDescriptor>;
SharedDocumentFile share_document_file(std::span<const std::uint8_t> bytes);

// The helper's side. All bytes left to read on `fd`, refused above `cap` bytes.
std::expected<std::string, std::string> read_descriptor(int fd, std::size_t cap);
// A read-only mapping of the whole file open on `fd`, unmapped when the last copy of `owner` goes.
struct MappedFile {
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> bytes;
};
std::expected<MappedFile, std::string> map_descriptor(int fd);

// The helper's side: limits this process's address space to what it uses now plus `headroom`
// bytes, so a document that asks for gigabytes makes its allocations fail here instead of
// taking the machine's memory. False when the limit cannot be set.
bool limit_address_space(std::uint64_t headroom);

// The helper's side: the document whose bytes are the memory file on descriptor 3, opened with
// `password` (PDFium loaded first, the descriptor closed, its mapping kept), then this process's
// address space limited to `headroom` beyond what it uses; none when any of it fails.
std::optional<PdfDocument> open_shared_document(const std::optional<std::string>& password, std::uint64_t headroom);

// The helper program `name` beside this program's own file, as it is built and installed;
// empty when there is none that can be run.
std::filesystem::path helper_program(const char* name);

class HelperProcess {
 public:
  // Starts `program` (used as given, no PATH search) without arguments. Errors are the
  // system's message.
  // Its standard output is a pipe read through output() and read_into().
  static std::expected<HelperProcess, std::string> start(const std::filesystem::path& program, const FileDescriptor& input,
                                                         const FileDescriptor& shared);
  // The same with its standard output on /dev/null: `input` is how the two talk.
  static std::expected<HelperProcess, std::string> start_quiet(const std::filesystem::path& program,
                                                               const FileDescriptor& input, const FileDescriptor& shared);
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;
  ~HelperProcess();

  // The read end of its standard output, for poll(); it never blocks.
  int output() const { return output_.get(); }

  enum class Read { some, nothing_yet, ended };
  // Appends what has come on its standard output; `ended` once the helper closed it.
  Read read_into(std::string& buffer);

  // Once its output has ended: waits for the helper and tells whether it exited by itself (with
  // any status) rather than being ended by a signal (a crash, an abort, a kill). Afterwards the
  // object holds no process.
  bool exited_by_itself();

  // Kills the helper's group now without waiting for it (it is reaped when the object goes or
  // ends it). Safe while another thread waits for the helper's answer.
  void kill() const;

 private:
  HelperProcess(pid_t pid, FileDescriptor output) : pid_(pid), output_(std::move(output)) {}
  static std::expected<HelperProcess, std::string> spawn(const std::filesystem::path& program, int input, int output,
                                                         int shared);
  void end();

  pid_t pid_ = -1;
  FileDescriptor output_;
};

}  // namespace qv
