/*
 * Checks how the program finds out whether it is the user's default PDF application, and which
 * commands open the desktop's settings for that. Most tests lay out configuration and data folders
 * below a temporary root, write mimeapps lists and desktop files into them, and ask through a
 * DesktopEnvironment that points there, so the machine's own settings play no part. An id in a
 * list counts only when a desktop file of that name is installed. The last test instead builds the
 * environment from process variables.
 */
#include "winsys/default_app.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/test_files.hpp"

#include <cstdlib>
#include <fstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

class DesktopFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.config_home = root_ / "home/.config";
    // The order of both vectors is the search order: etc/xdg goes before etc/xdg-vendor, and
    // usr/local/share before usr/share.
    env_.config_dirs = {root_ / "etc/xdg", root_ / "etc/xdg-vendor"};
    env_.data_home = root_ / "home/.local/share";
    env_.data_dirs = {root_ / "usr/local/share", root_ / "usr/share"};
  }
  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A file with this id in the applications folder is enough to count as installed here; the entry
  // needs no Exec or MimeType line.
  void install(const fs::path& data_dir, const std::string& id) {
    write(data_dir / "applications" / id, "[Desktop Entry]\nType=Application\n");
  }
  // ids may hold several entries split by semicolons, in order of preference.
  static std::string defaults(const std::string& ids) { return "[Default Applications]\napplication/pdf=" + ids + "\n"; }

  test::TempDir temp_;
  fs::path root_ = temp_.path();
  DesktopEnvironment env_;
};

TEST_F(DesktopFolders, ListFilesInStandardOrder) {
  env_.desktops = {"ubuntu", "gnome"};
  std::vector<fs::path> expected;
  // The folder ranks above the desktop: all three names in one folder come before the next folder.
  // Six folders with two desktops make 18 paths, from home/.config/ubuntu-mimeapps.list to
  // usr/share/applications/mimeapps.list.
  for (const fs::path& dir : {env_.config_home, env_.config_dirs[0], env_.config_dirs[1], env_.data_home / "applications",
                              env_.data_dirs[0] / "applications", env_.data_dirs[1] / "applications"}) {
    expected.push_back(dir / "ubuntu-mimeapps.list");
    expected.push_back(dir / "gnome-mimeapps.list");
    expected.push_back(dir / "mimeapps.list");
  }
  EXPECT_EQ(mimeapps_list_files(env_), expected);
}

TEST_F(DesktopFolders, PrecedenceTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path below the root, content
    bool expected;
  };
  const std::string Q = "quillvane.desktop";
  // The first installed id in the first list that has one decides. So
  // "evince.desktop;quillvane.desktop" gives false because evince is installed, while
  // "gone.desktop;quillvane.desktop;" gives true because gone.desktop is skipped.
  const Case cases[] = {
      {"no lists at all", {}, false},
      {"user list names Quillvane", {{"home/.config/mimeapps.list", defaults(Q)}}, true},
      {"user list names another program", {{"home/.config/mimeapps.list", defaults("evince.desktop")}}, false},
      {"Quillvane second behind an installed program", {{"home/.config/mimeapps.list", defaults("evince.desktop;" + Q)}}, false},
      {"Quillvane behind a program that is not installed",
       {{"home/.config/mimeapps.list", defaults("gone.desktop;" + Q + ";")}}, true},
      {"desktop list before the general one",
       {{"home/.config/gnome-mimeapps.list", defaults("evince.desktop")}, {"home/.config/mimeapps.list", defaults(Q)}},
       false},
      {"desktop list of another desktop is not read", {{"home/.config/kde-mimeapps.list", defaults(Q)}}, false},
      {"user list before the system list",
       {{"home/.config/mimeapps.list", defaults("evince.desktop")}, {"etc/xdg/mimeapps.list", defaults(Q)}}, false},
      {"system list when the user list has no PDF entry",
       {{"home/.config/mimeapps.list", "[Default Applications]\ntext/plain=evince.desktop\n"},
        {"etc/xdg/mimeapps.list", defaults(Q)}},
       true},
      {"first system folder before the second",
       {{"etc/xdg/mimeapps.list", defaults(Q)}, {"etc/xdg-vendor/mimeapps.list", defaults("evince.desktop")}}, true},
      {"a list naming only uninstalled programs passes to the next",
       {{"home/.config/mimeapps.list", defaults("gone.desktop")}, {"usr/share/applications/mimeapps.list", defaults(Q)}},
       true},
      {"older user place below the data folder", {{"home/.local/share/applications/mimeapps.list", defaults(Q)}}, true},
      {"configuration before the data folders",
       {{"etc/xdg-vendor/mimeapps.list", defaults("evince.desktop")},
        {"home/.local/share/applications/mimeapps.list", defaults(Q)}},
       false},
      {"distribution defaults", {{"usr/share/applications/gnome-mimeapps.list", defaults(Q)}}, true},
      {"only an added association", {{"home/.config/mimeapps.list", "[Added Associations]\napplication/pdf=" + Q + "\n"}}, false},
      {"spaces, comments and other groups",
       {{"home/.config/mimeapps.list",
         "# mine\n[Added Associations]\napplication/pdf=evince.desktop\n\n[Default Applications]\n"
         "  application/pdf =  " + Q + " ; evince.desktop\n"}},
       true},
      {"first line for the type counts",
       {{"home/.config/mimeapps.list", "[Default Applications]\napplication/pdf=" + Q + "\napplication/pdf=evince.desktop\n"}},
       true},
      {"desktop ids are case-sensitive", {{"home/.config/mimeapps.list", defaults("Quillvane.desktop")}}, false},
      {"another type's line", {{"home/.config/mimeapps.list", "[Default Applications]\napplication/pdfx=" + Q + "\n"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the lists of the previous case, which could otherwise outrank this one's. The root
    // itself goes too; write() creates it again along with the parent folders.
    fs::remove_all(root_);
    env_.desktops = {"gnome"};
    install(env_.data_dirs[1], Q);
    // evince.desktop must be installed for its entries to beat Quillvane. gone.desktop never is,
    // which the cases about uninstalled programs rely on.
    install(env_.data_dirs[1], "evince.desktop");
    for (const auto& [path, text] : c.files) write(root_ / path, text);
    EXPECT_EQ(is_default_pdf_app(env_), c.expected);
  }
}

TEST_F(DesktopFolders, NotDefaultWhenQuillvaneIsNotInstalled) {
  // The list stays the same for both checks; only the desktop file, added in the user's data
  // folder, changes the answer.
  write(env_.config_home / "mimeapps.list", defaults("quillvane.desktop"));
  EXPECT_FALSE(is_default_pdf_app(env_));
  install(env_.data_home, "quillvane.desktop");
  EXPECT_TRUE(is_default_pdf_app(env_));
}

TEST_F(DesktopFolders, SettingsCommandsByDesktopAndRegistration) {
  const std::string user_apps = (env_.data_home / "applications").string();
  const std::string system_apps = (env_.data_dirs[1] / "applications").string();
  using Commands = std::vector<std::vector<std::string>>;

  env_.desktops = {};
  // With no desktop file for Quillvane in either place, the user's applications folder is the one
  // to open.
  EXPECT_EQ(default_apps_settings_commands(env_), (Commands{{"xdg-open", user_apps}}));
  install(env_.data_home, "quillvane.desktop");
  EXPECT_EQ(registered_applications_folder(env_), env_.data_home / "applications");
  // From here on the desktop file is in both folders, so each later xdg-open command in this test
  // gets system_apps.
  install(env_.data_dirs[1], "quillvane.desktop");
  EXPECT_EQ(registered_applications_folder(env_), env_.data_dirs[1] / "applications") << "the system folder comes first";
  EXPECT_EQ(default_apps_settings_commands(env_), (Commands{{"xdg-open", system_apps}}));

  // ubuntu brings no command of its own; the one for gnome comes first and xdg-open stays last as
  // the fallback.
  env_.desktops = {"ubuntu", "gnome"};
  EXPECT_EQ(default_apps_settings_commands(env_),
            (Commands{{"gnome-control-center", "default-apps"}, {"xdg-open", system_apps}}));
  env_.desktops = {"kde"};
  EXPECT_EQ(default_apps_settings_commands(env_),
            (Commands{{"kcmshell5", "kcm_componentchooser"}, {"xdg-open", system_apps}}));
}

TEST(DesktopEnvironmentVariables, StandardDefaultsAndLowerCaseDesktops) {
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_DIRS");
  ::setenv("XDG_DATA_DIRS", "relative:/opt/share::/usr/share", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  // "relative" is dropped because base directory paths must be absolute, and so is the empty item
  // between the two colons. GNOME becomes gnome, the form used in list names such as
  // gnome-mimeapps.list.
  DesktopEnvironment env = DesktopEnvironment::from_environment();
  EXPECT_EQ(env.config_home, "/home/someone/.config");
  EXPECT_EQ(env.config_dirs, (std::vector<fs::path>{"/etc/xdg"}));
  EXPECT_EQ(env.data_home, "/home/someone/.local/share");
  EXPECT_EQ(env.data_dirs, (std::vector<fs::path>{"/opt/share", "/usr/share"}));
  EXPECT_EQ(env.desktops, (std::vector<std::string>{"ubuntu", "gnome"}));
  ::unsetenv("XDG_DATA_DIRS");
  ::unsetenv("XDG_CURRENT_DESKTOP");
  env = DesktopEnvironment::from_environment();
  EXPECT_EQ(env.data_dirs, (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));
  EXPECT_TRUE(env.desktops.empty());
}

}  // namespace
}  // namespace qv
