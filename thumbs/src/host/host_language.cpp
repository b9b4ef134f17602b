/*
 * Chooses English or German texts from the locale variables; the first tr call fixes the choice
 * for the process.
 */
#include "host_language.hpp"

#include <cstdlib>
#include <string_view>

namespace qv::thumbnailer {

bool german_interface() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string_view setting(value);
    setting = setting.substr(0, setting.find(':')); // LANGUAGE lists several
    // "de_AT.UTF-8:en" was cut to "de_AT.UTF-8" above and becomes "de" here.
    const std::string_view language = setting.substr(0, setting.find_first_of("_.@"));
    // The first non-empty variable decides alone, whatever the later ones say.
    return language == "de";
  }
  return false;
}

std::string tr(const char* english, const char* german) {
  static const bool german_texts = german_interface();
  return german_texts ? german : english;
}

} // namespace qv::thumbnailer
