// The interface's own file chooser and message box, used where no desktop dialog can be run.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/builtin_dialogs.hpp"
#include "fixtures/test_files.hpp"
#include "ui_harness.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::UiHarness;

// An extension is what follows the last dot, compared without case, and a name needs something
// before that dot. So "a.b.pdf" matches by its final part, while "pdf" has no extension at all.
// "*" accepts even a name without a dot.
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
  // Each stream is a temporary, closed at the end of its statement, so the files are on disk
  // before the listing. They are created in an order that differs from the expected one, so the
  // result shows sorting.
  for (const char* name : {"b.pdf", "a.PDF", "notes.txt", ".secret.pdf"}) std::ofstream(dir.path() / name) << "x";
  FileChooser chooser = open_files_chooser({{{"PDF", {"pdf"}}, {"All", {"*"}}}, true, dir.path()});
  // Dereferences the listing unchecked, so it may only be called for a folder that can be read.
  // The missing folder below is therefore tested with list_folder directly.
  auto names = [&] {
    std::vector<std::string> out;
    const auto entries = list_folder(chooser);
    for (const FolderEntry& e : *entries) out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/", "a.PDF", "b.pdf"}));
  chooser.filter = 1;
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/", "a.PDF", "b.pdf", "notes.txt"}));
  // The "All" filter is still selected here, so the mode alone must drop the files.
  chooser.mode = FileChooser::ChooseFolder;
  EXPECT_EQ(names(), (std::vector<std::string>{"zeta/"}));
  chooser.folder = dir.path() / "missing";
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
  // Draws one whole frame, then reads the listing the chooser holds. A listing that is absent or
  // failed gives an empty vector instead of a crash.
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
  // The filter is still "PDF", so c.txt stays out until the index changes below. Each change is
  // checked after a single frame, so a stale listing would show.
  chooser.folder = dir.path() / "inner";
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
  // One frame without keys comes first, so that Enter arrives at a chooser already on screen.
  frame();
  io.KeysDown[ImGuiKey_Enter] = true;
  EXPECT_FALSE(frame());
  // KeysDown holds a state, not an event. The key must be up in a later frame before another press
  // can count as new.
  io.KeysDown[ImGuiKey_Enter] = false;
  EXPECT_TRUE(chooser.asking_overwrite);
  frame();
  io.KeysDown[ImGuiKey_Escape] = true;
  frame();
  io.KeysDown[ImGuiKey_Escape] = false;
  EXPECT_FALSE(chooser.asking_overwrite) << "Escape goes back to the chooser";
  EXPECT_FALSE(chooser.answer);

  // No file has this name, so Enter finishes at once and the answer is the folder joined with the
  // name.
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
    MessageBoxForm form{{"Quillvane", "Save changes?", MessageIcon::Warning, MessageButtons::YesNoCancel}, std::nullopt};
    ImGui::NewFrame();
    draw_message_box(form);
    ImGui::Render();
    io.KeysDown[key] = true;
    ImGui::NewFrame();
    draw_message_box(form);
    ImGui::Render();
    io.KeysDown[key] = false;
    // An empty frame with the key up ends the pass, so the next one starts with no key held and a
    // new form.
    ImGui::NewFrame();
    ImGui::Render();
    EXPECT_EQ(form.answer, answer);
  }
}

}  // namespace
}  // namespace qv
