#pragma once
// The process-wide interface language. Every text the program shows exists in English and
// German and is picked at the point of display. Worker threads read it too, so it is atomic.

#include <string>

namespace qv {

enum class Lang { De, En };

Lang ui_language();
void set_ui_language(Lang lang);

inline bool ui_is_german() { return ui_language() == Lang::De; }

// Picks one text of an English–German pair by the current language.
inline const char* tr(const char* en, const char* de) { return ui_is_german() ? de : en; }

}  // namespace qv
