/*
 * Searches a page's character codes for a needle and packs search requests and per-page results
 * into bytes and back. Needle, page order and match starts are copied as they lie in memory, so
 * both ends must agree on byte order and type sizes. The encoder and decoder of a request must
 * keep the same field order, and lengths read from the bytes are checked before anything is
 * resized or copied.
 */
#include "app/page_search.hpp"

#include <cstring>

#include "app/search_match.hpp"
#include "pdf/page_text.hpp"
#include "platform/byte_records.hpp"

namespace qv {

namespace {

// Has no terminating zero, so it is always used with its explicit size.
constexpr char REQUEST_MAGIC[4] = {'Q', 'V', 'S', '1'};
// No page holds this many characters; a count above it means the stream is damaged.
constexpr std::uint64_t MAX_STARTS = std::uint64_t{1} << 26;

}  // namespace

std::vector<std::uint64_t> search_codes(const std::vector<char32_t>& codes, std::u32string_view needle) {
  if (needle.empty() || needle.size() > codes.size()) return {};
  std::u32string text;
  text.reserve(codes.size());
  // Each code gives exactly one character, so a position in `text` is also an index into `codes`.
  // The needle is compared as passed in, without this mapping.
  for (char32_t code : codes) text.push_back(search_char_of_code(code));
  return match_starts(text, needle);
}

std::vector<std::uint64_t> search_page(const PdfDocument& document, std::uint64_t page, std::u32string_view needle) {
  return search_codes(extract_page_codes(document, page), needle);
}

std::string encode_search_request(const SearchRequest& request) {
  std::string out(REQUEST_MAGIC, sizeof REQUEST_MAGIC);
  put_value(out, request.lane);
  put_value(out, request.lanes);
  // The flag keeps an empty password apart from none at all: both have length 0, but the flag is 1
  // or 0.
  put_value(out, static_cast<std::uint8_t>(request.password.has_value()));
  const std::string password = request.password.value_or(std::string());
  put_value(out, static_cast<std::uint64_t>(password.size()));
  out += password;
  put_value(out, static_cast<std::uint64_t>(request.needle.size()));
  out.append(reinterpret_cast<const char*>(request.needle.data()), request.needle.size() * sizeof(char32_t));
  put_value(out, static_cast<std::uint64_t>(request.order.size()));
  if (!request.order.empty())
    out.append(reinterpret_cast<const char*>(request.order.data()), request.order.size() * sizeof(std::uint64_t));
  return out;
}

std::optional<SearchRequest> decode_search_request(std::string_view in) {
  if (in.size() < sizeof REQUEST_MAGIC || std::memcmp(in.data(), REQUEST_MAGIC, sizeof REQUEST_MAGIC) != 0) return std::nullopt;
  in.remove_prefix(sizeof REQUEST_MAGIC);
  SearchRequest request;
  std::uint8_t has_password = 0;
  std::uint64_t length = 0;
  // Lanes count from 0: with 4 lanes, 0 to 3 are accepted.
  if (!take_value(in, request.lane) || !take_value(in, request.lanes) || request.lanes == 0 || request.lane >= request.lanes) return std::nullopt;
  if (!take_value(in, has_password) || has_password > 1 || !take_value(in, length) || length > in.size()) return std::nullopt;
  if (has_password) request.password = std::string(in.substr(0, length));
  else if (length != 0) return std::nullopt;
  in.remove_prefix(length);
  // Dividing the bytes left avoids the overflow that multiplying a huge length could cause: 10
  // bytes hold at most 2 characters. An empty needle is refused.
  if (!take_value(in, length) || length == 0 || length > in.size() / sizeof(char32_t)) return std::nullopt;
  request.needle.resize(length);
  std::memcpy(request.needle.data(), in.data(), length * sizeof(char32_t));  // length is above 0
  in.remove_prefix(length * sizeof(char32_t));
  // The page order must fill the rest exactly: with 24 bytes left only a length of 3 passes, and
  // 25 bytes always fail.
  if (!take_value(in, length) || length != in.size() / sizeof(std::uint64_t) || in.size() % sizeof(std::uint64_t) != 0) return std::nullopt;
  request.order.resize(length);
  if (length > 0) std::memcpy(request.order.data(), in.data(), in.size());
  return request;
}

// An empty list still makes a record, with count 0, so a page without matches can be reported as
// searched.
void append_page_record(std::string& out, std::uint64_t page, const std::vector<std::uint64_t>& starts) {
  put_value(out, page);
  put_value(out, static_cast<std::uint64_t>(starts.size()));
  if (!starts.empty()) out.append(reinterpret_cast<const char*>(starts.data()), starts.size() * sizeof(std::uint64_t));
}

RecordRead take_page_record(std::string_view& bytes, PageMatchRecord& out) {
  // Reads from a copy; `bytes` moves on only after a whole record. On incomplete the caller can
  // add more data and call again from the same start.
  std::string_view in = bytes;
  std::uint64_t page = 0, count = 0;
  if (!take_value(in, page) || !take_value(in, count)) return RecordRead::incomplete;
  // Tested before the size, so a damaged count is reported at once instead of waiting for data
  // that never comes. It also keeps the multiplication below from overflowing: at most 2^26 · 8 =
  // 2^29 bytes.
  if (count > MAX_STARTS) return RecordRead::broken;
  if (in.size() < count * sizeof(std::uint64_t)) return RecordRead::incomplete;
  out.page = page;
  out.starts.resize(count);
  if (count > 0) std::memcpy(out.starts.data(), in.data(), count * sizeof(std::uint64_t));
  in.remove_prefix(count * sizeof(std::uint64_t));
  bytes = in;
  return RecordRead::record;
}

}  // namespace qv
