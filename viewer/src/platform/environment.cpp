/*
 * Answers questions about the user's surroundings from environment variables, the password
 * database, the installed locales and /proc/meminfo. Nothing is cached, so each call sees the
 * present state. A variable that is set but empty counts as unset throughout, because the lookups
 * go through env.
 */
#include "platform/environment.hpp"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace qv {
namespace {

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string_view(v);
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg_or(const char* name, const char* fallback_below_home) {
  // A relative value is ignored and the folder below home is used instead.
  if (auto v = env(name); v && v->front() == '/') return std::filesystem::path(*v);
  std::filesystem::path home = home_folder();
  // Without this test the result would be a relative path such as ".config", which depends on the
  // working directory.
  if (home.empty()) return {};
  return home / fallback_below_home;
}

// The locale of that name (all of it; "" for the one the environment names) is installed and
// writes UTF-8.
bool utf8_locale(const char* name) {
  locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (!locale) return false;
  const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
  ::freelocale(locale);
  return utf8;
}

}  // namespace

std::filesystem::path home_folder() {
  if (auto v = env("HOME")) return std::filesystem::path(*v);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::filesystem::path(pw->pw_dir);
  return {};
}

std::filesystem::path xdg_config_home() { return xdg_or("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path xdg_state_home() { return xdg_or("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path xdg_data_home() { return xdg_or("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> xdg_runtime_dir() {
  if (auto v = env("XDG_RUNTIME_DIR"); v && v->front() == '/') return std::filesystem::path(*v);
  return std::nullopt;
}

Lang system_ui_language() {
  std::optional<std::string_view> value;
  if (auto language = env("LANGUAGE")) {
    // Without a colon, find gives npos and substr keeps everything. "de:en" gives "de"; ":en"
    // gives an empty item, which leaves the choice to the variables below.
    std::string_view first = language->substr(0, language->find(':'));
    if (!first.empty()) value = first;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (value) break;
    value = env(name);
  }
  if (!value) return Lang::En;
  // "de_AT.UTF-8" and "de@euro" both shorten to "de", while a longer code such as "den" stays
  // different.
  std::string_view code = value->substr(0, value->find_first_of("_.@"));
  return code == "de" ? Lang::De : Lang::En;
}

std::optional<std::string> utf8_locale_entry() {
  if (utf8_locale("")) return std::nullopt;
  std::string_view named = "C";
  // The first one set decides, in the order in which the C library picks the locale for character
  // types.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (auto value = env(name)) {
      named = *value;
      break;
    }
  // Drops the encoding and modifier: "de_DE.ISO-8859-1" becomes "de_DE", tried below as
  // "de_DE.UTF-8".
  const std::string_view base = named.substr(0, named.find_first_of(".@"));
  if (!base.empty() && base != "C" && base != "POSIX") {
    const std::string own = std::string(base) + ".UTF-8";
    if (utf8_locale(own.c_str())) return "LC_ALL=" + own;
  }
  if (utf8_locale("C.UTF-8")) return std::string("LC_ALL=C.UTF-8");
  return std::nullopt;
}

std::optional<std::uint64_t> available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    constexpr std::string_view key = "MemAvailable:";
    if (!line.starts_with(key)) continue;
    std::string_view rest = std::string_view(line).substr(key.size());
    // The clamp covers a line with nothing but spaces, where the search gives npos and
    // remove_prefix would run past the end.
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    std::uint64_t kib = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
    // The rest must be exactly the unit, so another format gives none rather than a wrongly scaled
    // number. 2048 kB becomes 2097152 bytes.
    if (ec != std::errc() || std::string_view(end, rest.data() + rest.size()) != " kB") return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace qv
