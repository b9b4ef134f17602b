#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "pdf/ui_language.hpp"

namespace qv {
namespace {

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Closes the descriptor it owns.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false (with errno set) when closing reported an error.
  bool close() {
    if (fd_ < 0) return true;
    int r = ::close(fd_);
    // Given up even when close fails: Linux has released the number by then, and a second close
    // from the destructor could hit a descriptor another thread was just given.
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

// The steps of a path, without empty and "." ones.
std::vector<std::string_view> path_steps(std::string_view path) {
  std::vector<std::string_view> steps;
  std::size_t start = 0;
  // A trailing slash leaves start equal to the size, which yields one last empty part that is
  // dropped: "/a//./b.pdf/" gives "a" and "b.pdf". The steps are views into the caller's text and
  // must not outlive it.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") steps.push_back(part);
    start = end + 1;
  }
  return steps;
}

// Follows symbolic links from `target` to the file they finally name (which need not exist).
std::expected<std::filesystem::path, int> final_link_target(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  // The bound ends cycles: 39 links in a row still resolve, a 40th gives ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    // A failed lstat counts as the end of the chain, since a target about to be created has no
    // entry yet.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    std::filesystem::path link = std::filesystem::read_symlink(p, ec);
    if (ec) return std::unexpected(ec.value());
    // A relative link starts from the folder that holds it, not the working directory: /a/cur.pdf
    // pointing to v2/x.pdf leads to /a/v2/x.pdf.
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  return std::unexpected(ELOOP);
}

void sync_folder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());  // some file systems cannot; the file itself was synced
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // One write may take fewer bytes than asked, so the loop carries on after those accepted. On
  // false, errno still holds the cause.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// What the user can make of a failed write, in the interface language; none where the system's
// own description says all there is.
const char* write_error_advice(int err) {
  switch (err) {
    case ENOSPC:
      return tr("The disk is full. Free some space, or save the file somewhere else.",
                "Der Datenträger ist voll. Geben Sie Platz frei oder speichern Sie die Datei an einem anderen Ort.");
    case EDQUOT:
      return tr("Your storage quota is used up. Free some space, or save the file somewhere else.",
                "Ihr Speicherkontingent ist aufgebraucht. Geben Sie Platz frei oder speichern Sie die Datei an einem "
                "anderen Ort.");
    case EACCES:
    case EPERM:
      return tr("You have no permission to write there. Save the file in another folder.",
                "Sie haben keine Berechtigung, dort zu schreiben. Speichern Sie die Datei in einem anderen Ordner.");
    case EROFS:
      return tr("The file system is read-only. Save the file somewhere else.",
                "Das Dateisystem ist schreibgeschützt. Speichern Sie die Datei an einem anderen Ort.");
    case EFBIG:
      return tr("The file is too large for this file system. Save it somewhere else.",
                "Die Datei ist zu groß für dieses Dateisystem. Speichern Sie sie an einem anderen Ort.");
    case ENOENT:
    case ENOTDIR:
      return tr("The folder does not exist (any more).", "Den Ordner gibt es nicht (mehr).");
    case EISDIR: return tr("A folder of that name is in the way.", "Ein Ordner dieses Namens steht im Weg.");
    case ENAMETOOLONG: return tr("The name is too long.", "Der Name ist zu lang.");
    case EIO:
      return tr("The disk could not be written to. Check it, or save the file somewhere else.",
                "Auf den Datenträger konnte nicht geschrieben werden. Prüfen Sie ihn oder speichern Sie die Datei an "
                "einem anderen Ort.");
    case ETXTBSY:
    case EBUSY: return tr("Is it open in another program?", "Ist sie in einem anderen Programm geöffnet?");
    default: return nullptr;
  }
}

std::string write_error_text(const std::filesystem::path& target, int err) {
  std::string text = fmt::format("{}\n{}\n\n{}", tr("The file could not be written:", "Die Datei konnte nicht geschrieben werden:"),
                                 path_display_text(target), system_message(err));
  if (const char* advice = write_error_advice(err)) text += fmt::format("\n\n{}", advice);
  return text;
}

// The temporary name fitted to the longest file name the folder takes: what is too long goes
// from its front (whole characters), so the end that tells it from the file and from the other
// files of a job stays. None when that would leave the file's own name.
std::optional<std::string> fitted_temp_name(const std::filesystem::path& folder, std::string name,
                                            const std::filesystem::path& file_name) {
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t limit = longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
  if (name.size() > limit) {
    std::size_t cut = name.size() - limit;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    name.erase(0, cut);
  }
  if (name == file_name.native()) return std::nullopt;
  return name;
}

// Writes `bytes` to a temporary file beside the file that `target` finally names (after its
// links), called `temp_name(file name)` (shortened at the front when the folder takes no name
// that long), flushes it and renames it over that file. 0, or the errno value of the step that
// failed: then the temporary file is gone again and the file untouched.
template <class TempName>
int replace_through_temporary(const std::filesystem::path& target, TempName temp_name,
                              std::span<const std::uint8_t> bytes, mode_t new_file_mode) {
  auto final_target = final_link_target(target);
  if (!final_target) return final_target.error();
  const std::filesystem::path& file = *final_target;
  const std::optional<std::string> temp_file_name =
      fitted_temp_name(file.parent_path(), std::filesystem::path(temp_name(file.filename())).native(), file.filename());
  if (!temp_file_name) return ENAMETOOLONG;
  const std::filesystem::path temp = file.parent_path() / *temp_file_name;

  mode_t mode = new_file_mode;
  bool keep_mode = false;
  if (struct stat st{}; ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    keep_mode = true;
  }

  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return err;
  };

  // A leftover temporary file (or a link planted under its name) is removed, never followed.
  ::unlink(temp.c_str());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  // Whatever stands under the temporary name now is not ours: leave it.
  if (!fd.valid()) return errno;
  if (keep_mode && ::fchmod(fd.get(), mode) != 0) return fail(errno);  // the umask narrowed it
  if (!write_all(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);

  const std::filesystem::path folder = file.parent_path();
  sync_folder(folder);
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(errno);
  sync_folder(folder);
  return 0;
}

}  // namespace

std::string path_display_text(const std::filesystem::path& path) { return sanitize_utf8(path.native()); }

std::filesystem::path canonical_form(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path.lexically_normal();
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal() : canonical;
}

std::string file_name_string(std::string_view path_text) {
  std::vector<std::string_view> steps = path_steps(path_text);
  if (steps.empty() || steps.back() == "..") return {};
  return sanitize_utf8(steps.back());
}

std::string parent_folder_string(std::string_view path_text) {
  std::string_view p = path_text;
  // Removing a slash can expose a "/." and the other way round, hence the loop: "/a/b/./" becomes
  // "/a/b/.", then "/a/b". The second run, on the folder part, turns the "." of "./b.pdf" into "",
  // the same result as for "b.pdf".
  auto trim = [&] {
    for (;;) {
      while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
      if (p.size() > 2 && p.ends_with("/.")) p.remove_suffix(2);
      else if (p == ".") p = {};
      else break;
    }
  };
  trim();
  if (p.empty() || p == "/") return {};
  std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  p = p.substr(0, slash);
  trim();
  return sanitize_utf8(p);
}

std::expected<Bytes, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_size) {
  auto refuse = [&](const struct stat& st) -> std::optional<std::string> {
    if (S_ISDIR(st.st_mode)) return system_message(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::string(tr("This is not a regular file.", "Dies ist keine normale Datei."));
    if (static_cast<std::uint64_t>(st.st_size) > max_size)
      return fmt::format("{} ({} MB).", tr("The file is too large", "Die Datei ist zu groß"), max_size / (1024 * 1024));
    return std::nullopt;
  };
  // Look before opening, so that opening a device or a FIFO cannot block or act.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(system_message(errno));
  if (auto why = refuse(st)) return std::unexpected(*why);

  // The flags cover a path swapped after the stat above: opening a FIFO returns without waiting
  // for a writer, and a terminal does not become the controlling one.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(system_message(errno));
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_message(errno));
  if (auto why = refuse(st)) return std::unexpected(*why);  // replaced in between

  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_message(errno));
    }
    if (n == 0) break;
    // Checked before the chunk is appended, so bytes never exceeds max_size, while a file of
    // exactly that size passes. The size set below is one above the limit, so refuse returns its
    // "too large" text and the dereference is valid.
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_size) {
      st.st_size = static_cast<off_t>(max_size) + 1;  // it grew while being read
      return std::unexpected(*refuse(st));
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

std::expected<LoadedFile, std::string> read_document_file(const std::filesystem::path& path) {
  std::string display = path_display_text(path);
  auto bytes = read_regular_file(path, MAX_DOCUMENT_FILE_SIZE);
  if (!bytes) return std::unexpected(fmt::format("{}\n{}", display, bytes.error()));
  return LoadedFile{file_name_string(path.native()), std::move(*bytes), path};
}

void open_path(const std::filesystem::path& path, LoadPurpose purpose) {
  auto file = read_document_file(path);
  if (!file) {
    post_ui_message(ShowError{fmt::format("{}\n{}", file.error(),
                                          tr("could not be opened.", "konnte nicht geöffnet werden."))});
    return;
  }
  std::vector<LoadedFile> files;
  files.push_back(std::move(*file));
  post_ui_message(FilesLoaded{purpose, std::move(files)});
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes, mode_t new_file_mode) {
  auto temp_name = [](std::filesystem::path name) { return name.replace_extension("quillvane.tmp"); };
  if (int err = replace_through_temporary(target, temp_name, bytes, new_file_mode))
    return std::unexpected(write_error_text(target, err));
  return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  // The whole name goes into the temporary one, so it never meets a save's temporary file.
  auto temp_name = [](const std::filesystem::path& name) { return name.native() + ".quillvane-part"; };
  if (int err = replace_through_temporary(target, temp_name, bytes, 0666))
    return std::unexpected(std::error_code(err, std::system_category()));
  return {};
}

bool names_pdf(std::string_view path_text) {
  std::string name = file_name_string(path_text);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return equals_ignoring_ascii_case(std::string_view(name).substr(dot + 1), "pdf");
}

bool is_word_file(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (std::string_view known : {"doc", "dot", "rtf", "odt", "docx", "docm", "dotx"})
    if (equals_ignoring_ascii_case(ext, known)) return true;
  return false;
}

std::optional<std::string> first_pdf_path(std::span<const std::string>& remaining) {
  while (!remaining.empty()) {
    const std::string& path = remaining.front();
    remaining = remaining.subspan(1);
    if (names_pdf(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> first_convertible_path(std::span<const std::string>& remaining, bool document_open,
                                                  bool any_pdf_dropped) {
  while (!remaining.empty()) {
    const std::string& path = remaining.front();
    remaining = remaining.subspan(1);
    if (names_pdf(path)) continue;
    // With no document open and no PDF dropped, "notes.txt" is returned too; in the other cases
    // only Word names pass.
    if (is_word_file(file_name_string(path)) || (!document_open && !any_pdf_dropped)) return path;
  }
  return std::nullopt;
}

}  // namespace qv
