#pragma once
// The per-user key-value store: one JSON object in ${XDG_CONFIG_HOME:-~/.config}/Quillvane/app.json.
// The program's settings are one text under "settings"; the window keeps its own keys there.
// The file is written only when a value changed, and atomically.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class SettingsStore {
 public:
  // Reads the file once. A missing, unreadable or malformed file gives an empty store; the
  // file itself is left as it is until a value changes.
  explicit SettingsStore(std::filesystem::path file);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // ${XDG_CONFIG_HOME:-~/.config}/Quillvane/app.json
  static std::filesystem::path default_file();

  const std::filesystem::path& file() const { return file_; }

  // The text under `key`; none when it is missing or not a text.
  std::optional<std::string> text(std::string_view key) const;

  // Stores a text; the store counts as changed only when the value differs.
  void set_text(std::string_view key, std::string value);

  // Records what the value is taken to be without counting as a change: a later set_text of
  // the same value writes nothing.
  void assume_text(std::string_view key, std::string value);

  bool changed() const { return changed_; }

  // Writes the file when something changed (creating its folder). On failure the store stays
  // changed and the error text is returned.
  std::expected<void, std::string> flush();

 private:
  struct Values;
  std::filesystem::path file_;
  std::unique_ptr<Values> values_;
  bool changed_ = false;
};

}  // namespace qv
