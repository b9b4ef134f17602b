/*
 * Keeps one JSON object in memory, read once at construction, and writes it back whole on flush,
 * so entries that text() cannot return, such as numbers, survive a rewrite. Assumed values sit in
 * a second object that only decides whether a later set_text is a change; they are never returned
 * or written.
 */
#include "platform/settings_store.hpp"

#include <cstdint>
#include <span>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/environment.hpp"
#include "platform/file_io.hpp"

namespace qv {
namespace {
constexpr std::uint64_t MAX_STORE_SIZE = 16 << 20;
}

struct SettingsStore::Values {
  nlohmann::json object = nlohmann::json::object();
  // What assume_text recorded for keys whose stored value differs from it.
  nlohmann::json assumed = nlohmann::json::object();
};

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)), values_(std::make_unique<Values>()) {
  auto bytes = read_regular_file(file_, MAX_STORE_SIZE);
  if (!bytes) return;
  // With exceptions off, malformed input yields a discarded value, which fails the is_object test
  // just as an array would.
  nlohmann::json parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (parsed.is_object()) values_->object = std::move(parsed);
}

// Defined here because unique_ptr needs the complete Values to delete it.
SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::default_file() { return xdg_config_home() / "Quillvane" / "app.json"; }

std::optional<std::string> SettingsStore::text(std::string_view key) const {
  auto it = values_->object.find(key);
  if (it == values_->object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void SettingsStore::set_text(std::string_view key, std::string value) {
  auto assumed = values_->assumed.find(key);
  // An assumption outranks the stored value: with "a" stored and "b" assumed, setting "b" does
  // nothing, while setting "a" marks a change. Without one, a missing key differs even from an
  // empty text.
  bool same = assumed != values_->assumed.end() ? *assumed == value : text(key) == value;
  if (same) return;
  values_->assumed.erase(std::string(key));
  values_->object[std::string(key)] = std::move(value);
  changed_ = true;
}

void SettingsStore::assume_text(std::string_view key, std::string value) {
  if (text(key) == value) values_->assumed.erase(std::string(key));
  else values_->assumed[std::string(key)] = std::move(value);
}

std::expected<void, std::string> SettingsStore::flush() {
  if (!changed_) return {};
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Invalid UTF-8 in a value is written replaced rather than failing the whole store.
  std::string text = values_->object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  auto written = write_file_atomic(file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
  if (!written) return std::unexpected(written.error());
  // Reached only after a successful write, so a failed flush can be retried.
  changed_ = false;
  return {};
}

}  // namespace qv
