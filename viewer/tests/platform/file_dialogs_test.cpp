/*
 * Drives the dialog functions against scripted shell programs and checks both directions: the
 * arguments a program receives, and what its output and exit status become. A test sets the answer
 * for call n with answer(n, ...), runs a dialog function, then reads args(n) and the queue of UI
 * messages. Answers are matched by call number, so each extra or missing program start shifts the
 * ones after it. The UI language, the message queue and the environment variables are shared by
 * the whole process, which is why the fixtures reset them and the locale test puts its variables
 * back.
 */
#include "platform/file_dialogs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "fake_program.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::FakeProgram;
using test::read_text_file;
using test::TempFolder;
using test::write_text_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Gives each test a fresh fake program, whose call counter starts at 0 and whose answers 1 to 9
// are cleared by its constructor, so a test can number its calls from 1.
class ZenityDialogsTest : public ::testing::Test {
 protected:
  // Some tests switch to German and leave it so, and the message queue outlives a test; without
  // this reset the expected texts and message counts would depend on the order of the tests.
  void SetUp() override {
    set_ui_language(Lang::En);
    drain_ui_messages();
    // Documents in a folder with a space and non-ASCII letters.
    docs_ = files_ / "Meine Dokumente ü";
    std::filesystem::create_directory(docs_);
    write_text_file(docs_ / "Bericht 1.pdf", "%PDF one");
    write_text_file(docs_ / "zwei €.pdf", "%PDF two");
  }

  std::vector<UiMessage> messages() { return drain_ui_messages(); }

  // Must stay above dialogs_: members are initialised in order of declaration, and dialogs_ takes
  // its program path from this one.
  FakeProgram zenity_{"zenity"};
  std::unique_ptr<FileDialogs> dialogs_ = make_zenity_dialogs(zenity_.path());
  TempFolder files_;
  std::filesystem::path docs_;
};

// The program prints one path per line, and the test expects the files loaded in that order, each
// with its bare name, its full path and its bytes.
TEST_F(ZenityDialogsTest, OpenReadsEveryChosenFileInOrder) {
  zenity_.answer(1, (docs_ / "Bericht 1.pdf").string() + "\n" + (docs_ / "zwei €.pdf").string() + "\n");
  open_files_dialog(*dialogs_, LoadPurpose::open(), true, docs_);

  // The separator argument holds a real newline, which matches the way the answer above is split.
  // The start folder is passed with a trailing slash, so it is not taken for a file name. Patterns
  // spell out both cases of each letter, so "pdf" becomes *.[pP][dD][fF].
  EXPECT_THAT(zenity_.args(1),
              ElementsAre("--file-selection", "--multiple", "--separator=\n", "--filename=" + docs_.string() + "/",
                          "--file-filter=PDF, images and Word documents | *.[pP][dD][fF] *.[jJ][pP][gG] "
                          "*.[jJ][pP][eE][gG] *.[pP][nN][gG] *.[bB][mM][pP] *.[gG][iI][fF] *.[wW][eE][bB][pP] "
                          "*.[tT][iI][fF] *.[tT][iI][fF][fF] *.[dD][oO][cC][xX] *.[dD][oO][cC] *.[dD][oO][cC][mM] "
                          "*.[dD][oO][tT][xX] *.[dD][oO][tT] *.[rR][tT][fF] *.[oO][dD][tT]",
                          "--file-filter=PDF documents | *.[pP][dD][fF]", "--file-filter=All files | *"));
  auto posted = messages();
  ASSERT_EQ(posted.size(), 1u);
  const auto& loaded = std::get<FilesLoaded>(posted[0]);
  EXPECT_EQ(loaded.purpose, LoadPurpose::open());
  ASSERT_EQ(loaded.files.size(), 2u);
  EXPECT_EQ(loaded.files[0].name, "Bericht 1.pdf");
  EXPECT_EQ(loaded.files[0].path, (docs_ / "Bericht 1.pdf").string());
  EXPECT_EQ(loaded.files[1].name, "zwei €.pdf");
  EXPECT_EQ(std::string(loaded.files[1].bytes.begin(), loaded.files[1].bytes.end()), "%PDF two");
}

// The missing file stands between two readable ones to show that one failure does not stop the
// rest: one ShowError comes first, then a single FilesLoaded with the other two.
TEST_F(ZenityDialogsTest, UnreadableFilesArePostedFirstAsErrors) {
  std::string missing = (docs_ / "weg.pdf").string();
  zenity_.answer(1, (docs_ / "Bericht 1.pdf").string() + "\n" + missing + "\n" + (docs_ / "zwei €.pdf").string() + "\n");
  open_files_dialog(*dialogs_, LoadPurpose::merge_add(), true, std::nullopt);
  EXPECT_THAT(zenity_.args(1), Not(Contains(testing::StartsWith("--filename="))));
  auto posted = messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(std::get<ShowError>(posted[0]).text, missing + "\nNo such file or directory");
  const auto& loaded = std::get<FilesLoaded>(posted[1]);
  ASSERT_EQ(loaded.files.size(), 2u);
  EXPECT_EQ(loaded.files[1].name, "zwei €.pdf");

  // When the sole chosen file cannot be read, the error is the entire result; no FilesLoaded with
  // an empty list follows it.
  zenity_.answer(2, missing + "\n");
  open_files_dialog(*dialogs_, LoadPurpose::insert_pdf(2), false, std::nullopt);
  EXPECT_THAT(zenity_.args(2), Not(Contains("--multiple")));
  posted = messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ShowError>(posted[0]));
}

// Exit status 1 without output counts as a cancel and stays silent, while 255 is a failure the
// user gets to see.
TEST_F(ZenityDialogsTest, CancelPostsNothingAndAFailureIsReported) {
  zenity_.answer(1, "", 1);
  open_files_dialog(*dialogs_, LoadPurpose::open(), true, std::nullopt);
  EXPECT_TRUE(messages().empty());

  zenity_.answer(2, "", 255, "Gtk-WARNING: cannot open display: :0");
  open_files_dialog(*dialogs_, LoadPurpose::open(), true, std::nullopt);
  auto posted = messages();
  ASSERT_EQ(posted.size(), 1u);
  // The fake ends its error text with a newline, which the expected message lacks: trailing line
  // ends are dropped before the text is shown.
  EXPECT_EQ(std::get<ShowError>(posted[0]).text,
            "The dialog could not be shown.\nExit status 255: Gtk-WARNING: cannot open display: :0");
  // Two dialogs, two program starts: a failed dialog is not tried again here.
  EXPECT_EQ(zenity_.calls(), 2);
}

TEST_F(ZenityDialogsTest, FilterNamesFollowThePurposeAndLanguage) {
  // The language changes after dialogs_ was built, so the filter names have to be looked up when a
  // dialog is opened, not when the object is made.
  set_ui_language(Lang::De);
  zenity_.answer(1, "", 1);
  open_files_dialog(*dialogs_, LoadPurpose::convert(), true, std::nullopt);
  // For convert() the combined filter begins with jpg instead of pdf, as PDF files are not among
  // its inputs.
  EXPECT_THAT(zenity_.args(1), Contains(testing::StartsWith("--file-filter=Bilder und Word-Dokumente | *.[jJ][pP][gG] ")));
  EXPECT_THAT(zenity_.args(1), Contains("--file-filter=Word-Dokumente | *.[dD][oO][cC][xX] *.[dD][oO][cC] "
                                        "*.[dD][oO][cC][mM] *.[dD][oO][tT][xX] *.[dD][oO][tT] *.[rR][tT][fF] "
                                        "*.[oO][dD][tT]"));
  set_ui_language(Lang::En);
  EXPECT_EQ(open_dialog_filters(LoadPurpose::insert_image()),
            (std::vector<FileFilter>{{"Images", {"jpg", "jpeg", "png", "bmp", "gif", "webp", "tif", "tiff"}}}));
  EXPECT_EQ(open_dialog_filters(LoadPurpose::merge_add()),
            (std::vector<FileFilter>{{"PDF documents", {"pdf"}}, {"All files", {"*"}}}));
}

// Each pair is the name typed and the name written. Any extension counts, so "Report.backup" stays
// as it is and "Report.PDF" keeps its capitals; the leading dot of ".hidden" does not begin an
// extension, so that name becomes ".hidden.pdf".
TEST_F(ZenityDialogsTest, SaveAddsPdfOnlyToANameWithoutExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Report", "Report.pdf"}, {"Report.PDF", "Report.PDF"}, {"Report.backup", "Report.backup"}, {".hidden", ".hidden.pdf"}};
  // None of the four target files exists beforehand, so no overwrite question comes up and each
  // save uses exactly one call. That keeps this counter in step with the fake's own.
  int call = 0;
  for (auto [chosen, written] : cases) {
    ++call;
    zenity_.answer(call, (docs_ / chosen).string() + "\n");
    auto saved = save_as_dialog(*dialogs_, "Suggested.pdf", docs_, Bytes{'%', 'P'});
    ASSERT_TRUE(saved) << chosen;
    EXPECT_EQ(saved->path, (docs_ / written).string());
    EXPECT_EQ(saved->name, written);
    EXPECT_EQ(read_text_file(docs_ / written), "%P");
  }
  // There is no --confirm-overwrite here, unlike in ExportTargets: the name may still gain ".pdf"
  // after the dialog closes, so the program could ask about the wrong file. The next test covers
  // the separate question.
  EXPECT_THAT(zenity_.args(1), ElementsAre("--file-selection", "--save", "--filename=" + docs_.string() + "/Suggested.pdf",
                                           "--file-filter=PDF document | *.[pP][dD][fF]"));
  EXPECT_TRUE(messages().empty());
}

// Walks one save through its loop: "Report" becomes Report.pdf, which exists, so call 2 asks; the
// answer No brings the dialog back as call 3, and "Other" is written as Other.pdf without a
// further question.
TEST_F(ZenityDialogsTest, TheOverwriteQuestionIsAboutTheFileWithItsExtension) {
  write_text_file(docs_ / "Report.pdf", "original");
  zenity_.answer(1, (docs_ / "Report").string() + "\n");
  zenity_.answer(2, "No\n", 1);                           // do not replace Report.pdf
  zenity_.answer(3, (docs_ / "Other").string() + "\n");  // the dialog comes back
  auto saved = save_as_dialog(*dialogs_, "Report.pdf", std::nullopt, Bytes{'n', 'e', 'w'});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Other.pdf");
  EXPECT_EQ(read_text_file(docs_ / "Report.pdf"), "original");
  EXPECT_EQ(read_text_file(docs_ / "Other.pdf"), "new");

  // The question offers no Cancel button, since No already leads back to the save dialog, where
  // the user can cancel.
  auto question = zenity_.args(2);
  EXPECT_THAT(question, Contains("--text=“Report.pdf” already exists. Do you want to replace it?"));
  EXPECT_THAT(question, Contains("--extra-button=Yes"));
  EXPECT_THAT(question, Not(Contains("--extra-button=Cancel")));
  // The repeated dialog starts from the full path of the refused file, extension included,
  // although the first one was given no folder.
  EXPECT_THAT(zenity_.args(3), Contains("--filename=" + docs_.string() + "/Report.pdf"));

  zenity_.answer(4, (docs_ / "Report").string() + "\n");
  // Yes arrives with exit status 1, just as No did above; the printed label decides, not the
  // status.
  zenity_.answer(5, "Yes\n", 1);
  ASSERT_TRUE(save_as_dialog(*dialogs_, "Report.pdf", std::nullopt, Bytes{'y'}));
  EXPECT_EQ(read_text_file(docs_ / "Report.pdf"), "y");

  // Closing the question is not a yes; cancelling the dialog then writes nothing.
  zenity_.answer(6, (docs_ / "Report").string() + "\n");
  // Call 7 closes the question, which brings the dialog back; call 8 cancels that dialog, and
  // Report.pdf keeps the "y" from the save before.
  zenity_.answer(7, "", 1);
  zenity_.answer(8, "", 1);
  EXPECT_FALSE(save_as_dialog(*dialogs_, "Report.pdf", std::nullopt, Bytes{'z'}));
  EXPECT_EQ(read_text_file(docs_ / "Report.pdf"), "y");
  EXPECT_TRUE(messages().empty());
}

// The target folder does not exist, so the write fails after the dialog itself succeeded. The
// message names the path with ".pdf" added, which is the file that was really tried.
TEST_F(ZenityDialogsTest, AFailedSaveIsPostedAndReturnsNothing) {
  zenity_.answer(1, (docs_ / "no folder" / "Report").string() + "\n");
  EXPECT_FALSE(save_as_dialog(*dialogs_, "Report.pdf", std::nullopt, Bytes{'x'}));
  auto posted = messages();
  ASSERT_EQ(posted.size(), 1u);
  // Compares the beginning alone; whatever text follows the path is left open.
  EXPECT_TRUE(std::get<ShowError>(posted[0]).text.starts_with("The file could not be written:\n" +
                                                                  (docs_ / "no folder" / "Report.pdf").string()));
}

// Arguments have to reach the program without a shell in between. The fake ends each recorded
// argument with a NUL byte, so newlines and quotes inside one come back unchanged.
TEST_F(ZenityDialogsTest, NamesReachTheProgramAsOneArgumentEach) {
  // Quotes, a command substitution and option-like text stay inside their argument.
  std::string name = "--help $(touch PWNED) `touch PWNED2`; \"x\" 'y'.pdf";
  // Cancelling keeps this odd name from being written as a file; the argument list is recorded all
  // the same.
  zenity_.answer(1, "", 1);
  EXPECT_FALSE(save_as_dialog(*dialogs_, name, std::nullopt, Bytes{}));
  EXPECT_THAT(zenity_.args(1), Contains("--filename=" + name));
  EXPECT_FALSE(std::filesystem::exists("PWNED"));
  EXPECT_FALSE(std::filesystem::exists("PWNED2"));

  zenity_.answer(2, "", 0);
  // Mixes a real newline, a line that looks like an option, markup and a literal backslash
  // followed by n. All of it must arrive as the single --text argument, and --no-markup keeps the
  // tags as plain text.
  std::string text = "line one\n--text=<b>bold</b> & \\n";
  ASSERT_TRUE(show_message_box(*dialogs_, text));
  EXPECT_THAT(zenity_.args(2),
              ElementsAre("--error", "--title=Quillvane", "--text=" + text, "--no-markup"));
}

// A proposal asks for a file and gives a File target; without a proposal a folder is asked for and
// the target is a Folder. The chosen file name is used as it comes back, so here the program
// itself may confirm overwriting.
TEST_F(ZenityDialogsTest, ExportTargets) {
  zenity_.answer(1, (docs_ / "Doc_Page_3.jpg").string() + "\n");
  auto file = choose_export_target(*dialogs_, ExportProposal{"Doc_Page_3.jpg", "jpg"});
  EXPECT_EQ(file, (ExportTarget{ExportTarget::File, docs_ / "Doc_Page_3.jpg"}));
  EXPECT_THAT(zenity_.args(1), ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                           "--filename=Doc_Page_3.jpg", "--file-filter=JPG image | *.[jJ][pP][gG]"));

  zenity_.answer(2, "", 1);
  set_ui_language(Lang::De);
  EXPECT_FALSE(choose_export_target(*dialogs_, ExportProposal{"Doc_Seite_1.png", "png"}));
  EXPECT_THAT(zenity_.args(2), Contains("--file-filter=PNG-Bild | *.[pP][nN][gG]"));

  zenity_.answer(3, docs_.string() + "\n");
  auto folder = choose_export_target(*dialogs_, std::nullopt);
  EXPECT_EQ(folder, (ExportTarget{ExportTarget::Folder, docs_}));
  EXPECT_THAT(zenity_.args(3),
              ElementsAre("--file-selection", "--title=Zielordner für die Bilder wählen", "--directory"));
}

// The result is 1 for Yes, 0 for No and 2 for Cancel. The exit status is 1 in all of these cases,
// so the printed label must tell them apart, and closing the box without a label counts as Cancel.
TEST_F(ZenityDialogsTest, SaveChangesAnswers) {
  const std::pair<const char*, int> cases[] = {{"Yes\n", 1}, {"No\n", 0}, {"Cancel\n", 2}, {"", 2}};
  int call = 0;
  for (auto [out, expected] : cases) {
    zenity_.answer(++call, out, 1);
    EXPECT_EQ(ask_save_changes(*dialogs_), expected) << out;
  }
  EXPECT_THAT(zenity_.args(1),
              ElementsAre("--question", "--title=Quillvane", "--text=The document has changed. Save changes?",
                          "--no-markup", "--icon-name=dialog-warning", "--switch", "--extra-button=Yes",
                          "--extra-button=No", "--extra-button=Cancel"));
  set_ui_language(Lang::De);
  // The program prints the label of the button as shown, so in German "Nein" has to be recognised
  // as No. This is call 5, after the four cases above.
  zenity_.answer(++call, "Nein\n", 1);
  EXPECT_EQ(ask_save_changes(*dialogs_), 0);
  EXPECT_THAT(zenity_.args(call), Contains("--extra-button=Abbrechen"));
  EXPECT_THAT(zenity_.args(call), Contains("--text=Das Dokument wurde geändert. Änderungen speichern?"));
}

TEST_F(ZenityDialogsTest, AParentWindowMakesTheDialogModalToIt) {
  // The window id is written in decimal: 0x2a00007 becomes 44040199. The fixture's own dialogs_
  // has no parent, which is why --attach and --modal are absent from the other expected argument
  // lists.
  auto attached = make_zenity_dialogs(zenity_.path(), 0x2a00007);
  zenity_.answer(1, "", 0);
  ASSERT_TRUE(show_message_box(*attached, "x"));
  EXPECT_THAT(zenity_.args(1), ElementsAre("--error", "--title=Quillvane", "--attach=44040199", "--modal", "--text=x",
                                           "--no-markup"));
}

// Covers the same functions with a different command line: the filters share one argument as
// pattern|name lines, and "--" ends the options so that a path after it cannot be read as one.
TEST(KdialogDialogs, ArgumentsAndAnswers) {
  set_ui_language(Lang::En);
  drain_ui_messages();
  FakeProgram kdialog("kdialog");
  auto dialogs = make_kdialog_dialogs(kdialog.path());
  TempFolder files;
  write_text_file(files / "a b.pdf", "%PDF a");
  write_text_file(files / "c.pdf", "%PDF c");

  kdialog.answer(1, (files / "a b.pdf").string() + "\n" + (files / "c.pdf").string() + "\n");
  open_files_dialog(*dialogs, LoadPurpose::merge_add(), true, files.path());
  EXPECT_THAT(kdialog.args(1), ElementsAre("--multiple", "--separate-output", "--getopenfilename", "--",
                                           files.path().string() + "/", "*.[pP][dD][fF]|PDF documents\n*|All files"));
  auto posted = drain_ui_messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(std::get<FilesLoaded>(posted[0]).files.size(), 2u);

  // Here the exit status carries the answer instead of printed text: 0 is Yes and gives 1, 1 is No
  // and gives 0, and 2 is Cancel and gives 2.
  const std::pair<int, int> answers[] = {{0, 1}, {1, 0}, {2, 2}};
  // The file dialog above was call 1, so the three questions become calls 2 to 4 and the folder
  // dialog call 5.
  int call = 1;
  for (auto [rc, expected] : answers) {
    kdialog.answer(++call, "", rc);
    EXPECT_EQ(ask_save_changes(*dialogs), expected) << rc;
  }
  EXPECT_THAT(kdialog.args(2),
              ElementsAre("--title=Quillvane", "--warningyesnocancel=The document has changed. Save changes?"));

  kdialog.answer(++call, "", 1);
  EXPECT_FALSE(choose_export_target(*dialogs, std::nullopt));
  EXPECT_THAT(kdialog.args(call),
              ElementsAre("--title=Choose a folder for the images", "--getexistingdirectory", "--", ""));
}

// Saves the variables that decide which dialog program is picked, and puts them back after each
// test, as the tests replace PATH and DISPLAY for the whole process.
class SystemDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* p = std::getenv("PATH")) path_ = p;
    if (const char* d = std::getenv("DISPLAY")) display_ = d;
    if (const char* w = std::getenv("WAYLAND_DISPLAY")) wayland_ = w;
    // With this variable gone, DISPLAY alone says whether there is a display, so a test can take
    // the display away by unsetting one variable.
    unsetenv("WAYLAND_DISPLAY");
    drain_ui_messages();
    set_ui_language(Lang::En);
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    if (display_) setenv("DISPLAY", display_->c_str(), 1);
    else unsetenv("DISPLAY");
    // No else branch is needed: SetUp already removed the variable, and the tests of this fixture
    // do not set it.
    if (wayland_) setenv("WAYLAND_DISPLAY", wayland_->c_str(), 1);
  }
  std::string path_;
  // Optional, so that a variable that was not set is told apart from one set to an empty value,
  // and is removed again instead of being set.
  std::optional<std::string> display_, wayland_;
};

TEST_F(SystemDialogs, ZenityFirstThenKdialogThenTheFallback) {
  FakeProgram zenity("zenity"), kdialog("kdialog");
  TempFolder empty;
  setenv("DISPLAY", ":99", 1);

  // kdialog's folder comes first in PATH, yet zenity must be chosen: the preference is by program,
  // not by PATH order.
  setenv("PATH", (kdialog.folder().string() + ":" + zenity.folder().string()).c_str(), 1);
  zenity.answer(1, "", 0);
  ASSERT_TRUE(show_message_box(*make_system_dialogs(), "hello"));
  EXPECT_EQ(zenity.calls(), 1);
  EXPECT_EQ(kdialog.calls(), 0);

  // A new object is made after each change of PATH, so each check shows the choice made for that
  // environment.
  setenv("PATH", kdialog.folder().c_str(), 1);
  kdialog.answer(1, "", 0);
  ASSERT_TRUE(show_message_box(*make_system_dialogs(), "hello"));
  EXPECT_EQ(kdialog.calls(), 1);

  setenv("PATH", empty.path().c_str(), 1);
  auto none = make_system_dialogs();
  auto shown = show_message_box(*none, "hello");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), no_dialog_available_text());
  open_files_dialog(*none, LoadPurpose::open(), true, std::nullopt);
  EXPECT_EQ(ask_save_changes(*none), 2) << "no answer must not discard changes";
  auto posted = drain_ui_messages();
  // Three dialogs failed but two messages are queued: show_message_box hands its error back as the
  // result, while the file dialog and the question have theirs posted.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(std::get<ShowError>(posted[0]).text, no_dialog_available_text());

  // Without a display the programs cannot show anything: the fallback serves.
  unsetenv("DISPLAY");
  setenv("PATH", zenity.folder().c_str(), 1);
  EXPECT_FALSE(show_message_box(*make_system_dialogs(), "hello"));
  // Still 1 from the start of the test: zenity is on the PATH, but without a display it is not
  // started.
  EXPECT_EQ(zenity.calls(), 1);
}

// Stands in for the window's own dialogs: records the message boxes it is asked to show.
class RecordingDialogs final : public FileDialogs {
 public:
  DialogResult<std::vector<std::filesystem::path>> open_files(const OpenFilesRequest& request) override {
    opened.push_back(request);
    // An empty result means cancelled, not failed, so the caller neither loads files nor posts an
    // error.
    return std::nullopt;
  }
  DialogResult<std::filesystem::path> save_file(const SaveFileRequest&) override { return std::nullopt; }
  DialogResult<std::filesystem::path> choose_folder(const FolderRequest&) override { return std::nullopt; }
  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override {
    asked.push_back(request.text);
    return answer;
  }
  std::vector<std::string> asked;
  std::vector<OpenFilesRequest> opened;
  // No makes ask_save_changes return 0, which differs from the 2 given for Cancel or a missing
  // answer, so the test can tell that this reply was used.
  MessageAnswer answer = MessageAnswer::No;
};

TEST_F(SystemDialogs, WhatTheProgramCannotShowIsAskedWithTheBuiltInDialog) {
  FakeProgram zenity("zenity");
  setenv("DISPLAY", ":99", 1);
  setenv("PATH", zenity.folder().c_str(), 1);
  auto fallback = std::make_unique<RecordingDialogs>();
  // Taken before the pointer is moved away. The object then belongs to dialogs, so this reference
  // is valid for as long as dialogs lives.
  RecordingDialogs& builtin = *fallback;
  auto dialogs = make_system_dialogs({}, std::move(fallback));

  // The program fails to show the question: the same question is asked again, and answered.
  zenity.answer(1, "", 255, "This option is not available. Please see --help for all possible usages.");
  EXPECT_EQ(ask_save_changes(*dialogs), 0);
  EXPECT_EQ(builtin.asked, (std::vector<std::string>{"The document has changed. Save changes?"}));
  // What the program answers stays its answer, Cancel and closing the box included.
  zenity.answer(2, "Cancel\n", 1);
  EXPECT_EQ(ask_save_changes(*dialogs), 2);
  zenity.answer(3, "", 1);
  open_files_dialog(*dialogs, LoadPurpose::open(), true, std::nullopt);
  // Still the one question from the failed call: a cancel from the program is final and must not
  // open a second dialog.
  EXPECT_EQ(builtin.asked.size(), 1u);
  EXPECT_TRUE(builtin.opened.empty());
  // A program that cannot be started any more: the built-in dialog again.
  std::filesystem::remove(zenity.path());
  // dialogs was made while the script was still there, so this exercises a failure to start the
  // program, not the choice made in make_system_dialogs.
  open_files_dialog(*dialogs, LoadPurpose::insert_image(), false, std::nullopt);
  ASSERT_EQ(builtin.opened.size(), 1u);
  EXPECT_EQ(builtin.opened[0].filters, open_dialog_filters(LoadPurpose::insert_image()));
  EXPECT_TRUE(drain_ui_messages().empty()) << "no error shown: the built-in dialog answered";
}

// Runs a script that reports the character set it sees, under several parent environments.
// Non-ASCII text in the arguments can be read properly only if that set is UTF-8, whatever
// language the user's variables name.
TEST(DialogLocale, TheProgramsRunWithAUtf8LocaleWhateverTheEnvironmentNames) {
  if (::access("/usr/bin/locale", X_OK) != 0) GTEST_SKIP() << "needs the locale program";
  TempFolder bin;
  const std::filesystem::path script = bin / "zenity";
  // Each run overwrites both files, so they describe the latest call. The locale program is called
  // by its full path and does not depend on PATH.
  write_text_file(script, "#!/bin/sh\n/usr/bin/locale charmap > '" + (bin / "charmap").string() +
                              "' 2>/dev/null\nprintf '%s\\n' \"$@\" > '" + (bin / "args").string() + "'\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  auto dialogs = make_zenity_dialogs(script);

  const char* const names[] = {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"};
  // Remembers the values from before the test, in the order of names; an empty entry marks a
  // variable that was not set.
  std::vector<std::optional<std::string>> kept;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    kept.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> environment;
  };
  const Case cases[] = {
      {"a language that is not installed", {{"LANG", "de_DE"}}},
      {"a character set that is not installed", {{"LC_ALL", "de_DE.ISO-8859-1"}}},
      {"one category that is not installed", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "de_DE"}}},
      {"the C locale", {{"LANG", "C"}}},
      {"nothing set", {}},
      {"a UTF-8 locale already", {{"LC_ALL", "C.UTF-8"}}},
  };
  set_ui_language(Lang::De);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Changes this process's own environment; the dialog code has to derive the program's locale
    // from it.
    for (const auto& [name, value] : c.environment) setenv(name, value, 1);
    ASSERT_TRUE(show_message_box(*dialogs, "Änderungen €"));
    EXPECT_EQ(read_text_file(bin / "charmap"), "UTF-8\n");
    EXPECT_THAT(read_text_file(bin / "args"), ::testing::HasSubstr("--text=Änderungen €\n"));
    // Clears all five names, not just those this case set, so the next case starts with none of
    // them.
    for (const char* name : names) unsetenv(name);
  }
  set_ui_language(Lang::En);
  // The loop above left all five unset, so the ones that had a value are the only ones to put
  // back.
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) setenv(names[i], kept[i]->c_str(), 1);
}

}  // namespace
}  // namespace qv
