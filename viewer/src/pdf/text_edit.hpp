#pragma once
// Editing a line of existing PDF text: the open edit kept beside the document, and the page
// operation that replaces the line in the page content.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/page_text.hpp"

namespace qv {

// The open edit of one line of existing text; at most one at a time.
struct TextEditSession {
  TextLine line;               // the line being edited, as read when the edit started
  std::string edited;          // the text in the edit field; starts as the line's text
  std::uint64_t page = 0;      // the page of the line
  bool focus_pending = true;   // the page view gives the edit field the keyboard focus, then clears it
};

// Replaces the listed text objects of `page` (page-object indices) by one text object holding
// `text`, on the live document, and commits the document.
std::expected<void, std::string> apply_text_edit(Document& document, std::uint64_t page,
                                                 const std::vector<std::size_t>& objects, const std::string& text);

}  // namespace qv
