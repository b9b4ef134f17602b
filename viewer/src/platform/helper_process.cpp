/*
 * Starts helper programs with a fixed set of descriptors, reads what they print, and kills them as
 * a whole process group. The calling side puts a document into a sealed memory file and hands it
 * on through spawn, which gives the child its input as 0, its output as 1 and the shared file as
 * 3. On the helper's side open_shared_document maps descriptor 3, loads the PDF and then caps the
 * address space. A positive pid_ means a child not yet reaped, and the kill aimed at -pid_ needs
 * that child to lead a group of its own.
 */
#include "platform/helper_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "pdf/pdfium.hpp"
#include "platform/child_spawn.hpp"

extern char** environ;

namespace qv {
namespace {

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

std::expected<FileDescriptor, std::string> memory_file(const char* name, std::span<const std::byte> bytes) {
  FileDescriptor file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::unexpected(system_message(errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a full disk, or the loop could spin without end.
    if (n <= 0) return std::unexpected(system_message(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  // The seals come after the last write, since they forbid writing and resizing to everyone who
  // holds the file; a mapping of it can therefore not be cut short. The rewind is needed because
  // copies of a descriptor share one offset: a reader in the helper would otherwise start at the
  // end.
  if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
      ::lseek(file.get(), 0, SEEK_SET) != 0)
    return std::unexpected(system_message(errno));
  return file;
}

SharedDocumentFile share_document_file(std::span<const std::uint8_t> bytes) {
  auto file = memory_file("quillvane-document", std::as_bytes(bytes));
  if (!file) return nullptr;
  return std::make_shared<const FileDescriptor>(std::move(*file));
}

std::expected<std::string, std::string> read_descriptor(int fd, std::size_t cap) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_message(errno));
    if (n == 0) return bytes;
    // Checked before appending, so the text never exceeds the cap. With a cap of 10, ten bytes
    // pass and an eleventh gives EFBIG.
    if (bytes.size() + static_cast<std::size_t>(n) > cap) return std::unexpected(system_message(EFBIG));
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

std::expected<MappedFile, std::string> map_descriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(system_message(errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file gets a dummy owner and an empty span.
  if (size == 0) return MappedFile{std::make_shared<int>(0), {}};
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return std::unexpected(system_message(errno));
  // The bytes stay valid only as long as some copy of this owner lives; the last one unmaps them.
  std::shared_ptr<const void> owner(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  return MappedFile{std::move(owner), {static_cast<const std::uint8_t*>(mapped), size}};
}

// The limit is what is in use now plus `headroom`: 50,000 pages of 4096 bytes and a headroom of
// 100,000,000 give 304,800,000 bytes. Lowering the hard limit too keeps an unprivileged process
// from raising it again.
bool limit_address_space(std::uint64_t headroom) {
  // The first field of statm: the size of the address space, in pages.
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return false;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  if (!read) return false;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  // A lower limit handed down stays.
  const rlim_t wanted = static_cast<rlim_t>(pages * page + headroom);
  if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_max = wanted;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// The limit is set last, so the mapped file and the loaded library count as already used and the
// headroom is left for later work. If it cannot be set, no document is returned.
std::optional<PdfDocument> open_shared_document(const std::optional<std::string>& password, std::uint64_t headroom) {
  const auto file = map_descriptor(3);
  if (!file || !find_and_load_pdfium()) return std::nullopt;
  ::close(3);  // the mapping stays
  auto document = load_pdf_bytes(file->owner, file->bytes, password);
  if (!document || !limit_address_space(headroom)) return std::nullopt;
  return std::move(*document);
}

std::filesystem::path helper_program(const char* name) {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path helper = executable.parent_path() / name;
  return ::access(helper.c_str(), X_OK) == 0 ? helper : std::filesystem::path();
}

std::expected<HelperProcess, std::string> HelperProcess::spawn(const std::filesystem::path& program, int input, int output,
                                                               int shared) {
  ChildSpawn spawn;
  // A source numbered like one of the targets could be overwritten before its turn: a shared
  // descriptor that was 1 would be lost when the output is placed there.
  const int from[3] = {spawn.clear_of_standard(input), output < 0 ? -1 : spawn.clear_of_standard(output),
                       spawn.clear_of_standard(shared)};
  if (int e = spawn.error()) return std::unexpected(system_message(e));
  std::string path = program.string();
  std::vector<char*> argv = {path.data(), nullptr};
  posix_spawn_file_actions_t* actions = spawn.actions();
  // These functions return the error instead of setting errno, so `e` carries the first failure
  // past the remaining steps. The child runs the actions in the order added; closing from 4
  // upwards must stay last, as the sources may lie there.
  int e = posix_spawn_file_actions_adddup2(actions, from[0], 0);
  if (!e) e = from[1] < 0 ? posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0)
                          : posix_spawn_file_actions_adddup2(actions, from[1], 1);
  if (!e) e = posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(actions, from[2], 3);
  // Descriptors other threads opened without close-on-exec must not reach the helper.
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(actions, 4);
  pid_t pid = -1;
  if (!e) e = posix_spawn(&pid, path.c_str(), actions, spawn.attributes(), argv.data(), environ);
  if (e) return std::unexpected(system_message(e));
  return HelperProcess(pid, FileDescriptor());
}

std::expected<HelperProcess, std::string> HelperProcess::start(const std::filesystem::path& program,
                                                               const FileDescriptor& input, const FileDescriptor& shared) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_message(errno));
  FileDescriptor output(fds[0]);
  // Closed here on return, so that the read end reports the end once the helper's side has closed
  // its copies.
  const FileDescriptor output_write(fds[1]);
  // Only the read end becomes non-blocking; the helper's writes still wait when the pipe is full.
  if (::fcntl(output.get(), F_SETFL, O_NONBLOCK) != 0) return std::unexpected(system_message(errno));
  auto started = spawn(program, input.get(), output_write.get(), shared.get());
  if (started) started->output_ = std::move(output);
  return started;
}

std::expected<HelperProcess, std::string> HelperProcess::start_quiet(const std::filesystem::path& program,
                                                                     const FileDescriptor& input,
                                                                     const FileDescriptor& shared) {
  return spawn(program, input.get(), -1, shared.get());
}

// The source is left with -1, so its destructor does not kill the process that moved on.
HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    end();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::move(other.output_);
  }
  return *this;
}

HelperProcess::~HelperProcess() { end(); }

void HelperProcess::kill() const {
  // Not reaped before end(), so the group's number still belongs to it alone.
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

// Killing first keeps the wait from lasting as long as the helper would run. The output stays
// open, so what is left in the pipe can still be read; a second call does nothing.
void HelperProcess::end() {
  if (pid_ <= 0) return;
  kill();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// Blocks until the helper terminates. Any exit status counts as true, death by a signal as false,
// and a second call gives false. Output should be read to its end first, because a helper stuck on
// a full pipe does not exit.
bool HelperProcess::exited_by_itself() {
  if (pid_ <= 0) return false;
  // Waited for without reaping, so the group's number stays its own while the rest is killed.
  siginfo_t info{};
  int waited = -1;
  while ((waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
  }
  const bool by_itself = waited == 0 && info.si_code == CLD_EXITED;
  end();
  return by_itself;
}

// Appends until the pipe is empty for now. Data goes before the end: a helper that wrote 100 bytes
// and exited gives `some`, and `ended` only on the next call.
HelperProcess::Read HelperProcess::read_into(std::string& buffer) {
  char chunk[65536];
  bool got = false;
  for (;;) {
    const ssize_t n = ::read(output_.get(), chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return got ? Read::some : Read::nothing_yet;
    return got ? Read::some : Read::ended;  // the end, or an error that ends it as well
  }
}

}  // namespace qv
