#pragma once
// The active document's bytes with its marks written into the page content, as saving,
// printing, exporting and merging hand them on.

#include <expected>
#include <string>

#include "pdf/bytes.hpp"

namespace qv {

class App;

// Needs a document. The live document and its marks stay as they are.
std::expected<Bytes, std::string> output_bytes(const App& app);

}  // namespace qv
