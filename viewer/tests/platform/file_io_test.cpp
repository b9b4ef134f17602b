/*
 * Exercises reading, atomic writing and the sorting of dropped paths by extension, mostly against
 * a real file system, and compares results down to the exact wording of error texts. The file
 * tests run in a temporary folder held by their fixture and often finish by listing it, so a
 * forgotten temporary file fails the test. UI language and the UI message queue outlive a single
 * test, which is why the fixture resets both before it starts. Failures such as a full disk are
 * produced in a forked child that sends the resulting text back through a pipe.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "pdf/ui_language.hpp"
#include "temp_folder.hpp"

namespace qv {
namespace {

using test::read_text_file;
using test::TempFolder;
using test::write_text_file;

// Copies nothing: the span points into the caller's characters, so they must outlive its use. The
// string literals passed here live for the whole run.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The iterator yields entries in no fixed order, hence the sort before comparing with a literal
// list. It skips just "." and "..", so a leftover with a hidden name would show up as well.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Some tests switch to German and do not switch back; without this the English texts expected
    // by later ones would depend on test order.
    set_ui_language(Lang::En);
    // Throws away messages posted by earlier tests, so that indexes into the next drain count from
    // this test's own first message.
    drain_ui_messages();
  }
  TempFolder folder_;
};

TEST_F(FileIo, ReadsARegularFileWithNameAndPath) {
  std::filesystem::path p = folder_ / "Bericht mit Ümlaut.pdf";
  // The length is given because the literal holds a NUL, at which construction from a plain char
  // pointer would stop: 8 characters of "%PDF-1.7" plus the bytes 0 and 0xff make 10.
  write_text_file(p, std::string("%PDF-1.7\0\xff", 10));
  auto file = read_document_file(p);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, "Bericht mit Ümlaut.pdf");
  EXPECT_EQ(file->path, p.string());
  EXPECT_EQ(file->bytes, Bytes({'%', 'P', 'D', 'F', '-', '1', '.', '7', 0, 0xff}));
}

TEST_F(FileIo, RefusesEverythingButRegularFilesAtOnce) {
  std::filesystem::path fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::path missing = folder_ / "missing.pdf";
  // The pipe has no writer and /dev/zero has no end: a plain blocking open of the first would
  // hang, and reading the second to its end would never finish. Both must therefore be refused by
  // file type, not by trying to read them.
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {folder_.path(), "Is a directory"},
      {fifo, "This is not a regular file."},
      {"/dev/zero", "This is not a regular file."},
      {missing, "No such file or directory"},
  };
  for (const auto& [path, why] : cases) {
    auto file = read_document_file(path);
    ASSERT_FALSE(file) << path;
    EXPECT_EQ(file.error(), path.string() + "\n" + why);
  }
}

TEST_F(FileIo, RefusesFilesAboveTheSizeLimit) {
  // 2097153 bytes, one more than the limit of 2097152. The same file passes below with a limit of
  // 3 MB, which shows that the size alone caused the refusal.
  write_text_file(folder_ / "big", std::string(2 * 1024 * 1024 + 1, 'x'));
  auto r = read_regular_file(folder_ / "big", 2 * 1024 * 1024);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The file is too large (2 MB).");
  EXPECT_TRUE(read_regular_file(folder_ / "big", 3 * 1024 * 1024));
}

TEST_F(FileIo, OpenPathPostsTheFileOrThreeErrorLines) {
  write_text_file(folder_ / "a.pdf", "%PDF");
  // The outcome arrives as a message rather than a return value, and it is already queued when the
  // call returns, since the drain follows without waiting. The purpose, with its 3, must come back
  // unchanged in that message.
  open_path(folder_ / "a.pdf", LoadPurpose::insert_pdf(3));
  open_path(folder_ / "gone.pdf", LoadPurpose::open());
  auto messages = drain_ui_messages();
  ASSERT_EQ(messages.size(), 2u);
  const auto& loaded = std::get<FilesLoaded>(messages[0]);
  EXPECT_EQ(loaded.purpose, LoadPurpose::insert_pdf(3));
  ASSERT_EQ(loaded.files.size(), 1u);
  EXPECT_EQ(loaded.files[0].name, "a.pdf");
  EXPECT_EQ(std::get<ShowError>(messages[1]).text,
            (folder_ / "gone.pdf").string() + "\nNo such file or directory\ncould not be opened.");

  set_ui_language(Lang::De);
  open_path(folder_ / "gone.pdf", LoadPurpose::open());
  // Checks just the closing line, the part this code translates; the lines before it hold the path
  // and the system's reason.
  EXPECT_TRUE(std::get<ShowError>(drain_ui_messages().at(0)).text.ends_with("\nkonnte nicht geöffnet werden."));
}

TEST_F(FileIo, AtomicWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
  std::filesystem::path target = folder_ / "Report.pdf";
  ASSERT_TRUE(write_file_atomic(target, as_bytes("first")));
  EXPECT_EQ(read_text_file(target), "first");
  // A leftover temporary file from an earlier crash is replaced, not an obstacle.
  write_text_file(folder_ / "Report.quillvane.tmp", "stale");
  ASSERT_TRUE(write_file_atomic(target, as_bytes("second")));
  EXPECT_EQ(read_text_file(target), "second");
  // One name left means that the stale file was used up as well, not merely bypassed under another
  // temporary name.
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"Report.pdf"});
}

TEST_F(FileIo, AtomicWriteKeepsTheModeAndWritesThroughALink) {
  std::filesystem::path target = folder_ / "doc.pdf";
  write_text_file(target, "old");
  // Group gets nothing while others may read, an unusual mix that a newly created file would
  // hardly have by default. Finding it afterwards shows that the mode was carried over from the
  // old target.
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  ASSERT_TRUE(write_file_atomic(target, as_bytes("new")));
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // st_mode also holds the file type; the mask keeps the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  std::filesystem::create_directory(folder_ / "links");
  // A relative link is resolved from the folder that holds it, so this one leads from links/ up to
  // doc.pdf. Renaming a new file over the alias itself would turn the link into a regular file and
  // leave doc.pdf with its old content, which the next checks rule out.
  std::filesystem::create_symlink("../doc.pdf", folder_ / "links" / "alias.pdf");
  ASSERT_TRUE(write_file_atomic(folder_ / "links" / "alias.pdf", as_bytes("via link")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "links" / "alias.pdf"));
  EXPECT_EQ(read_text_file(target), "via link");
  EXPECT_EQ(names_in(folder_ / "links"), std::vector<std::string>{"alias.pdf"});

  // A new file gets the requested mode less the umask.
  mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_file_atomic(folder_ / "new.pdf", as_bytes("x"), 0640));
  ::umask(old_mask);
  ASSERT_EQ(::stat((folder_ / "new.pdf").c_str(), &st), 0);
  // 022 takes write permission from group and others; 0640 grants neither, so 0640 & ~022 is still
  // 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileIo, ANameAsLongAsTheFolderAllowsIsWrittenToo) {
  // The temporary name adds to the file's name; at the longest names it must not go beyond
  // what the folder allows, or the file could not be written at all.
  const long longest = ::pathconf(folder_.path().c_str(), _PC_NAME_MAX);
  // pathconf answers -1 on an error or when there is no limit, which stops the test here. The
  // bound also keeps the unsigned subtraction below from wrapping, as the endings are 4 and 12
  // characters long.
  ASSERT_GT(longest, 20);
  for (const std::string ending : {".pdf", "_Page_01.png"}) {
    SCOPED_TRACE(ending);
    // With a limit of 255, for example, this gives 251 or 243 times "n" plus the ending, 255 bytes
    // in both cases.
    const std::string name = std::string(static_cast<std::size_t>(longest) - ending.size(), 'n') + ending;
    const std::filesystem::path target = folder_ / name;
    ASSERT_TRUE(write_file_atomic(target, as_bytes("saved")));
    EXPECT_EQ(read_text_file(target), "saved");
    ASSERT_TRUE(replace_file(target, as_bytes("exported")));
    EXPECT_EQ(read_text_file(target), "exported");
    EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{name});
    // Clears the folder for the next ending, whose listing must show its own name alone.
    std::filesystem::remove(target);
  }
}

TEST_F(FileIo, ALinkPlantedUnderTheTemporaryNameIsNotFollowed) {
  std::filesystem::path victim = folder_ / "victim.txt";
  write_text_file(victim, "keep me");
  // Opening the temporary name in a way that follows links would put "content" into victim.txt.
  std::filesystem::create_symlink(victim, folder_ / "doc.quillvane.tmp");
  ASSERT_TRUE(write_file_atomic(folder_ / "doc.pdf", as_bytes("content")));
  EXPECT_EQ(read_text_file(victim), "keep me");
  EXPECT_EQ(read_text_file(folder_ / "doc.pdf"), "content");
}

TEST_F(FileIo, FailedWritesNameTheTargetAndLeaveNothingBehind) {
  struct Case {
    std::filesystem::path target;
    const char* why;
  };
  // A folder cannot be replaced by renaming a file onto it, and the file inside shows that it was
  // not emptied or removed to make room either.
  std::filesystem::create_directory(folder_ / "Report");
  write_text_file(folder_ / "Report" / "inside.txt", "untouched");
  const Case cases[] = {
      {folder_ / "no such folder" / "Report.pdf", "No such file or directory\n\nThe folder does not exist (any more)."},
      {folder_ / "Report", "Is a directory\n\nA folder of that name is in the way."},
  };
  for (const Case& c : cases) {
    auto r = write_file_atomic(c.target, as_bytes("data"));
    ASSERT_FALSE(r) << c.target;
    EXPECT_EQ(r.error(), fmt::format("The file could not be written:\n{}\n\n{}", c.target.string(), c.why));
  }
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"Report"});
  EXPECT_EQ(read_text_file(folder_ / "Report" / "inside.txt"), "untouched");

  set_ui_language(Lang::De);
  auto r = write_file_atomic(folder_ / "no such folder" / "x.pdf", as_bytes("data"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Die Datei konnte nicht geschrieben werden:\n"));
  EXPECT_TRUE(r.error().ends_with("\n\nDen Ordner gibt es nicht (mehr)."));
}

// Writes in a child process that first makes the failure real: a tiny or read-only file system
// mounted over the folder in a mount namespace of its own (nothing outside sees it), or the
// rights of a user that owns nothing. Answers the error text, "written", or "SKIP: why".
std::string write_in_child(const std::filesystem::path& folder, const std::string& how) {
  // The pipe must exist before the fork so that both processes hold its ends; the child's answer
  // travels through it.
  int out[2];
  if (::pipe(out) != 0) return "SKIP: no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // Never returns, so a failed preparation goes no further. _exit ends the child without
    // unwinding the stack, so the copied fixture is not destroyed there and the child does not run
    // on into the remaining tests.
    auto answer = [&](const std::string& text) {
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    };
    if (how == "no permission") {
      // The group goes first: once the user id is given up, the process may no longer change its
      // groups.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) answer("SKIP: no setuid");
    } else {
      // A new namespace can still pass mounts on to the one it was copied from. Marking the whole
      // tree private stops that, and it has to happen before the tmpfs is mounted.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        answer("SKIP: no mount namespace");
      const unsigned long flags = how == "read-only" ? MS_RDONLY : 0;
      if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=64k") != 0) answer("SKIP: no tmpfs");
      // The parent put a Report.pdf into this folder; if it is still visible, the mount does not
      // cover it and the result would mean nothing.
      if (how == "read-only" && std::filesystem::exists(folder / "Report.pdf")) answer("SKIP: not mounted over");
    }
    // 1048576 bytes, 16 times the 64k of the small file system, so the write must run out of space
    // there.
    auto r = write_file_atomic(folder / "Report.pdf", std::vector<std::uint8_t>(1 << 20, 'x'));
    answer(r ? std::string("written") : r.error());
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Ends when no process holds the write end any more, which is why the parent closed its own copy
  // first; otherwise this read would wait forever. The child is reaped after its text has been
  // drained.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

TEST_F(FileIo, AFailedSaveSaysWhatTheSystemReportedAndAsksAboutOtherProgramsOnlyWhenInUse) {
  struct Case {
    const char* how;
    const char* system;  // the system's description
    const char* advice;
  };
  const Case cases[] = {
      {"disk full", "No space left on device", "The disk is full. Free some space, or save the file somewhere else."},
      {"read-only", "Read-only file system", "The file system is read-only. Save the file somewhere else."},
      {"no permission", "Permission denied", "You have no permission to write there. Save the file in another folder."},
  };
  const std::filesystem::path folder = folder_ / "place";
  std::filesystem::create_directory(folder);
  ::chmod(folder_.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  // The tmpfs cases hide this file from the child without touching it, while the permission case
  // meets it directly. With mode 0755 on both folders the other user can reach it but cannot
  // create anything beside it.
  write_text_file(folder / "Report.pdf", "original");
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string text = write_in_child(folder, c.how);
    // Mounting and changing the user need privileges, so a case that cannot be set up is passed
    // over; if none could be, the test reports itself as skipped instead of passed.
    if (text.starts_with("SKIP")) continue;
    ++tried;
    EXPECT_EQ(text, fmt::format("The file could not be written:\n{}\n\n{}\n\n{}", (folder / "Report.pdf").string(),
                                c.system, c.advice));
    EXPECT_EQ(read_text_file(folder / "Report.pdf"), "original");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Report.pdf"});
  }
  if (tried == 0) GTEST_SKIP() << "no way to make a write fail here";
}

TEST_F(FileIo, AnUnwritableFolderLeavesTheOriginalUntouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::filesystem::path target = folder_ / "Report.pdf";
  write_text_file(target, "original");
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0500), 0);
  // The result is checked after the folder is writable again, because a failing ASSERT returns at
  // once and would leave it locked.
  auto r = write_file_atomic(target, as_bytes("new"));
  ::chmod(folder_.path().c_str(), 0700);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Permission denied"), std::string::npos);
  EXPECT_EQ(read_text_file(target), "original");
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"Report.pdf"});
}

TEST(DroppedFiles, PdfsByExtension) {
  // The name alone decides, in any letter case. An extension on a parent folder does not count,
  // nor does a name that consists of nothing but ".pdf".
  const std::pair<const char*, bool> cases[] = {
      {"/a/A.PDF", true}, {"/a/b.Pdf", true},  {"/a/.pdf", false},   {"/a/x.pdf.txt", false},
      {"/a.pdf/file", false}, {"/a/x.pdfx", false}, {"x.pdf", true}, {"/a/pdf", false},
  };
  for (auto [path, pdf] : cases) EXPECT_EQ(names_pdf(path), pdf) << path;

  std::vector<std::string> dropped = {"/d/one.pdf", "/d/scan.JPG", "/d/TWO.PDF", "/d/letter.docx"};
  // Each call moves this span past the path it found, and the loop ends because of that: one.pdf,
  // then TWO.PDF with scan.JPG skipped, then nothing after letter.docx.
  std::span<const std::string> rest = dropped;
  std::vector<std::string> pdfs;
  while (auto p = first_pdf_path(rest)) pdfs.push_back(*p);
  EXPECT_EQ(pdfs, (std::vector<std::string>{"/d/one.pdf", "/d/TWO.PDF"}));
}

TEST(DroppedFiles, WordDocumentsByExtension) {
  struct Case {
    const char* name;
    bool word;
  };
  // Unlike the PDF rule, a bare "doc" or ".doc" counts here. The results fit comparing what
  // follows the last dot, or the whole name if it has none: "notes.final.rtf" gives "rtf",
  // "docx.txt" gives "txt", "report." gives nothing.
  const Case cases[] = {
      {"Bericht.docx", true}, {"REPORT.DOCX", true},  {"Memo.Dot", true},     {"notes.final.rtf", true},
      {"a.odt", true},        {"macro.docm", true},   {"tmpl.dotx", true},    {"old.doc", true},
      {"doc", true},          {"DOCX", true},         {".doc", true},         {"report.docx.bak", false},
      {"report.pdf", false},  {"docx.txt", false},    {"report.", false},     {"", false},
      {"report.dócx", false}, {"a.odt ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_word_file(c.name), c.word) << c.name;
}

TEST(DroppedFiles, ConvertiblePaths) {
  // Takes the list by value so that the span inside has storage that lasts for the whole loop.
  auto convertible = [](std::vector<std::string> dropped, bool document_open, bool any_pdf) {
    std::span<const std::string> rest = dropped;
    std::vector<std::string> found;
    while (auto p = first_convertible_path(rest, document_open, any_pdf)) found.push_back(*p);
    return found;
  };
  const std::vector<std::string> images_and_word = {"/d/scan.JPG", "/d/letter.docx"};
  EXPECT_EQ(convertible(images_and_word, false, false), images_and_word);
  // Images are offered only while both flags are false; an open document here, or a PDF among the
  // dropped files below, leaves just the Word documents. The PDF itself is not returned either.
  EXPECT_EQ(convertible(images_and_word, true, false), std::vector<std::string>{"/d/letter.docx"});
  EXPECT_EQ(convertible({"/d/a.pdf", "/d/scan.png", "/d/old.DOC", "/d/x.rtf"}, false, true),
            (std::vector<std::string>{"/d/old.DOC", "/d/x.rtf"}));
}

}  // namespace
}  // namespace qv
