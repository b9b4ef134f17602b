/*
 * Holds the one table of fuzz targets, which lookup by name searches, and the check that ends the
 * process with a message.
 */
#include "fuzz/fuzz_entries.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

std::span<const Entry> entries() {
  // Static, because the returned span and entry_named's reference point into it after the call.
  static constexpr std::array<Entry, 6> all{{
      {"settings", settings_input},
      {"handoff", handoff_input},
      {"image", image_input},
      {"typed_text", typed_text_input},
      {"pdf", pdf_input},
      {"line_edit", line_edit_input, prepare_line_edit},
  }};
  return all;
}

const Entry& entry_named(std::string_view name) {
  for (const Entry& entry : entries())
    if (entry.name == name) return entry;
  // A string_view need not end in NUL, hence the explicit length.
  std::fprintf(stderr, "no fuzz target named %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace qv::fuzz
