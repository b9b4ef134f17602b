#pragma once
// Searching a page's text, and the messages between the program and the search helpers that
// search a long document's pages in processes of their own (PDFium runs one thread at a time
// in a process, so a process per helper is what lets pages be read side by side).
//
// A helper gets one request on its standard input and the document's bytes as descriptor 3.
// Of the pages in `order` it searches those at positions lane, lane + lanes, lane + 2 lanes
// and so on, in that order, and writes one record per page as soon as the page is done.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/document.hpp"

namespace qv {

// The characters of `page` where `needle` (folded as search_needle folds; not empty) starts,
// matches not overlapping; none for a page without text or that does not load.
std::vector<std::uint64_t> search_page(const PdfDocument& document, std::uint64_t page, std::u32string_view needle);
// The same for a page whose character codes (extract_page_codes) are read already.
std::vector<std::uint64_t> search_codes(const std::vector<char32_t>& codes, std::u32string_view needle);

struct SearchRequest {
  std::uint32_t lane = 0;
  std::uint32_t lanes = 1;
  std::optional<std::string> password;
  std::u32string needle;
  std::vector<std::uint64_t> order;
};

std::string encode_search_request(const SearchRequest& request);
// None when the bytes are not one whole request: a lane outside the lanes, no needle, or
// lengths that do not add up.
std::optional<SearchRequest> decode_search_request(std::string_view bytes);

struct PageMatchRecord {
  std::uint64_t page = 0;
  std::vector<std::uint64_t> starts;
};

void append_page_record(std::string& out, std::uint64_t page, const std::vector<std::uint64_t>& starts);

enum class RecordRead { record, incomplete, broken };
// Takes the first record off the front of `bytes` when it is all there (`record`); leaves them
// as they are when more is to come (`incomplete`); `broken` when the count cannot be right.
RecordRead take_page_record(std::string_view& bytes, PageMatchRecord& out);

}  // namespace qv
