/*
 * Exercises the recent-files list held in Settings and the helpers that turn paths into menu
 * entries, shortened names and status texts. The fixture gives each of its tests a fresh Settings
 * and a temporary folder with real files, because add_recent_file resolves links and relative
 * names through the file system. The list keeps its newest entry at index 0, so expected vectors
 * read from the latest call back to the earliest. The working directory and the interface language
 * belong to the whole process, so a test that changes one sets it again before it ends.
 */
#include "app/recent_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "../platform/temp_folder.hpp"

namespace qv {
namespace {

using test::TempFolder;
using test::write_text_file;

class RecentFiles : public ::testing::Test {
 protected:
  std::filesystem::path make(std::string_view name) {
    std::filesystem::path p = folder_ / name;
    write_text_file(p, "%PDF");
    return p;
  }
  TempFolder folder_;
  Settings settings_;
};

TEST_F(RecentFiles, TheSameFileIsRecordedOnceUnderItsCanonicalPath) {
  std::filesystem::path a = make("a.pdf");
  // The folder must really exist: "sub/.." is resolved by walking the directories, not by cutting
  // text.
  std::filesystem::create_directory(folder_ / "sub");
  std::filesystem::create_symlink(a, folder_ / "link.pdf");

  add_recent_file(settings_, a);
  add_recent_file(settings_, folder_ / "sub" / ".." / "." / "a.pdf");
  add_recent_file(settings_, folder_ / "link.pdf");
  ASSERT_EQ(settings_.recent.size(), 1u);
  EXPECT_EQ(settings_.recent[0], std::filesystem::canonical(a));

  // Linux names are case-sensitive: A.pdf is another file.
  std::filesystem::path upper = make("A.pdf");
  add_recent_file(settings_, upper);
  EXPECT_EQ(settings_.recent, (std::vector{std::filesystem::canonical(upper), std::filesystem::canonical(a)}));
}

TEST_F(RecentFiles, KeepsTheTenNewestAndMovesAReopenedEntryToTheFront) {
  std::vector<std::filesystem::path> paths;
  // Eleven files are one more than the list holds: f0 drops out, f10 is at the front and f1 is the
  // oldest left.
  for (int i = 0; i < 11; ++i) paths.push_back(make(fmt::format("f{}.pdf", i)));
  for (const std::filesystem::path& p : paths) add_recent_file(settings_, p);
  ASSERT_EQ(settings_.recent.size(), 10u);
  EXPECT_EQ(settings_.recent.front(), std::filesystem::canonical(paths[10]));
  EXPECT_EQ(settings_.recent.back(), std::filesystem::canonical(paths[1]));

  // f5 is already listed, so it moves instead of being added: the size stays 10 and f10 slides to
  // index 1.
  add_recent_file(settings_, paths[5]);
  ASSERT_EQ(settings_.recent.size(), 10u);
  EXPECT_EQ(settings_.recent[0], std::filesystem::canonical(paths[5]));
  EXPECT_EQ(settings_.recent[1], std::filesystem::canonical(paths[10]));
}

TEST_F(RecentFiles, ContentPathsAreSkippedAndRelativePathsMadeAbsolute) {
  add_recent_file(settings_, "content://media/1");
  EXPECT_TRUE(settings_.recent.empty());

  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  add_recent_file(settings_, "Content:notes.pdf");  // not the exact prefix: a relative name
  add_recent_file(settings_, "missing.pdf");        // a file that is gone is still recorded
  std::filesystem::current_path(old);
  // canonical() throws for a missing file, so the existing folder is resolved and the names are
  // appended to it.
  std::filesystem::path base = std::filesystem::canonical(folder_.path());
  EXPECT_EQ(settings_.recent, (std::vector{base / "missing.pdf", base / "Content:notes.pdf"}));
}

TEST(RecentEntries, MenuShowsAllAndTheWelcomeListSix) {
  std::vector<std::filesystem::path> recent = {"/home/me/Report.pdf", "/top.pdf", "/", "name-only.pdf"};
  // Four fixed paths and four generated ones make eight, two more than the welcome list shows.
  for (int i = 0; i < 4; ++i) recent.push_back(fmt::format("/x/{}.pdf", i));
  auto menu = recent_menu_entries(recent);
  ASSERT_EQ(menu.size(), 8u);
  EXPECT_EQ(recent_list_rows(recent).size(), 6u);

  EXPECT_EQ(menu[0].label, "Report.pdf");
  EXPECT_EQ(menu[0].folder, "/home/me");
  EXPECT_EQ(menu[0].path, "/home/me/Report.pdf");
  EXPECT_EQ(menu[0].text, "/home/me/Report.pdf");
  EXPECT_EQ(menu[1].folder, "/");
  EXPECT_EQ(menu[2].label, "/");  // no file name: the whole entry
  EXPECT_EQ(menu[2].folder, "");
  EXPECT_EQ(menu[3].label, "name-only.pdf");
  EXPECT_EQ(menu[3].folder, "");
}

TEST(FileNameString, LastPlainComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/a.pdf", "a.pdf"}, {"/home/me/dir/", "dir"}, {"/", ""},          {"", ""},
      {"/a/..", ""},               {"a/.", "a"},             {"plain", "plain"}, {".", ""},
      {"C:\\Docs\\A.pdf", "C:\\Docs\\A.pdf"},  // a backslash is part of a Linux name
      {"/bad/\xff.pdf", "\xEF\xBF\xBD.pdf"},
  };
  // A trailing slash or "." yields the folder before it, while a path ending in ".." has no plain
  // name. The invalid byte 0xFF comes out as U+FFFD, so the result is valid UTF-8.
  for (auto [path, expected] : cases) EXPECT_EQ(file_name_string(path), expected) << path;
}

TEST(ShortenMiddle, KeepsTwoFifthsOfTheLimitAtTheEnd) {
  const std::tuple<const char*, std::size_t, const char*> cases[] = {
      {"abcdefghijklmnopqrst", 10, "abcdef\u2026qrst"},
      {"abcdefghijklmnopqrst", 0, "\u2026"},
      {"abcdefghijklmnopqrst", 1, "a\u2026"},
      {"abcdefghijklmnopqrst", 5, "abc\u2026st"},
      {"abcde", 5, "abc\u2026de"},
      {"äöüßéèêë€", 7, "äöüßé\u2026ë€"},  // characters, not bytes
  };
  // The tail gets two fifths of the limit, rounded down, and the head the rest: limit 7 gives 2
  // and 5, limit 1 gives 0 and 1. The ellipsis comes on top of the limit, and a text exactly as
  // long as the limit is still split.
  for (auto [text, limit, expected] : cases) EXPECT_EQ(shorten_middle(text_characters(text), limit), expected) << text << " " << limit;
}

TEST(SavedStatus, NamesTheFileOrElseThePath) {
  set_ui_language(Lang::En);
  EXPECT_EQ(saved_status_text("/d/Report.pdf", "Report.pdf"), "Saved: Report.pdf");
  EXPECT_EQ(saved_status_text("/d/Report.pdf", ""), "Saved: /d/Report.pdf");
  set_ui_language(Lang::De);
  EXPECT_EQ(saved_status_text("/d/R.pdf", "R.pdf"), "Gespeichert: R.pdf");
  set_ui_language(Lang::En);
}

}  // namespace
}  // namespace qv
