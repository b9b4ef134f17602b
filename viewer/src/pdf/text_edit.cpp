#include "pdf/text_edit.hpp"

#include "pdf/ui_language.hpp"

namespace qv {

// Placeholder until the edit of existing text is built: the command path already runs through
// here and reports the edit as not done.
std::expected<void, std::string> apply_text_edit(Document&, std::uint64_t, const std::vector<std::size_t>&,
                                                 const std::string&) {
  return std::unexpected(std::string(tr("Editing text is not available yet.", "Textbearbeitung ist noch nicht verfügbar.")));
}

}  // namespace qv
