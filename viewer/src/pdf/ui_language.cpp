/*
 * Keeps the interface language in one relaxed atomic, English until set; it orders no other data.
 */
#include "pdf/ui_language.hpp"

#include <atomic>

namespace qv {
namespace {
std::atomic<Lang> UI_LANGUAGE{Lang::En};
}

Lang ui_language() { return UI_LANGUAGE.load(std::memory_order_relaxed); }
void set_ui_language(Lang lang) { UI_LANGUAGE.store(lang, std::memory_order_relaxed); }

}  // namespace qv
