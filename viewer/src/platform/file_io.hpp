#pragma once
// Reading files for the interface, the atomic save through a temporary file beside the target,
// and sorting the paths of files dropped on the window.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

#include "pdf/bytes.hpp"
#include "pdf/text_encoding.hpp"
#include "platform/message_queue.hpp"

namespace qv {

// Documents larger than this are refused when read.
inline constexpr std::uint64_t MAX_DOCUMENT_FILE_SIZE = std::uint64_t{1} << 30;  // 1 GiB

// The display text of a path: its bytes as UTF-8, invalid sequences replaced.
std::string path_display_text(const std::filesystem::path& path);

// The absolute form of a path with links resolved where they exist; where the file system
// cannot tell (a part is unreadable), the lexically normal absolute form.
std::filesystem::path canonical_form(const std::filesystem::path& path);

// The last component of a path when it is a plain name; empty for a root, for "." or ".."
// as the last step, and for an empty path. Trailing slashes are ignored.
std::string file_name_string(std::string_view path_text);

// The folder part of a path text (empty when it has none): "/a/b.pdf" gives "/a",
// "/b.pdf" gives "/", "b.pdf" and "/" give "".
std::string parent_folder_string(std::string_view path_text);

// Reads a whole regular file of at most `max_size` bytes. Anything else (a folder, a FIFO,
// a device) is refused at once, without blocking. The error is a description of the failure.
std::expected<Bytes, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_size);

// Reads a document for the interface. The error text is the path's display text, "\n" and
// the description of the failure.
std::expected<LoadedFile, std::string> read_document_file(const std::filesystem::path& path);

// Reads the file and posts FilesLoaded with it, or ShowError naming the path, the failure and
// "could not be opened.". Any thread.
void open_path(const std::filesystem::path& path, LoadPurpose purpose);

// Writes `bytes` to a temporary file beside the target (the target's extension replaced by
// "quillvane.tmp"), flushes it to disk and renames it over the target. A symbolic link is
// written through to the file it names; an existing target keeps its permission bits, a new
// one gets `new_file_mode` (less the umask). On failure the temporary file is removed, the
// target is untouched, and the error text names the target and the system's description, then
// says what that means for the user (a full disk, no permission, a read-only file system …);
// only a file in use is asked about as open in another program.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes,
                                                   mode_t new_file_mode = 0666);

// As write_file_atomic, for the files a job writes: the temporary file is the file name with
// ".quillvane-part" added, a new file gets mode 0666 less the umask, and the error is the
// system's.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes);

// The file name's extension (after its last ".", when that is not its first character) is
// "pdf" in any letter case.
bool names_pdf(std::string_view path_text);

// The extension (after the last ".", the whole name without one) is doc, dot, rtf, odt,
// docx, docm or dotx, in any ASCII case: a Word document, converted when opened.
bool is_word_file(std::string_view name);

// Sorting dropped paths: each call takes paths off the front of `remaining` up to and
// including the one it returns (all of them when it returns none), so calling it until it
// returns none visits every match in drop order.
std::optional<std::string> first_pdf_path(std::span<const std::string>& remaining);

// The next path that does not name a PDF and is a Word document by its file name, or, when
// no document is open and no dropped file named a PDF, any such path.
std::optional<std::string> first_convertible_path(std::span<const std::string>& remaining, bool document_open,
                                                  bool any_pdf_dropped);

}  // namespace qv
