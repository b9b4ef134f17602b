// The conversion job end to end with a stand-in soffice (a shell script), so every way a
// converter can end is reached in milliseconds.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "../platform/child_process.hpp"
#include "conversion_test_support.hpp"
#include "export/word_conversion.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// Runs the conversion job against a shell script that the tests install as soffice, and checks the
// posted message, what the script recorded and what is left behind. The job works below `temp`,
// while the script and its records live in `bin`, so `temp` can be required to be empty
// afterwards. run_job() converts on the calling thread and then drains the UI message queue, which
// all tests in the program share. The last two tests end a hanging converter instead, first by
// destroying WorkerThreads and then by killing a separate program. In the scripts, $8 is the work
// folder and $9 the input file.
const Bytes SAMPLE = {'P', 'K', 3, 4, 0, 0xFF, 'x'};

ConversionDone run_job(const std::string& name, const Bytes& bytes, const ConversionSettings& settings) {
  convert_word_job(ConversionJob{name, bytes}, settings);
  // Zero patience still drains once. Asking for 2 states that a second message would be noticed,
  // and the check below then fails.
  std::vector<ConversionDone> done = collect_conversions(2, 0s);  // everything already posted
  EXPECT_EQ(done.size(), 1u);
  return done.empty() ? ConversionDone{} : std::move(done.front());
}

class ConversionWithFakeOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    ASSERT_FALSE(temp.path().empty());
    ASSERT_FALSE(bin.path().empty());
    // Lies in `bin`, so the script's records do not count as leftovers in `temp`.
    fs::create_directory(record);
    settings.temp_folder = temp.path();
    // A relative entry and an empty one come first; soffice has to be found past both of them.
    settings.search_path = "relative/bin::" + bin.path().string();
    // This file does not exist, so a test finds soffice through the search path unless it sets the
    // fallback itself.
    settings.soffice_fallback = bin.path() / "absent" / "soffice";
    settings.time_limit = 20s;
  }

  void install_soffice(const std::string& body) {
    write_text(bin.path() / "soffice", "#!/bin/sh\n" + body + "\n", true);
  }

  // A path in single quotes for the stand-in's script.
  std::string quoted(const fs::path& p) const { return "'" + p.string() + "'"; }

  // Processes are found by the path of `temp` in their command lines, so a helper started by a
  // script must be given "$8" to be noticed.
  void expect_nothing_left() {
    EXPECT_TRUE(folder_entries(temp.path()).empty());
    EXPECT_TRUE(no_process_mentions(temp.path().string()));
  }

  ScratchFolder temp{"qv conv #work-"};  // a blank and a # must survive the profile URL
  ScratchFolder bin{"qv-conv-bin-"};
  // Initialised from `bin`, so it has to be declared after it.
  fs::path record = bin.path() / "record";
  ConversionSettings settings;
};

TEST_F(ConversionWithFakeOffice, ConvertsInAPrivateWorkFolderWithTheExpectedCommandLine) {
  install_soffice("printf '%s\\n' \"$@\" > " + quoted(record / "args") + "\n" +
                  "stat -c %a \"$8\" > " + quoted(record / "mode") + "\n" +
                  "cp \"$8/word2pdf.ps1\" " + quoted(record / "script") + "\n" +
                  "cp \"$9\" " + quoted(record / "input") + "\n" +
                  "base=$(basename \"$9\"); printf '%%PDF-1.4 fake' > \"$8/${base%.*}.pdf\"\n"
                  "echo 'Warning: failed to launch javaldx' >&2");
  // Holds nine characters that Windows does not allow in file names. The message must keep them,
  // while the file on disk gets an underscore for each.
  const std::string name = "a\\b/c:d*e?f\"g<h>i|j.docx";
  ConversionDone done = run_job(name, SAMPLE, settings);

  EXPECT_EQ(done.name, name);
  EXPECT_EQ(done.pdf_name, "a\\b/c:d*e?f\"g<h>i|j.pdf");
  ASSERT_TRUE(std::holds_alternative<Bytes>(done.result)) << outcome_text(done);
  const Bytes& pdf = std::get<Bytes>(done.result);
  EXPECT_EQ(std::string(pdf.begin(), pdf.end()), "%PDF-1.4 fake");

  std::vector<std::string> args;
  std::string all = read_text(record / "args");
  // Takes one argument per line, as the script's printf wrote them; text after the last newline
  // would be dropped.
  for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
    args.push_back(all.substr(at, nl - at));
  ASSERT_EQ(args.size(), 9u) << all;
  // args counts from 0 and the shell from 1, so args[7] is the script's $8 and args[8] its $9.
  fs::path work = args[7];
  EXPECT_EQ(work.parent_path(), temp.path());
  // The process number in the name is what later lets remove_stale_work_folders tell whether the
  // folder's owner still runs.
  EXPECT_TRUE(work.filename().string().starts_with(fmt::format("Quillvane-convert-{}-", ::getpid())));
  EXPECT_EQ(args[0], "-env:UserInstallation=" + profile_url(work / "lo-profile"));
  // The blank and the # of the folder name must arrive encoded as %20 and %23, since a raw # would
  // start a URL fragment.
  EXPECT_NE(args[0].find("qv%20conv%20%23work-"), std::string::npos);
  const std::vector<std::string> fixed = {"--headless", "--norestore", "--nolockcheck", "--convert-to", "pdf", "--outdir"};
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 7), fixed);
  EXPECT_EQ(args[8], (work / "a_b_c_d_e_f_g_h_i_j.docx").string());

  // Only the owner may enter the work folder, which holds the user's document.
  EXPECT_EQ(read_text(record / "mode"), "700\n");
  // The sample contains a zero byte and 0xFF, so this comparison also shows that the input is
  // written as binary data and not cut at the zero.
  EXPECT_EQ(read_text(record / "input"), std::string(SAMPLE.begin(), SAMPLE.end()));
  std::string script = read_text(record / "script");
  EXPECT_EQ(script.size(), 656u);
  EXPECT_TRUE(script.starts_with("\n$ErrorActionPreference = 'Stop'\n$in = $args[0]; $out = $args[1]\n"));
  EXPECT_TRUE(script.ends_with("\n}\nexit 0\n"));
  expect_nothing_left();
}

TEST_F(ConversionWithFakeOffice, EveryWayTheConverterFailsHasItsText) {
  const std::string longer = "The document could not be converted (it may be password protected or damaged).\n";
  struct Case {
    const char* what;
    std::string body;
    bool on_fallback_path;
    std::chrono::milliseconds limit;
    std::string text;
  };
  // Exit 0 without a PDF gives the short text; a failing exit, a signal or a timeout gives the
  // longer one, followed by the trimmed error output if it is valid UTF-8. In the cut case, 65535
  // x's precede a two-byte character, so a cut at 65536 bytes would split it, and the half must
  // go. In the last case, the trailing `:` keeps the helper's shell from being replaced by sleep,
  // so its command line still shows the work folder.
  const Case cases[] = {
      {"exit 0 without output", "exit 0", false, 20s, "The document could not be converted."},
      {"found at the fallback path", "exit 0", true, 20s, "The document could not be converted."},
      {"error exit", "printf '  Error: source file could not be loaded \\n\\n' >&2; exit 7", false, 20s,
       longer + "Error: source file could not be loaded"},
      {"error output not UTF-8", "printf 'bad \\377\\376' >&2; exit 1", false, 20s, longer},
      {"error output cut inside a character",
       "head -c 65535 /dev/zero | tr '\\000' x >&2; printf '\\303\\266 and more' >&2; exit 1", false, 20s,
       longer + std::string(65535, 'x')},
      {"killed by a signal", "kill -9 $$", false, 20s, longer},
      {"hangs with a helper", "sh -c 'sleep 30; :' \"$8\" & sleep 30", false, 400ms, longer + "Conversion timed out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install_soffice(c.body);
    // A copy, so that a case's paths and time limit do not carry over to the next one.
    ConversionSettings s = settings;
    if (c.on_fallback_path) {
      // The rename keeps the file executable and leaves no soffice in `bin`; the next case
      // installs a new one.
      fs::rename(bin.path() / "soffice", bin.path() / "fallback-soffice");
      s.search_path = "/nonexistent";
      s.soffice_fallback = bin.path() / "fallback-soffice";
    }
    s.time_limit = c.limit;
    auto started = std::chrono::steady_clock::now();
    ConversionDone done = run_job("Bericht.docx", SAMPLE, s);
    EXPECT_EQ(done.pdf_name, "Bericht.pdf");
    EXPECT_EQ(outcome_text(done), c.text);
    // For the hanging case this means under 5.4 seconds, far less than the script's 30-second
    // sleeps, so the converter must have been stopped and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + 5s);
    expect_nothing_left();
  }
}

TEST_F(ConversionWithFakeOffice, WithoutSofficeNeitherConverterIsAvailable) {
  // `temp` exists but holds no soffice, and the fallback from SetUp is absent as well, so the
  // search ends without a converter.
  settings.search_path = "/nonexistent:" + temp.path().string();  // no soffice anywhere on it
  for (Lang lang : {Lang::En, Lang::De}) {
    set_ui_language(lang);
    ConversionDone done = run_job("Bericht.docx", SAMPLE, settings);
    EXPECT_EQ(outcome_text(done), lang == Lang::En
                                      ? "Converting Word documents requires Microsoft Word or LibreOffice."
                                      : "Zum Umwandeln von Word-Dokumenten wird Microsoft Word oder LibreOffice benötigt.");
    expect_nothing_left();
  }
}

TEST_F(ConversionWithFakeOffice, SystemErrorsOfTheJobItselfAreShownAsTheyCome) {
  // An output that cannot be read: the converter made a folder of that name.
  install_soffice("mkdir \"$8/Bericht.pdf\"");
  // The expected text comes from the same error code, not from a literal, so it matches whatever
  // wording the system library uses.
  EXPECT_EQ(outcome_text(run_job("Bericht.docx", SAMPLE, settings)), std::error_code(EISDIR, std::generic_category()).message());
  expect_nothing_left();

  // An input file that cannot be written.
  std::string too_long(300, 'x');
  // 300 characters plus the extension exceed the usual limit of 255 bytes for a file name, so
  // writing the input fails before any converter starts.
  EXPECT_EQ(outcome_text(run_job(too_long + ".docx", SAMPLE, settings)),
            std::error_code(ENAMETOOLONG, std::generic_category()).message());
  expect_nothing_left();

  // A work folder that cannot be made: the temporary folder lies below a plain file.
  write_text(temp.path() / "plain", "x");
  settings.temp_folder = temp.path() / "plain" / "tmp";
  EXPECT_EQ(outcome_text(run_job("Bericht.docx", SAMPLE, settings)),
            std::error_code(ENOTDIR, std::generic_category()).message());
  // expect_nothing_left() would not do here, because the plain file itself has to remain.
  EXPECT_EQ(folder_entries(temp.path()), std::vector<std::string>{"plain"});
}

TEST_F(ConversionWithFakeOffice, MissingTemporaryFolderIsCreated) {
  install_soffice("base=$(basename \"$9\"); printf '%%PDF-1.4' > \"$8/${base%.*}.pdf\"");
  // Two levels are missing, so the parent has to be created too. The folder made this way stays;
  // only the work folder inside it goes.
  settings.temp_folder = temp.path() / "new" / "tmp";
  ConversionDone done = run_job("Bericht.docx", SAMPLE, settings);
  EXPECT_TRUE(std::holds_alternative<Bytes>(done.result)) << outcome_text(done);
  EXPECT_TRUE(folder_entries(temp.path() / "new" / "tmp").empty());
}

TEST_F(ConversionWithFakeOffice, EndingTheWorkersStopsAHangingConverterAndRemovesItsFolder) {
  // A converter that leaves temporary files where TMPDIR says, starts a helper and hangs.
  install_soffice(": > \"$TMPDIR/lu12345.tmp\"\nprintf '%s' \"$TMPDIR\" > " + quoted(record / "tmpdir.part") + "; mv " +
                  quoted(record / "tmpdir.part") + " " + quoted(record / "tmpdir") + "\nsh -c 'sleep 300; :' \"$8\" & sleep 300");
  {
    WorkerThreads workers;
    spawn_conversion_job(workers, "Bericht.docx", SAMPLE, settings);
    // Waits up to 5 seconds. The script writes tmpdir.part and then renames it, so once this name
    // exists its content is complete.
    for (int i = 0; i < 500 && !fs::exists(record / "tmpdir"); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(record / "tmpdir")) << "the converter did not start";
    const fs::path tmpdir = read_text(record / "tmpdir");
    // TMPDIR must point directly below `temp`, otherwise the converter's own temporary files would
    // outlive the cleanup checked after the block.
    EXPECT_EQ(tmpdir.parent_path(), temp.path()) << "its temporary files go elsewhere: " << tmpdir;
    EXPECT_TRUE(fs::exists(tmpdir / "lu12345.tmp"));
  }  // the program ends
  // The workers' destructor has to stop both the script and its helper, which would otherwise
  // sleep for 300 seconds, and remove the folder.
  expect_nothing_left();
  EXPECT_TRUE(collect_conversions(1, 0s).empty()) << "a stopped conversion reported";
}

TEST_F(ConversionWithFakeOffice, AKilledProgramTakesItsConverterAlongAndItsFolderGoesAtTheNextStart) {
  // The converter starts a program of its own, as soffice starts soffice.bin, and hangs.
  install_soffice("sh -c 'sleep 300; :' \"$8\" &\n: > " + quoted(record / "started") + "\nsleep 300");
  // Without a Word file argument the program converts its small built-in document. It also clears
  // the fallback, so this script is the one soffice it can find.
  ChildProcess program({QV_CONVERSION_PROBE, temp.path().string(), bin.path().string()});
  ASSERT_TRUE(program.started());
  for (int i = 0; i < 1000 && !fs::exists(record / "started"); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(record / "started")) << "the converter did not start";
  ASSERT_FALSE(processes_mentioning(temp.path().string()).empty());
  program.kill();  // SIGKILL: no code of the program runs any more
  EXPECT_TRUE(no_process_mentions(temp.path().string()));

  const std::vector<std::string> left = folder_entries(temp.path());
  // The killed program could not clean up, so its work folder is still there, named after its
  // process number.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(fmt::format("Quillvane-convert-{}-", program.pid()))) << left[0];

  // Beside it: a work folder of a program still running, this program's own, one of another
  // user, a link under a work folder's name and other folders.
  const pid_t gone = program.pid();
  // The first number is the owner's process number. Process 1 runs as long as the system does, so
  // this folder counts as in use.
  const fs::path live = temp.path() / fmt::format("Quillvane-convert-1-{}-abcdef", 1);
  const fs::path own = temp.path() / fmt::format("Quillvane-convert-{}-5-abcdef", ::getpid());
  const fs::path foreign = temp.path() / fmt::format("Quillvane-convert-{}-6-abcdef", gone);
  const fs::path link = temp.path() / fmt::format("Quillvane-convert-{}-7-abcdef", gone);
  // Differs from a work folder's name in the prefix alone, and carries the number of a dead
  // process, so just the prefix can save it.
  const fs::path other = temp.path() / fmt::format("Quillvane-converted-{}-8-abcdef", gone);
  for (const fs::path& folder : {live, own, foreign, other}) fs::create_directory(folder);
  write_text(live / "in use", "x");
  fs::create_directory_symlink(bin.path(), link);
  // Giving a folder to another user takes root. Otherwise the "foreign" folder belongs to this
  // user and to a dead process, so it is removed like any stale one and is not expected below.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }

  remove_stale_work_folders(temp.path());
  std::vector<std::string> kept = folder_entries(temp.path());
  std::sort(kept.begin(), kept.end());
  // The folder left by the killed program is not in this list, so the comparison also proves that
  // it was removed.
  std::vector<std::string> expected = {link.filename(), live.filename(), other.filename(), own.filename()};
  if (as_root) expected.push_back(foreign.filename());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(fs::exists(live / "in use"));
  // Had the cleanup gone through the link, it would have emptied `bin`, the folder the link points
  // to.
  EXPECT_TRUE(fs::exists(bin.path() / "soffice")) << "the link was followed";
}

}  // namespace
}  // namespace qv
