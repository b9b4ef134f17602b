#pragma once
// Page text read off the interface thread. A TextWorker has a thread of its own that reads the
// pages asked for, newest request first, and runs one search at a time in the time between; the
// interface thread takes the results when it polls, or waits a moment for one page it needs at
// once. Given a page helper program it reads every page in a helper process of its own (see
// platform/page_render_process.hpp), from the same bytes and password as the document shown,
// so a page that hangs PDFium or asks it for gigabytes stops only that helper; without one it
// opens its own PDFium document in this process (every PDFium call takes the process-wide lock
// for that call alone), so what it reads equals what the interface thread would read.
// Given a search helper program, it searches a long document in helper processes instead, a
// few pages side by side, from a thread of their own (see app/page_search.hpp); what they find
// is handed on in the order of the search, and the pages of a helper that fails to start or
// gives up are read on that thread in the same way. A page that made a helper crash, or on
// which a helper spent `page_time_limit` without a word, counts as without text and without a
// hit, and is not read again: not in this process, which it would crash or stall the same way,
// and not in another helper.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/page_text.hpp"
#include "platform/helper_process.hpp"

namespace qv {

using SharedPageChars = std::shared_ptr<const std::vector<PageChar>>;
using SharedTextLines = std::shared_ptr<const std::vector<TextLine>>;

// How long a helper may stay on one page.
inline constexpr std::chrono::milliseconds SEARCH_PAGE_TIME_LIMIT{10'000};

// The helper programs a TextWorker may start (either may be empty), and the sealed copy of the
// bytes they get (made when first needed if none is given).
struct TextHelpers {
  std::filesystem::path search;  // quillvane-text-search
  std::filesystem::path pages;   // quillvane-page-render
  SharedDocumentFile document;
};

class PageReader;

class TextWorker {
 public:
  // The thread starts with the first request. Without a search helper every search runs on the
  // worker's own thread; without a page helper pages are read in this process.
  TextWorker(SharedBytes bytes, std::optional<std::string> password, TextHelpers helpers = {},
             std::chrono::milliseconds page_time_limit = SEARCH_PAGE_TIME_LIMIT);
  // Kills the helpers, stops the threads (one reading in this process once the PDFium call it
  // is in returns) and waits for them.
  ~TextWorker();
  TextWorker(const TextWorker&) = delete;
  TextWorker& operator=(const TextWorker&) = delete;

  // The bytes it reads.
  const SharedBytes& bytes() const { return bytes_; }

  // Asks for a page's characters or its editable lines; asking again for a page not read yet
  // moves it to the front.
  void request_chars(std::uint64_t page);
  void request_lines(std::uint64_t page);

  // One page read: its characters or its lines (the other one empty).
  struct PageText {
    std::uint64_t page = 0;
    SharedPageChars chars;
    SharedTextLines lines;
  };
  std::vector<PageText> take_pages();

  // Whether pages are read in a helper process (not in this one).
  bool reads_in_helper() const { return !helpers_.pages.empty(); }

  // Asks for a page's characters or lines before any other and waits up to `wait` for them;
  // none when they are not read by then (they still are, and come with take_pages).
  std::optional<PageText> read_now(std::uint64_t page, bool lines, std::chrono::milliseconds wait);

  // Starts searching for `needle` (folded as search_needle folds; not empty) in the pages of
  // `order`, one after the other; a search still running is dropped with what it found.
  void start_search(std::u32string needle, std::vector<std::uint64_t> order);
  void stop_search();

  // The pages searched since the last call, in the order searched, each with the characters
  // where a match starts; `finished` once the last page of the search is in.
  struct PageMatches {
    std::uint64_t page = 0;
    std::vector<std::uint64_t> starts;
  };
  struct SearchNews {
    std::vector<PageMatches> pages;
    bool finished = false;
  };
  SearchNews take_search_news();

  // Pages asked for are still to be read, or read and not taken yet; a search runs, or what it
  // found is not taken yet.
  bool pages_pending() const;
  bool search_pending() const;

 private:
  struct Request {
    std::uint64_t page = 0;
    bool lines = false;
    bool operator==(const Request&) const = default;
  };
  struct SearchJob {
    std::uint64_t search = 0;
    std::u32string needle;
    std::vector<std::uint64_t> order;
  };
  void request(Request request);
  void run();
  void run_helpers();
  void search_with_helpers(const SearchJob& job);

  // The page as `reader` reads it, none when the page is known to stop a helper or stopped
  // this one (it is remembered).
  std::optional<std::vector<PageChar>> read_chars(PageReader& reader, std::uint64_t page);
  std::optional<std::vector<TextLine>> read_lines(PageReader& reader, std::uint64_t page);
  std::vector<std::uint64_t> search_page_with(PageReader& reader, std::uint64_t page, const std::u32string& needle);
  bool is_fatal(std::uint64_t page) const;
  void mark_fatal(std::uint64_t page);

  const SharedBytes bytes_;
  const std::optional<std::string> password_;
  const TextHelpers helpers_;
  const std::chrono::milliseconds page_time_limit_;
  // The worker thread's reader, and the helper search thread's for the pages no search helper
  // reports.
  const std::unique_ptr<PageReader> reader_;
  const std::unique_ptr<PageReader> orphan_reader_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable page_done_;  // a page read, for read_now
  std::set<std::uint64_t> fatal_pages_;
  std::deque<Request> requests_;  // newest at the back
  std::vector<PageText> pages_done_;
  std::u32string needle_;
  std::vector<std::uint64_t> order_;
  std::size_t next_ = 0;        // the next position in order_
  std::uint64_t search_ = 0;    // counts the searches started, so a page read for an old one is dropped
  bool searching_ = false;
  bool by_helpers_ = false;     // the search runs in helper processes
  SearchNews news_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread helper_thread_;  // started with the first search that runs in helpers
};

}  // namespace qv
