// The program as installed for the desktop: `cmake --install` into a sandbox puts every file in
// place; the menu entry's command starts the installed program, which finds PDFium in its own
// folder and draws a PDF; the default-application check reads the sandbox's mimeapps.list as
// xdg-mime writes it; and the thumbnailer entry's command, run as a file manager runs it,
// writes the PNG.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/child_process.hpp"
#include "app/ui/logo_image.hpp"
#include "export/word_conversion.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/image_decode.hpp"
#include "platform/file_dialogs.hpp"
#include "window_probe.hpp"
#include "winsys/default_app.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::CommandResult;
using test::poll_for;
using test::run_command;

using Entry = std::map<std::string, std::string>;

// The keys of one group of a desktop-entry style file.
Entry read_group(const fs::path& file, const std::string& group) {
  std::ifstream in(file);
  Entry keys;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inside = line == "[" + group + "]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (inside && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// An Exec line made into arguments as a launcher does, without a shell: a field code that
// stands alone becomes its values (none, one or a list), "%%" a percent sign. The lines here
// need no quoting; anything else fails the test.
std::vector<std::string> expand_exec(const std::string& exec, const std::map<char, std::vector<std::string>>& codes) {
  std::vector<std::string> argv;
  EXPECT_EQ(exec.find_first_of("\"'\\"), std::string::npos) << "quoting not expected: " << exec;
  for (const std::string& word : split(exec, ' ')) {
    if (word.size() == 2 && word[0] == '%' && word[1] != '%') {
      const auto values = codes.find(word[1]);
      EXPECT_NE(values, codes.end()) << "unexpected field code " << word;
      if (values != codes.end()) argv.insert(argv.end(), values->second.begin(), values->second.end());
      continue;
    }
    std::string literal;
    for (std::size_t i = 0; i < word.size(); ++i) {
      EXPECT_TRUE(word[i] != '%' || (i + 1 < word.size() && word[i + 1] == '%')) << "stray % in " << word;
      if (word[i] == '%') ++i;
      literal += word[i];
    }
    argv.push_back(literal);
  }
  return argv;
}

// The first executable file named `name` in the folders of PATH, as a launcher finds it.
std::optional<fs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : split(path ? path : "", ':')) {
    const fs::path candidate = fs::path(folder) / name;
    if (fs::is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The pixels of `image` in rows `top` to `bottom` (excluded) that differ from the colour at
// (20, top): what is drawn there on the plain background.
std::size_t marks_in_rows(const RgbaImage& image, std::uint32_t top, std::uint32_t bottom) {
  const Rgba background = image.pixel(20, top);
  std::size_t marks = 0;
  for (std::uint32_t y = top; y < std::min(bottom, image.height); ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) marks += image.pixel(x, y) != background;
  return marks;
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DESTDIR", root_.c_str(), 1);
    const CommandResult install = run_command({QV_CMAKE_COMMAND, "--install", QV_BUILD_DIR, "--prefix", "/usr"});
    ::unsetenv("DESTDIR");
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

    // Programs are found in the sandbox first; the desktop's folders are the sandbox's only.
    for (const char* folder : {"run", "config", "config-dirs", "data"}) fs::create_directories(sandbox_ / folder);
    fs::permissions(sandbox_ / "run", fs::perms::owner_all);
    ::setenv("PATH", ((usr_ / "bin").string() + ":" + old_path_).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (sandbox_ / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (sandbox_ / "config-dirs").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (usr_ / "share").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::setenv("LANGUAGE", "en", 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  Entry desktop_entry() const { return read_group(usr_ / "share/applications/quillvane.desktop", "Desktop Entry"); }

  // What a start from the menu entry left behind.
  struct Run {
    std::optional<RgbaImage> picture;  // the 25th frame
    fs::path ld_log;                   // the dynamic loader's record of the files it opened
  };

  // Starts the program as the menu entry says with `files`, waits for its window (found by its
  // process and the entry's window class) and for its screenshot, closes it and checks that
  // it ended well. With `record_loads` the dynamic loader writes down the files it opens.
  Run run_from_entry(const std::vector<std::string>& files, const std::string& expected_title, bool record_loads = false) {
    Entry entry = desktop_entry();
    std::vector<std::string> argv = expand_exec(entry["Exec"], {{'F', files}});
    const std::optional<fs::path> program = argv.empty() ? std::nullopt : find_on_path(argv[0]);
    EXPECT_EQ(program, usr_ / "bin/quillvane");
    if (!program) return {};
    argv[0] = program->string();

    const fs::path shot = sandbox_ / "window.png";
    const fs::path ld_log = sandbox_ / "ld";
    fs::remove(shot);
    ::setenv("QUILLVANE_SCREENSHOT", shot.c_str(), 1);
    ::setenv("QUILLVANE_SCREENSHOT_FRAMES", "25", 1);
    if (record_loads) {
      ::setenv("LD_DEBUG", "files", 1);
      ::setenv("LD_DEBUG_OUTPUT", ld_log.c_str(), 1);
    }
    ChildProcess started(argv);
    for (const char* name : {"QUILLVANE_SCREENSHOT", "QUILLVANE_SCREENSHOT_FRAMES", "LD_DEBUG", "LD_DEBUG_OUTPUT"})
      ::unsetenv(name);
    EXPECT_TRUE(started.started());
    Run run{std::nullopt, ld_log.string() + "." + std::to_string(started.pid())};

    const std::string wm_class = entry["StartupWMClass"];
    const std::optional<std::string> window = poll_for(20s, [&] { return test::window_of(started.pid(), wm_class); });
    EXPECT_TRUE(window) << "no window of class \"" << wm_class << "\"";
    if (!window) return run;
    EXPECT_TRUE(poll_for(20s, [&] { return run_command({"xdotool", "getwindowname", *window}).out == expected_title + "\n"; }))
        << "the window is not titled " << expected_title;
    const bool shot_taken = poll_for(20s, [&] { return fs::exists(shot); });
    EXPECT_TRUE(shot_taken) << "no screenshot";
    EXPECT_EQ(run_command({QV_WINDOW_CLOSER, *window}).exit_code, 0);
    EXPECT_EQ(started.wait(20s), 0);
    if (!shot_taken) return run;
    std::expected<RgbaImage, std::string> picture = decode_image(test::read_file(shot));
    EXPECT_TRUE(picture) << picture.error();
    if (picture) run.picture = std::move(*picture);
    return run;
  }

  test::TempDir temp_;
  const fs::path root_ = fs::canonical(temp_.path()) / "root";
  const fs::path usr_ = root_ / "usr";
  const fs::path sandbox_ = fs::canonical(temp_.path()) / "sandbox";
  const std::string old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
};

TEST_F(InstalledProgram, PutsEveryFileInPlaceWithAValidMenuEntry) {
  // Both programs live in one private folder, with the link to Debian's PDFium beside them;
  // the bin folder links to them.
  const fs::path own_folder = usr_ / QV_INSTALL_DIR;
  for (const char* program : {"quillvane", "quillvane-thumbnailer"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(fs::is_symlink(usr_ / "bin" / program));
    EXPECT_TRUE(fs::read_symlink(usr_ / "bin" / program).is_relative()) << "a link that breaks under another root";
    EXPECT_EQ(fs::canonical(usr_ / "bin" / program), fs::canonical(own_folder / program));
    EXPECT_EQ(::access((own_folder / program).c_str(), X_OK), 0);
  }
  ASSERT_TRUE(fs::is_symlink(own_folder / "libpdfium.so"));
  EXPECT_EQ(fs::read_symlink(own_folder / "libpdfium.so"), fs::path(QV_SYSTEM_PDFIUM_PATH));
  EXPECT_TRUE(fs::is_regular_file(own_folder / "libquillvane_thumbs.so"));
  // The viewer's search helper lies beside it, with no link in the bin folder.
  EXPECT_EQ(::access((own_folder / "quillvane-text-search").c_str(), X_OK), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(usr_ / "bin" / "quillvane-text-search")));
  EXPECT_TRUE(fs::is_regular_file(usr_ / "share/thumbnailers/quillvane.thumbnailer"));

  // The logo in the icon theme at each size, scaled from the program's own logo: the full
  // size is that very file, the smaller ones keep its average colour in linear light (in
  // 0..1000, colour weighted by alpha, then alpha).
  const std::expected<RgbaImage, std::string> logo = decode_image(logo_png());
  ASSERT_TRUE(logo);
  auto mean = [](const RgbaImage& image) {
    auto linear = [](std::uint8_t v) {
      const double c = v / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    std::array<double, 4> sum{};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
      const double alpha = image.pixels[i + 3] / 255.0;
      for (int c = 0; c < 3; ++c) sum[c] += linear(image.pixels[i + c]) * alpha;
      sum[3] += alpha;
    }
    for (double& s : sum) s *= 1000.0 / (image.pixels.size() / 4.0);
    return sum;
  };
  const std::array<double, 4> logo_mean = mean(*logo);
  Entry entry = desktop_entry();
  for (std::uint32_t side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    const fs::path icon = usr_ / "share/icons/hicolor" / (std::to_string(side) + "x" + std::to_string(side)) / "apps" /
                          (entry["Icon"] + ".png");
    ASSERT_TRUE(fs::is_regular_file(icon));
    const Bytes bytes = test::read_file(icon);
    const std::expected<RgbaImage, std::string> picture = decode_image(bytes);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, side);
    EXPECT_EQ(picture->height, side);
    if (side == LOGO_SIDE) {
      EXPECT_TRUE(std::ranges::equal(bytes, logo_png()));
    }
    const std::array<double, 4> icon_mean = mean(*picture);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(icon_mean[c], logo_mean[c], 5.0) << "channel " << c;
  }

  // The entry passes the desktop's own check without a remark, names itself in English and
  // German, and can be started and found.
  const fs::path desktop_file = usr_ / "share/applications/quillvane.desktop";
  const CommandResult validated = run_command({"desktop-file-validate", desktop_file.string()});
  EXPECT_EQ(validated.exit_code, 0);
  EXPECT_EQ(validated.out + validated.err, "");
  for (const char* key : {"Name", "GenericName", "Comment"}) {
    EXPECT_FALSE(entry[key].empty()) << key;
    EXPECT_FALSE(entry[std::string(key) + "[de]"].empty()) << key << "[de]";
  }
  EXPECT_EQ(find_on_path(entry["TryExec"]), usr_ / "bin/quillvane");

  // Every kind of file the open dialog offers is a type the entry registers: one of the types
  // shared-mime-info gives its extension.
  const std::set<std::string> registered = [&] {
    std::vector<std::string> types = split(entry["MimeType"], ';');
    return std::set<std::string>(types.begin(), types.end());
  }();
  std::multimap<std::string, std::string> types_of_extension;
  std::ifstream globs("/usr/share/mime/globs2");
  ASSERT_TRUE(globs) << "shared-mime-info is not installed";
  for (std::string line; std::getline(globs, line);) {
    const std::vector<std::string> fields = split(line, ':');
    if (fields.size() >= 3 && fields[2].starts_with("*.")) types_of_extension.emplace(fields[2].substr(2), fields[1]);
  }
  const std::vector<std::string> opened = open_dialog_filters(LoadPurpose::open()).front().extensions;
  ASSERT_FALSE(opened.empty());
  for (const std::string& extension : opened) {
    const auto [first, last] = types_of_extension.equal_range(extension);
    EXPECT_TRUE(std::any_of(first, last, [&](const auto& type) { return registered.contains(type.second); }))
        << "no registered type for ." << extension;
  }
}

TEST_F(InstalledProgram, StartsFromItsMenuEntryAndShowsAPdfThroughThePdfiumInItsOwnFolder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  const fs::path file = temp_.write("first page.pdf", test::text_pdf({"Installed"}));
  const Run run = run_from_entry({file.string()}, "first page.pdf – Quillvane", true);
  const std::optional<RgbaImage>& picture = run.picture;
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixel(180, 400), (Rgba{0x3B, 0x3F, 0x46, 255})) << "page view, left of the page";
  EXPECT_EQ(picture->pixel(700, 700), (Rgba{255, 255, 255, 255})) << "the page";

  // The loader's record: PDFium came from the program's own folder, and the build-time folder
  // of the source tree was never tried.
  std::ifstream in(run.ld_log);
  ASSERT_TRUE(in) << run.ld_log;
  std::vector<std::string> pdfium_loads;
  bool build_folder_seen = false;
  for (std::string line; std::getline(in, line);) {
    build_folder_seen |= line.find(QV_PDFIUM_DEV_DIR) != std::string::npos;
    const std::size_t at = line.find("file=");
    const std::size_t end = line.find(" [0];  dynamically loaded by");
    if (at != std::string::npos && end != std::string::npos && line.find("pdfium") != std::string::npos)
      pdfium_loads.push_back(line.substr(at + 5, end - at - 5));
  }
  EXPECT_EQ(pdfium_loads, std::vector<std::string>{(usr_ / QV_INSTALL_DIR / "libpdfium.so").string()});
  EXPECT_FALSE(build_folder_seen);
}

TEST_F(InstalledProgram, OnceXdgMimeMakesItTheDefaultTheWelcomeScreenHidesItsDefaultAppButton) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  // Between the drop hint of the welcome screen and the status bar only the default-app button
  // is drawn (the settings are fresh: no recent files).
  constexpr std::uint32_t below_drop_hint = 480;
  constexpr std::uint32_t above_status_bar = 840;

  EXPECT_FALSE(is_default_pdf_app());
  const std::optional<RgbaImage> before = run_from_entry({}, "Quillvane").picture;
  ASSERT_TRUE(before);
  EXPECT_GT(marks_in_rows(*before, below_drop_hint, above_status_bar), 0u) << "the button is missing while another program is the default";

  const CommandResult made_default = run_command({"xdg-mime", "default", "quillvane.desktop", "application/pdf"});
  ASSERT_EQ(made_default.exit_code, 0) << made_default.err;
  EXPECT_TRUE(fs::exists(sandbox_ / "config/mimeapps.list"));
  EXPECT_TRUE(is_default_pdf_app());

  const std::optional<RgbaImage> after = run_from_entry({}, "Quillvane").picture;
  ASSERT_TRUE(after);
  EXPECT_EQ(marks_in_rows(*after, below_drop_hint, above_status_bar), 0u) << "the button is still shown";
}

TEST_F(InstalledProgram, TheThumbnailerEntryRunAsAFileManagerRunsItWritesThePng) {
  Entry entry = read_group(usr_ / "share/thumbnailers/quillvane.thumbnailer", "Thumbnailer Entry");
  EXPECT_TRUE(split(entry["MimeType"], ';') == std::vector<std::string>{"application/pdf"});
  EXPECT_EQ(find_on_path(entry["TryExec"]), usr_ / "bin/quillvane-thumbnailer");

  const fs::path input = temp_.write("a page.pdf", test::text_pdf({"Thumbnail"}));  // A4, 595 × 842
  const fs::path output = sandbox_ / "thumb nail.png";
  const std::vector<std::string> argv = expand_exec(
      entry["Exec"], {{'s', {"128"}}, {'i', {input.string()}}, {'u', {profile_url(input)}}, {'o', {output.string()}}});
  ASSERT_FALSE(argv.empty());
  const CommandResult run = run_command(argv);  // found on PATH, no shell
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::expected<RgbaImage, std::string> thumbnail = decode_image(test::read_file(output));
  ASSERT_TRUE(thumbnail) << thumbnail.error();
  EXPECT_EQ(thumbnail->width, 90u);
  EXPECT_EQ(thumbnail->height, 128u);
  EXPECT_EQ(thumbnail->pixel(80, 120), (Rgba{255, 255, 255, 255})) << "the white page";
}

TEST_F(InstalledProgram, TheDebianPackageHoldsWhatTheInstallPutsInPlaceAndNeedsLibreOfficesPdfium) {
  const fs::path out = sandbox_ / "package";
  const CommandResult packed =
      run_command({QV_CPACK_COMMAND, "-G", "DEB", "--config", QV_BUILD_DIR "/CPackConfig.cmake", "-B", out.string()});
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  std::optional<fs::path> deb;
  for (const fs::directory_entry& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_TRUE(deb);

  // Files and links, each with its link target: the same as the install into the sandbox.
  std::set<std::string> installed;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_)) {
    if (e.is_directory() && !e.is_symlink()) continue;
    std::string name = "./" + e.path().lexically_relative(root_).string();
    if (e.is_symlink()) name += " -> " + fs::read_symlink(e.path()).string();
    installed.insert(name);
  }
  const CommandResult listed = run_command({"dpkg-deb", "--contents", deb->string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::set<std::string> packaged;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t name = line.find(" ./");
    if (line.front() != 'd' && name != std::string::npos) packaged.insert(line.substr(name + 1));
  }
  EXPECT_EQ(packaged, installed);

  // Either LibreOffice core will do, the full one of an office suite or the one without a GUI,
  // which conflict with each other; the same for the Writer that converts Word documents.
  auto groups_of = [&](const char* field) {
    const CommandResult read = run_command({"dpkg-deb", "--field", deb->string(), field});
    std::vector<std::set<std::string>> groups;
    for (const std::string& item : split(read.out, ',')) {
      std::set<std::string>& names = groups.emplace_back();
      for (const std::string& choice : split(item, '|')) names.insert(split(choice, ' ').front());
    }
    return groups;
  };
  const std::vector<std::set<std::string>> depends = groups_of("Depends");
  auto has_group = [](const std::vector<std::set<std::string>>& groups, const std::set<std::string>& wanted) {
    return std::find(groups.begin(), groups.end(), wanted) != groups.end();
  };
  EXPECT_TRUE(has_group(depends, {"libreoffice-core", "libreoffice-core-nogui"}));
  EXPECT_TRUE(has_group(groups_of("Recommends"), {"libreoffice-writer", "libreoffice-writer-nogui"}));
  for (const char* needed : {"libglfw3", "libqpdf29"}) EXPECT_TRUE(has_group(depends, {needed})) << needed;
  for (const std::set<std::string>& group : depends)
    EXPECT_FALSE(group.contains("libreoffice-core-nogui") && !group.contains("libreoffice-core"));

  const CommandResult checked = run_command({"lintian", "--fail-on", "error", deb->string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out.find("E: "), std::string::npos) << checked.out;
}

// The dependency script with stand-ins for dpkg-query, apt-get and sudo, on machines with and
// without an office suite.
TEST(InstallScript, TakesLibreOfficeOfTheKindAlreadyThereAndNeverRemovesAPackage) {
  test::TempDir bin;
  const fs::path installed = bin.path() / "installed", asked = bin.path() / "asked";
  auto script = [&](const std::string& name, const std::string& body) {
    const fs::path file = bin.write(name, {});
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  };
  // dpkg-query -W -f=... NAME: installed when NAME is a line of the list
  script("dpkg-query", "for last; do :; done; grep -qx \"$last\" '" + installed.string() +
                           "' && printf 'install ok installed'; exit 0");
  script("apt-get", "[ \"$1\" = install ] && printf '%s\\n' \"$@\" > '" + asked.string() + "'; exit 0");
  script("sudo", "exec \"$@\"");
  const char* path = std::getenv("PATH");

  struct Case {
    std::vector<std::string> there;
    std::vector<std::string> wanted;  // the LibreOffice packages asked for
  };
  const Case cases[] = {
      {{}, {"libreoffice-core-nogui", "libreoffice-writer-nogui"}},
      {{"libreoffice-core", "libreoffice-writer"}, {}},
      {{"libreoffice-core"}, {"libreoffice-writer"}},
      {{"libreoffice-core-nogui"}, {"libreoffice-writer-nogui"}},
      {{"libreoffice-core-nogui", "libreoffice-writer-nogui"}, {}},
  };
  for (const Case& c : cases) {
    std::string list;
    for (const std::string& name : c.there) list += name + "\n";
    SCOPED_TRACE(list);
    std::ofstream(installed) << list;
    fs::remove(asked);
    const CommandResult run = run_command({"env", "PATH=" + bin.path().string() + ":" + (path ? path : ""), "bash",
                                           QV_SOURCE_DIR "/scripts/install-deps.sh"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    std::ifstream in(asked);
    std::vector<std::string> office;
    bool no_remove = false;
    for (std::string arg; std::getline(in, arg);) {
      if (arg.starts_with("libreoffice")) office.push_back(arg);
      no_remove = no_remove || arg == "--no-remove";
    }
    EXPECT_EQ(office, c.wanted);
    EXPECT_TRUE(no_remove);
  }
}

}  // namespace
}  // namespace qv