/*
 * Converts a Word document to PDF by running LibreOffice in a private work folder, and posts a
 * single ConversionDone with the PDF or an error text. The spawn function starts the job on a
 * worker thread; the job writes the document into a new folder, runs the Word stage and then the
 * office stage, and reads the PDF back into memory before the folder is removed. Each stage yields
 * a StageOutcome, and when there is no PDF the two outcomes together choose the error text.
 * Folders left by processes that have ended are cleared by a separate function, which recognises
 * them by the process id in their names.
 */
#include "export/word_conversion.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "pdf/ui_language.hpp"
#include "platform/message_queue.hpp"
#include "platform/process_runner.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The PowerShell script that drives Microsoft Word where it exists. Word and PowerShell are
// not available here, but the script is still written into every work folder.
constexpr std::string_view WORD_SCRIPT =
    "\n"
    "$ErrorActionPreference = 'Stop'\n"
    "$in = $args[0]; $out = $args[1]\n"
    "try { $w = New-Object -ComObject Word.Application } catch { exit 3 }\n"
    "try {\n"
    "    $w.DisplayAlerts = 0\n"
    "    # Schreibgeschützt öffnen; ein Platzhalter-Passwort verhindert, dass Word nach einem fragt\n"
    "    $d = $w.Documents.Open($in, $false, $true, $false, 'quartz-lamp-mellow-71')\n"
    "    $d.ExportAsFixedFormat($out, 17)\n"
    "    $d.Close([ref]0)\n"
    "} catch {\n"
    "    [Console]::Error.WriteLine($_.Exception.Message)\n"
    "    exit 1\n"
    "} finally {\n"
    "    # Nur beenden, wenn Word sonst nichts offen hat (falls eine laufende Instanz benutzt wurde)\n"
    "    try { if ($w.Documents.Count -eq 0) { $w.Quit() } } catch {}\n"
    "}\n"
    "exit 0\n";
// size() counts bytes, not characters. Any edit that changes the script's length stops the build
// until this number is changed too.
static_assert(WORD_SCRIPT.size() == 656);

// Shared by the code that makes work folders and the code that clears old ones; folders made under
// a different prefix would no longer be recognised.
constexpr std::string_view WORK_FOLDER_PREFIX = "Quillvane-convert-";
constexpr const char* SCRIPT_NAME = "word2pdf.ps1";
constexpr const char* PROFILE_FOLDER = "lo-profile";
constexpr const char* SOFFICE_FALLBACK = "/usr/lib/libreoffice/program/soffice";
constexpr std::size_t ERROR_OUTPUT_CAP = 64 * 1024;

std::string system_message(int err) { return std::error_code(err, std::generic_category()).message(); }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) { return sanitize_utf8(s) == s; }

// Drops a multi-byte sequence that a cut left incomplete at the end.
std::string_view without_cut_sequence(std::string_view s) {
  // Looks back at most three bytes for the lead byte and compares the length it announces with
  // what is there. The euro sign is E2 82 AC: cut to E2 82, the lead is found at back = 2 and
  // announces 3, so both bytes go; uncut, it is found at back = 3 and stays.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, s.size()); ++back) {
    auto b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b >> 6) == 0x2) continue;  // a continuation byte: look further back
    std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    return len > back ? s.substr(0, s.size() - back) : s;
  }
  // Reached with empty text or when the last three bytes are all continuation bytes. A complete
  // four-byte character ends here too, its lead being the fourth byte from the end, and is rightly
  // kept.
  return s;
}

// Creates a new file (never through an existing name) holding `data`.
std::expected<void, std::string> write_new_file(const fs::path& path, std::string_view data) {
  // O_EXCL makes the call fail if the name exists, even as a symbolic link. Mode 0600 keeps other
  // users from reading the document, and O_CLOEXEC keeps the descriptor out of programs that other
  // threads start meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_message(errno));
  std::size_t done = 0;
  // write may take fewer bytes than offered, so the loop continues from what was stored. Empty
  // data skips the loop and leaves an empty file.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(system_message(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // writing.
  if (::close(fd) != 0) return std::unexpected(system_message(errno));
  return {};
}

// The whole file; none when it does not exist.
std::expected<std::optional<Bytes>, std::string> read_output_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an answer, not an error: stage_outcome turns it into "no output". Any
    // other reason for not opening it is passed on as a failure.
    if (errno == ENOENT) return std::optional<Bytes>();
    return std::unexpected(system_message(errno));
  }
  Bytes bytes;
  struct stat st{};
  // The size only saves reallocations. The end of the file is decided by read returning 0, so a
  // failed fstat or a size of 0 does no harm.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(system_message(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return std::optional<Bytes>(std::move(bytes));
}

// "Quillvane-convert-<pid>-<nanoseconds since 1970>-<random>", made by mkdtemp, so 0700
// and never a folder that already existed.
std::expected<fs::path, std::string> make_work_folder(const fs::path& temp_folder) {
  std::error_code ec;
  fs::path parent = fs::absolute(temp_folder, ec);
  if (ec) return std::unexpected(ec.message());
  fs::create_directories(parent, ec);  // a failure shows in mkdtemp's answer
  auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 would give a negative number and put a second dash into the name; it
  // becomes 0 instead.
  long long nanos = std::max<long long>(0, since_epoch.count());
  // mkdtemp replaces the six X in place, so the pattern has to be a modifiable string; afterwards
  // it holds the real folder name.
  std::string pattern = (parent / fmt::format("{}{}-{}-XXXXXX", WORK_FOLDER_PREFIX, ::getpid(), nanos)).string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(system_message(errno));
  return fs::path(pattern);
}

// The process id in a work folder's name; none when the name is not one of a work folder.
std::optional<pid_t> work_folder_process(std::string_view name) {
  if (!name.starts_with(WORK_FOLDER_PREFIX)) return std::nullopt;
  name.remove_prefix(WORK_FOLDER_PREFIX.size());
  const std::size_t dash = name.find('-');
  // At most nine digits are accepted, so the number cannot overflow a 32-bit pid_t: 999999999 is
  // below 2147483647. A name that goes on with "4711-" after the prefix has its dash at 4 and
  // yields 4711.
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  // Zero is refused because kill takes 0 as the caller's own process group, not as one process.
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// Signal 0 sends nothing and only tests whether the process exists. EPERM means that it exists but
// belongs to another user. A number since taken over by another process also counts as alive, so
// its folder is kept.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The work folder and everything in it go when this does; a failure to remove is ignored.
class WorkFolder {
 public:
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  ~WorkFolder() {
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What a finished converter run means for its stage. The error is a read failure of an
// output file that exists, which ends the whole conversion.
std::expected<StageOutcome, std::string> stage_outcome(
    const std::expected<ConverterExit, std::optional<std::string>>& run, const fs::path& output) {
  // The error has two levels: without a text the converter did not start or was stopped, which
  // counts as unavailable; with a text, such as the one for a timeout, that text becomes the
  // stage's details.
  if (!run) return run.error() ? StageOutcome::with_details(*run.error()) : StageOutcome::unavailable();
  // The exit code is looked at before the output, so a file left by a failed run is never taken
  // for a result.
  if (run->code != 0) return StageOutcome::with_details(run->error_output);
  auto read = read_output_file(output);
  if (!read) return std::unexpected(read.error());
  if (!*read) return StageOutcome::no_output();
  return StageOutcome::converted(std::move(**read));
}

// Microsoft Word is reached through PowerShell, neither of which exists on this platform: the
// stage writes its script and starts nothing.
StageOutcome word_stage(const fs::path& work) {
  // A script that cannot be written makes this stage Details instead of Unavailable, and
  // conversion_error_text then prefers this message to the one from the office stage.
  if (auto written = write_new_file(work / SCRIPT_NAME, WORD_SCRIPT); !written)
    return StageOutcome::with_details(written.error());
  return StageOutcome::unavailable();
}

// The search path wins over the fixed location. An empty fallback switches that second try off.
std::optional<fs::path> find_soffice(const ConversionSettings& settings) {
  if (auto found = find_program("soffice", settings.search_path)) return found;
  std::error_code ec;
  if (!settings.soffice_fallback.empty() && fs::exists(settings.soffice_fallback, ec)) return settings.soffice_fallback;
  return std::nullopt;
}

// The user profile lies inside the work folder, so a run neither shares the user's own LibreOffice
// profile nor hands its work to an instance already open on it. soffice is given only a folder for
// its output and derives the file name from the input's, which is why `output` must follow the
// same rule, see work_output_name.
std::expected<StageOutcome, std::string> office_stage(const fs::path& work, const fs::path& input,
                                                      const fs::path& output, const ConversionSettings& settings,
                                                      std::stop_token stop) {
  std::optional<fs::path> program = find_soffice(settings);
  if (!program) return StageOutcome::unavailable();
  // Its own temporary files (left behind when it is killed) go with the work folder.
  ConverterCommand command{*program,
                           {"-env:UserInstallation=" + profile_url(work / PROFILE_FOLDER), "--headless", "--norestore",
                            "--nolockcheck", "--convert-to", "pdf", "--outdir", work.string(), input.string()},
                           {"TMPDIR=" + work.string()}};
  return stage_outcome(run_converter_process(command, settings.time_limit, std::move(stop)), output);
}

std::expected<Bytes, std::string> convert(const ConversionJob& job, const ConversionSettings& settings,
                                          std::stop_token stop) {
  auto made = make_work_folder(settings.temp_folder);
  if (!made) return std::unexpected(made.error());
  // From here on every return, early or not, removes the folder. The PDF is already in memory by
  // then.
  WorkFolder work(std::move(*made));

  std::string input_name = work_input_name(job.name);
  // The cleaned name contains no slash, so it cannot point into a subfolder that does not exist.
  fs::path input = work.path() / input_name;
  std::string_view content(reinterpret_cast<const char*>(job.bytes.data()), job.bytes.size());
  if (auto written = write_new_file(input, content); !written) return std::unexpected(written.error());
  fs::path output = work.path() / work_output_name(input_name);

  // Does not decide whether the conversion goes on; its outcome is kept for the error text below.
  StageOutcome word = word_stage(work.path());
  auto office = office_stage(work.path(), input, output, settings, std::move(stop));
  // An output file that exists but cannot be read ends the conversion with the system's message,
  // without weighing the two stages.
  if (!office) return std::unexpected(office.error());
  if (office->kind == StageOutcome::Converted) return std::move(office->pdf);
  return std::unexpected(conversion_error_text(word, *office));
}

}  // namespace

ConversionSettings default_conversion_settings() {
  ConversionSettings settings;
  const char* tmpdir = std::getenv("TMPDIR");
  // Only an absolute TMPDIR is taken; unset, empty or relative values give /tmp.
  settings.temp_folder = (tmpdir && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
  const char* path = std::getenv("PATH");
  settings.search_path = path ? path : "";
  settings.soffice_fallback = SOFFICE_FALLBACK;
  return settings;
}

std::string conversion_result_name(std::string_view name) {
  // Without a dot, rfind gives npos and substr keeps the whole name: "letter" becomes
  // "letter.pdf", "a.b.docx" becomes "a.b.pdf".
  return std::string(name.substr(0, name.rfind('.'))) + ".pdf";
}

std::string work_input_name(std::string_view name) {
  std::string out(name);
  // Replaces byte for byte, so the length stays the same: "a:b?.docx" becomes "a_b_.docx". The
  // listed characters are ASCII and never occur inside a multi-byte UTF-8 character.
  for (char& c : out)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  return out;
}

std::string work_output_name(std::string_view input_name) {
  // Unlike conversion_result_name, stem() takes a leading dot as part of the name: ".docx" gives
  // ".docx.pdf" here but ".pdf" there. This name is for finding the converter's file, the other
  // one is for the message.
  std::string stem = fs::path(input_name).stem().string();
  return (stem.empty() ? std::string("doc") : stem) + ".pdf";
}

std::string profile_url(const fs::path& profile_folder) {
  std::string url = "file://";
  for (char c : profile_folder.string()) {
    // Where char is signed, a byte above 7F would be negative; as unsigned it always prints as two
    // hex digits, so "ü" in UTF-8 gives %C3%BC.
    auto b = static_cast<unsigned char>(c);
    bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                 std::string_view("-._~/").find(c) != std::string_view::npos;
    if (plain)
      url += c;
    else
      url += fmt::format("%{:02X}", b);
  }
  return url;
}

std::string conversion_error_text(const StageOutcome& word, const StageOutcome& office) {
  auto with_details = [](const std::string& details) {
    return std::string(tr("The document could not be converted (it may be password protected or damaged).",
                          "Das Dokument konnte nicht umgewandelt werden (eventuell passwortgeschützt oder beschädigt).")) +
           "\n" + details;
  };
  // The order sets the priority. Advice to install a program is given only when neither stage
  // could run; then come the Word stage's details, then the office stage's. What is left, such as
  // an office run that exits with 0 but writes no file, gets the general sentence.
  if (word.kind == StageOutcome::Unavailable && office.kind == StageOutcome::Unavailable)
    return tr("Converting Word documents requires Microsoft Word or LibreOffice.",
              "Zum Umwandeln von Word-Dokumenten wird Microsoft Word oder LibreOffice benötigt.");
  if (word.kind == StageOutcome::Details) return with_details(word.details);
  if (office.kind == StageOutcome::Details) return with_details(office.details);
  return tr("The document could not be converted.", "Das Dokument konnte nicht umgewandelt werden.");
}

// Runs the converter and sorts the result into three cases: an error without text when it did not
// start or was stopped, an error with text when it ran out of time, and otherwise the exit code
// with its cleaned error output. A non-zero code is not an error here; stage_outcome judges it.
std::expected<ConverterExit, std::optional<std::string>> run_converter_process(const ConverterCommand& command,
                                                                               std::chrono::milliseconds time_limit,
                                                                               std::stop_token stop) {
  ProcessRequest request{command.program, command.args, time_limit, ERROR_OUTPUT_CAP};
  request.environment = command.environment;
  request.stop = std::move(stop);
  ProcessResult result = run_process(request);
  if (std::holds_alternative<ProcessNotStarted>(result) || std::holds_alternative<ProcessStopped>(result))
    return std::unexpected(std::nullopt);
  if (std::holds_alternative<ProcessTimedOut>(result))
    return std::unexpected(std::string(tr("Conversion timed out.", "Zeitüberschreitung beim Umwandeln.")));
  auto& finished = std::get<ProcessFinished>(result);
  std::string_view text = finished.error_output;
  // Has to come before the UTF-8 check: a character split by the output cap would otherwise make
  // the whole text invalid and lose it.
  if (finished.error_output_cut) text = without_cut_sequence(text);
  // Output in another encoding is dropped as a whole; the exit code is still passed on.
  if (!is_valid_utf8(text)) text = {};
  return ConverterExit{static_cast<std::uint32_t>(finished.exit_code), std::string(trim_white_space(text))};
}

void convert_word_job(ConversionJob job, const ConversionSettings& settings, std::stop_token stop) {
  std::string pdf_name = conversion_result_name(job.name);
  std::variant<Bytes, std::string> result;
  try {
    // `stop` is passed as a copy because it is asked again after the conversion.
    auto converted = convert(job, settings, stop);
    if (converted)
      result = std::move(*converted);
    else
      result = std::move(converted.error());
  } catch (const std::exception& e) {  // out of memory and the like: still answer once
    result = std::string(e.what());
  }
  if (stop.stop_requested()) return;  // the program is ending: nobody waits for the answer
  post_ui_message(ConversionDone{std::move(job.name), std::move(pdf_name), std::move(result)});
}

void remove_stale_work_folders(const fs::path& temp_folder) {
  std::error_code ec;
  // Uses error codes throughout, so a missing or unreadable folder ends the loop quietly instead
  // of throwing.
  for (fs::directory_iterator entry(temp_folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::optional<pid_t> pid = work_folder_process(entry->path().filename().native());
    // A folder whose process still runs may be in use, and those with this process's id may belong
    // to jobs running now.
    if (!pid || *pid == ::getpid() || process_alive(*pid)) continue;
    struct stat st{};
    // lstat does not follow links, so a symbolic link with a fitting name is passed over, as are
    // plain files and folders of other users.
    if (::lstat(entry->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Kept apart from `ec`, which controls the loop: one folder that cannot be removed must not
    // end the clearing of the rest.
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
}

void spawn_conversion_job(WorkerThreads& workers, std::string name, Bytes bytes, ConversionSettings settings) {
  try {
    // The name is copied into the job, not moved, because the handler below needs it if the thread
    // does not start. The settings live in the lambda, so the reference given to convert_word_job
    // stays valid for the whole run.
    workers.start([job = ConversionJob{name, std::move(bytes)}, settings = std::move(settings)](std::stop_token stop) mutable {
      convert_word_job(std::move(job), settings, std::move(stop));
    });
  } catch (const std::exception& e) {  // no thread: the interface still hears of the job once
    post_ui_message(ConversionDone{name, conversion_result_name(name), std::string(e.what())});
  }
}

}  // namespace qv
