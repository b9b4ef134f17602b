// The host's texts in the desktop's language, English or German.
#pragma once

#include <string>

namespace qv::thumbnailer {

// German when the first set of LANGUAGE (its first item), LC_ALL, LC_MESSAGES and LANG names
// the language "de".
bool german_interface();

// The English or the German text, by the desktop's language.
std::string tr(const char* english, const char* german);

} // namespace qv::thumbnailer
