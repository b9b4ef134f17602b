#include "app/text_worker.hpp"

#include <algorithm>
#include <expected>
#include <utility>

#include "app/search_match.hpp"

namespace qv {

TextWorker::TextWorker(SharedBytes bytes, std::optional<std::string> password)
    : bytes_(std::move(bytes)), password_(std::move(password)) {}

TextWorker::~TextWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TextWorker::request(Request r) {
  {
    const std::lock_guard lock(mutex_);
    std::erase(requests_, r);
    requests_.push_back(r);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void TextWorker::request_chars(std::uint64_t page) { request({page, false}); }
void TextWorker::request_lines(std::uint64_t page) { request({page, true}); }

std::vector<TextWorker::PageText> TextWorker::take_pages() {
  const std::lock_guard lock(mutex_);
  return std::exchange(pages_done_, {});
}

void TextWorker::start_search(std::u32string needle, std::vector<std::uint64_t> order) {
  {
    const std::lock_guard lock(mutex_);
    needle_ = std::move(needle);
    order_ = std::move(order);
    next_ = 0;
    ++search_;
    searching_ = !order_.empty();
    news_ = SearchNews{};
    news_.finished = order_.empty();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void TextWorker::stop_search() {
  const std::lock_guard lock(mutex_);
  ++search_;
  searching_ = false;
  news_ = SearchNews{};
}

TextWorker::SearchNews TextWorker::take_search_news() {
  const std::lock_guard lock(mutex_);
  SearchNews taken = std::move(news_);
  news_ = SearchNews{};
  return taken;
}

bool TextWorker::pages_pending() const {
  const std::lock_guard lock(mutex_);
  return !requests_.empty() || !pages_done_.empty();
}

bool TextWorker::search_pending() const {
  const std::lock_guard lock(mutex_);
  return searching_ || !news_.pages.empty() || news_.finished;
}

void TextWorker::run() {
  // Opened here, so the interface thread never waits for it; a document that does not open
  // reads as pages without text.
  std::expected<PdfDocument, LoadError> opened = load_pdf_bytes(bytes_, password_);
  const PdfDocument none;
  const PdfDocument& document = opened ? *opened : none;

  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !requests_.empty() || searching_; });
    if (stopping_) return;
    if (!requests_.empty()) {
      const Request r = requests_.back();
      lock.unlock();
      PageText read{r.page, nullptr, nullptr};
      if (r.lines) read.lines = std::make_shared<const std::vector<TextLine>>(extract_text_lines(document, r.page));
      else read.chars = std::make_shared<const std::vector<PageChar>>(extract_page_text(document, r.page));
      lock.lock();
      std::erase(requests_, r);
      pages_done_.push_back(std::move(read));
      continue;
    }
    // One page of the search; the needle and the page are copied, so a new search may start
    // meanwhile (its number tells the result of this page apart).
    const std::uint64_t search = search_;
    const std::uint64_t page = order_[next_];
    const std::u32string needle = needle_;
    lock.unlock();
    std::u32string text;
    for (char32_t code : extract_page_codes(document, page)) text.push_back(search_char_of_code(code));
    std::vector<std::uint64_t> starts = needle.size() <= text.size() ? match_starts(text, needle) : std::vector<std::uint64_t>{};
    lock.lock();
    if (search != search_ || !searching_) continue;
    news_.pages.push_back({page, std::move(starts)});
    if (++next_ == order_.size()) {
      searching_ = false;
      news_.finished = true;
    }
  }
}

}  // namespace qv
