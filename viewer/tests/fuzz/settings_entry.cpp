// The settings text as the program reads it at start, straight and from its settings file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/settings.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "platform/settings_store.hpp"

namespace qv::fuzz {
namespace {

// One settings file in a private folder of the process, rewritten for every input.
const std::filesystem::path& settings_file() {
  static const std::filesystem::path file = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "qv-fuzz-settings-XXXXXX").string();
    check(::mkdtemp(folder.data()) != nullptr, "cannot make the settings folder");
    return std::filesystem::path(folder) / "app.json";
  }();
  return file;
}

void write_whole(const std::filesystem::path& file, Input input) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "cannot write the settings file");
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
    check(n > 0, "cannot write the settings file");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// What was read is written again at the next save: it must read back as the same settings, or
// a restart changes them.
void check_written_form(const Settings& settings) {
  const std::optional<Settings> again = parse_settings_text(settings_text(settings));
  check(again.has_value(), "the written settings text does not read");
  check(*again == settings, "the written settings text reads as other settings");
}

}  // namespace

void settings_input(Input input) {
  if (const std::optional<Settings> settings = parse_settings_text(as_text(input))) check_written_form(*settings);

  write_whole(settings_file(), input);
  SettingsStore store(settings_file());
  check_written_form(load_settings(store));
}

}  // namespace qv::fuzz
