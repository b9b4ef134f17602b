// The interface's own file chooser and message box, used where no desktop dialog can be run.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/ui/builtin_dialogs.hpp"
#include "fixtures/test_files.hpp"
#include "item_watch.hpp"
#include "print/print_dialog.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::UiHarness;

// Drives the built-in file chooser, message box and print dialog through their form structs: a
// test builds a form, draws it between ImGui::NewFrame and ImGui::Render, and reads the answer
// back from the form. Input is written straight into ImGuiIO before the frame that should see it,
// and a key has to be released again by hand or later frames see it as held. Filter matching and
// folder listing are checked without drawing. Tests that need files make them in a TempDir of
// their own.
TEST(FileChooser, FiltersMatchExtensionsInAnyCase) {
  const FileFilter pdf{"PDF", {"pdf"}};
  const FileFilter any{"All", {"*"}};
  EXPECT_TRUE(filter_matches(pdf, "a.PDF"));
  EXPECT_TRUE(filter_matches(pdf, "a.b.pdf"));
  EXPECT_FALSE(filter_matches(pdf, ".pdf")) << "a name that is only a dot and the extension has none";
  EXPECT_FALSE(filter_matches(pdf, "pdf"));
  EXPECT_FALSE(filter_matches(pdf, "a.pdfx"));
  EXPECT_TRUE(filter_matches(any, "README"));
}

TEST(FileChooser, ListsFoldersFirstThenTheFilteredFilesWithoutHiddenOnes) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "zeta");
  fs::create_directory(dir.path() / ".hidden");
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // a listing is made.
  for (const char* name : {"b.pdf", "a.PDF", "notes.txt", ".secret.pdf"}) std::ofstream(dir.path() / name) << "x";
  FileChooser chooser = open_files_chooser({{{"PDF", {"pdf"}}, {"All", {"*"}}}, true, dir.path()});
  // Lists the folder afresh on each call, so changes to the chooser show at once. It dereferences
  // the result unchecked and therefore suits only a folder that exists; the missing one below is
  // tested directly.
  auto names = [&] {
    std::vector<std::string> out;
    const auto entries = list_folder(chooser);
    for (const FolderEntry& e : *entries) out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
  };
  // "zeta/" comes first although it sorts last by name, and "a.PDF" passes the lower-case filter.
  // ".secret.pdf" has the right extension but is left out as hidden.
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/", "a.PDF", "b.pdf"}));
  chooser.filter = 1;
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/", "a.PDF", "b.pdf", "notes.txt"}));
  // Choosing a folder leaves out files even though the filter still accepts every name.
  chooser.mode = FileChooser::ChooseFolder;
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/"}));
  chooser.folder = dir.path() / "missing";
  // A folder that cannot be read gives no list at all, which keeps it apart from an empty folder.
  EXPECT_FALSE(list_folder(chooser));
}

TEST(FileChooser, WhatItShowsFollowsTheFolderAndTheFilter) {
  UiHarness ui;
  test::TempDir dir;
  fs::create_directory(dir.path() / "inner");
  std::ofstream(dir.path() / "a.pdf") << "x";
  std::ofstream(dir.path() / "inner" / "b.pdf") << "x";
  std::ofstream(dir.path() / "inner" / "c.txt") << "x";
  FileChooser chooser = open_files_chooser({{{"PDF", {"pdf"}}, {"All", {"*"}}}, true, dir.path()});
  // Draws one frame and returns the names the chooser kept from it. The test changes folder and
  // filter behind the chooser's back, so a listing that was not refreshed would show the previous
  // names.
  auto shown = [&] {
    ImGui::NewFrame();
    draw_file_chooser(chooser);
    ImGui::Render();
    std::vector<std::string> out;
    if (chooser.listing && chooser.listing->entries)
      for (const FolderEntry& e : *chooser.listing->entries) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<std::string>{"inner", "a.pdf"}));
  chooser.folder = dir.path() / "inner";
  // The PDF filter stays in force across the change of folder, so c.txt is missing until the
  // filter changes.
  EXPECT_EQ(shown(), (std::vector<std::string>{"b.pdf"}));
  chooser.filter = 1;
  EXPECT_EQ(shown(), (std::vector<std::string>{"b.pdf", "c.txt"}));
}

TEST(FileChooser, SavingOverAnExistingFileAsksFirst) {
  UiHarness ui;
  test::TempDir dir;
  std::ofstream(dir.path() / "taken.pdf") << "x";
  FileChooser chooser = save_file_chooser({{{"PDF", {"pdf"}}}, "taken.pdf", dir.path(), true});
  ImGuiIO& io = ImGui::GetIO();
  auto frame = [&] {
    ImGui::NewFrame();
    const bool done = draw_file_chooser(chooser);
    ImGui::Render();
    return done;
  };
  // Draws once with the key up: ImGui reports a press when a key goes from up to down.
  frame();
  io.KeysDown[ImGuiKey_Enter] = true;
  EXPECT_FALSE(frame());
  io.KeysDown[ImGuiKey_Enter] = false;
  EXPECT_TRUE(chooser.asking_overwrite);
  // Releases Enter for one frame and draws the question before Escape goes down.
  frame();
  io.KeysDown[ImGuiKey_Escape] = true;
  frame();
  io.KeysDown[ImGuiKey_Escape] = false;
  EXPECT_FALSE(chooser.asking_overwrite) << "Escape goes back to the chooser";
  EXPECT_FALSE(chooser.answer);

  // No file has this name, so the same Enter finishes at once without a question.
  chooser.name = "new.pdf";
  frame();
  io.KeysDown[ImGuiKey_Enter] = true;
  EXPECT_TRUE(frame());
  io.KeysDown[ImGuiKey_Enter] = false;
  EXPECT_EQ(*chooser.answer, (std::vector<fs::path>{dir.path() / "new.pdf"}));
}

TEST(MessageBox, EscapeCancelsAQuestionAndEnterSaysYes) {
  UiHarness ui;
  ImGuiIO& io = ImGui::GetIO();
  for (auto [key, answer] : {std::pair{ImGuiKey_Escape, MessageAnswer::Cancel}, std::pair{ImGuiKey_Enter, MessageAnswer::Yes}}) {
    // A new form for each key, so the answer of the first pass cannot satisfy the second.
    MessageBoxForm form{{"Quillvane", "Save changes?", MessageIcon::Warning, MessageButtons::YesNoCancel}, std::nullopt};
    ImGui::NewFrame();
    draw_message_box(form);
    ImGui::Render();
    io.KeysDown[key] = true;
    ImGui::NewFrame();
    draw_message_box(form);
    ImGui::Render();
    io.KeysDown[key] = false;
    // An empty frame with the key up, so that ImGui does not carry it into the next pass as held.
    ImGui::NewFrame();
    ImGui::Render();
    EXPECT_EQ(form.answer, answer);
  }
}

TEST(BuiltinDialogs, AnOpenListLiesInFrontOfItsDialogAndTakesTheClick) {
  UiHarness ui;
  test::ItemWatch watch;
  test::TempDir dir;
  PrintDialogRequest request;
  request.destinations = {{"office", "", "Office printer", true}, {"pdf", "", "PDF printer", false}};
  request.max_page = 3;
  PrintDialogForm print = print_dialog_form(request);
  FileChooser chooser = open_files_chooser({{{"PDF", {"pdf"}}, {"All", {"*"}}}, false, dir.path()});
  struct Case {
    const char* what;
    const char* list;
    std::function<void()> draw;
    std::function<std::size_t()> chosen;
  };
  const Case cases[] = {
      {"printer", "##printer", [&] { draw_print_dialog(print); }, [&] { return print.choice.destination; }},
      {"file type", "##filter", [&] { draw_file_chooser(chooser); }, [&] { return chooser.filter; }},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = [&] {
      ImGui::NewFrame();
      c.draw();
      ImGui::Render();
    };
    // Moves, presses and releases in separate frames, since ImGui works out hovering and clicks
    // from one frame to the next. The extra frame at the end draws what the click changed.
    auto click = [&](const std::string& item) {
      const Point p = watch.rect(item).center();
      io.MousePos = {p.x, p.y};
      frame();
      io.MouseDown[0] = true;
      frame();
      io.MouseDown[0] = false;
      frame();
      frame();
    };
    // A new ImGui window needs a frame to measure its contents, so positions are read only after
    // the second one.
    frame();
    frame();
    click(c.list);
    // Rows are numbered from 0, so "##printer_1" is the second printer and the choice expected
    // below is 1.
    const std::string second = std::string(c.list) + "_1";
    ASSERT_TRUE(watch.seen(second)) << "the list did not open";
    io.MousePos = {watch.rect(second).center().x, watch.rect(second).center().y};
    frame();
    // HoveredWindow is the frontmost window under the mouse. If the list lay behind, the dialog
    // would be found here and would also swallow the click.
    ASSERT_TRUE(GImGui->HoveredWindow && (GImGui->HoveredWindow->Flags & ImGuiWindowFlags_Popup))
        << "the list lies behind its dialog";
    click(second);
    EXPECT_EQ(c.chosen(), 1u);
    EXPECT_FALSE(watch.seen(second)) << "the list stays open after the choice";
  }
}

}  // namespace
}  // namespace qv
