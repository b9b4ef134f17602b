#include "app/text_worker.hpp"

#include <poll.h>

#include <algorithm>
#include <expected>
#include <utility>

#include "app/page_search.hpp"
#include "platform/helper_process.hpp"
#include "platform/page_render_process.hpp"

namespace qv {

namespace {

// Below this many pages a search is over before helpers would have started.
constexpr std::size_t HELPER_MIN_PAGES = 32;
// How long a helper search waits for news before it looks whether it is still wanted.
constexpr int HELPER_POLL_MS = 20;

// Helpers beside the interface and the renders, at most four.
std::uint32_t helper_lanes() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::uint32_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

}  // namespace

// Reads pages for one thread: in a page helper when there is one, else (and when none can be
// started) in this process, from a document of its own opened on first need.
class PageReader {
 public:
  PageReader(const SharedBytes& bytes, const std::optional<std::string>& password, const TextHelpers& helpers,
             std::chrono::milliseconds time)
      : bytes_(bytes), password_(password) {
    if (!helpers.pages.empty())
      helper_.emplace(helpers.pages, bytes, password, RenderLimits{VIEW_RENDER_LIMITS.memory_headroom, time}, helpers.document);
  }

  // None when the page stopped the helper (over its limits, crashed, or cancelled).
  std::optional<std::vector<PageChar>> chars(std::uint64_t page) {
    return read<std::vector<PageChar>>([&](PageRenderProcess& helper) { return helper.chars(page); },
                                       [&](const PdfDocument& here) { return extract_page_text(here, page); });
  }
  std::optional<std::vector<TextLine>> lines(std::uint64_t page) {
    return read<std::vector<TextLine>>([&](PageRenderProcess& helper) { return helper.lines(page); },
                                       [&](const PdfDocument& here) { return extract_text_lines(here, page); });
  }
  std::optional<std::vector<char32_t>> codes(std::uint64_t page) {
    return read<std::vector<char32_t>>([&](PageRenderProcess& helper) { return helper.codes(page); },
                                       [&](const PdfDocument& here) { return extract_page_codes(here, page); });
  }

  // Any thread: a read under way in the helper ends at once, and no other starts.
  void cancel() {
    if (helper_) helper_->cancel();
  }
  // The reading thread: its helper, if any, ends until the next read.
  void rest() {
    if (helper_) helper_->rest();
  }

 private:
  template <class List, class InHelper, class InHere>
  std::optional<List> read(InHelper in_helper, InHere in_here) {
    if (helper_) {
      auto read = in_helper(*helper_);
      if (read) return std::move(*read);
      if (read.error() == PageRenderProcess::Failure::NotRendered) return List{};
      if (read.error() == PageRenderProcess::Failure::Stopped) return std::nullopt;
    }
    if (!here_) {
      std::expected<PdfDocument, LoadError> opened = load_pdf_bytes(bytes_, password_);
      here_.emplace(opened ? std::move(*opened) : PdfDocument());  // one that does not open reads as pages without text
    }
    return in_here(*here_);
  }

  const SharedBytes bytes_;
  const std::optional<std::string> password_;
  std::optional<PageRenderProcess> helper_;
  std::optional<PdfDocument> here_;
};

TextWorker::TextWorker(SharedBytes bytes, std::optional<std::string> password, TextHelpers helpers,
                       std::chrono::milliseconds page_time_limit)
    : bytes_(std::move(bytes)),
      password_(std::move(password)),
      helpers_(std::move(helpers)),
      page_time_limit_(page_time_limit),
      reader_(std::make_unique<PageReader>(bytes_, password_, helpers_, page_time_limit)),
      orphan_reader_(std::make_unique<PageReader>(bytes_, password_, helpers_, page_time_limit)) {}

TextWorker::~TextWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  page_done_.notify_all();
  reader_->cancel();
  orphan_reader_->cancel();
  if (thread_.joinable()) thread_.join();
  if (helper_thread_.joinable()) helper_thread_.join();
}

bool TextWorker::is_fatal(std::uint64_t page) const {
  const std::lock_guard lock(mutex_);
  return fatal_pages_.contains(page);
}

void TextWorker::mark_fatal(std::uint64_t page) {
  const std::lock_guard lock(mutex_);
  fatal_pages_.insert(page);
}

std::optional<std::vector<PageChar>> TextWorker::read_chars(PageReader& reader, std::uint64_t page) {
  if (is_fatal(page)) return std::nullopt;
  std::optional<std::vector<PageChar>> read = reader.chars(page);
  if (!read) mark_fatal(page);
  return read;
}

std::optional<std::vector<TextLine>> TextWorker::read_lines(PageReader& reader, std::uint64_t page) {
  if (is_fatal(page)) return std::nullopt;
  std::optional<std::vector<TextLine>> read = reader.lines(page);
  if (!read) mark_fatal(page);
  return read;
}

std::vector<std::uint64_t> TextWorker::search_page_with(PageReader& reader, std::uint64_t page, const std::u32string& needle) {
  if (is_fatal(page)) return {};
  const std::optional<std::vector<char32_t>> codes = reader.codes(page);
  if (!codes) {
    mark_fatal(page);
    return {};
  }
  return search_codes(*codes, needle);
}

void TextWorker::request(Request r) {
  {
    const std::lock_guard lock(mutex_);
    std::erase(requests_, r);
    requests_.push_back(r);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();  // the helper thread waits on it too
}

void TextWorker::request_chars(std::uint64_t page) { request({page, false}); }
void TextWorker::request_lines(std::uint64_t page) { request({page, true}); }

std::vector<TextWorker::PageText> TextWorker::take_pages() {
  const std::lock_guard lock(mutex_);
  return std::exchange(pages_done_, {});
}

std::optional<TextWorker::PageText> TextWorker::read_now(std::uint64_t page, bool lines, std::chrono::milliseconds wait) {
  request({page, lines});
  std::unique_lock lock(mutex_);
  const auto is_it = [&](const PageText& read) { return read.page == page && (lines ? !!read.lines : !!read.chars); };
  auto found = pages_done_.end();
  page_done_.wait_for(lock, wait, [&] {
    found = std::ranges::find_if(pages_done_, is_it);
    return stopping_ || found != pages_done_.end();
  });
  if (found == pages_done_.end()) return std::nullopt;
  PageText read = std::move(*found);
  pages_done_.erase(found);
  return read;
}

void TextWorker::start_search(std::u32string needle, std::vector<std::uint64_t> order) {
  {
    const std::lock_guard lock(mutex_);
    needle_ = std::move(needle);
    order_ = std::move(order);
    next_ = 0;
    ++search_;
    searching_ = !order_.empty();
    by_helpers_ = !helpers_.search.empty() && order_.size() >= HELPER_MIN_PAGES;
    news_ = SearchNews{};
    news_.finished = order_.empty();
    if (by_helpers_ && !helper_thread_.joinable()) helper_thread_ = std::thread([this] { run_helpers(); });
    if (!by_helpers_ && !thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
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
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!wake_.wait_for(lock, HELPER_IDLE_TIME,
                        [&] { return stopping_ || !requests_.empty() || (searching_ && !by_helpers_); })) {
      lock.unlock();
      reader_->rest();  // nothing to read for a while: its helper's memory goes back
      lock.lock();
      continue;
    }
    if (stopping_) return;
    if (!requests_.empty()) {
      const Request r = requests_.back();
      lock.unlock();
      // A page that stopped a helper reads as one without text.
      PageText read{r.page, nullptr, nullptr};
      if (r.lines)
        read.lines = std::make_shared<const std::vector<TextLine>>(read_lines(*reader_, r.page).value_or(std::vector<TextLine>{}));
      else
        read.chars = std::make_shared<const std::vector<PageChar>>(read_chars(*reader_, r.page).value_or(std::vector<PageChar>{}));
      lock.lock();
      std::erase(requests_, r);
      pages_done_.push_back(std::move(read));
      page_done_.notify_all();
      continue;
    }
    // One page of the search; the needle and the page are copied, so a new search may start
    // meanwhile (its number tells the result of this page apart).
    const std::uint64_t search = search_;
    const std::uint64_t page = order_[next_];
    const std::u32string needle = needle_;
    lock.unlock();
    std::vector<std::uint64_t> starts = search_page_with(*reader_, page, needle);
    lock.lock();
    if (search != search_ || !searching_) continue;
    news_.pages.push_back({page, std::move(starts)});
    if (++next_ == order_.size()) {
      searching_ = false;
      news_.finished = true;
    }
  }
}

void TextWorker::run_helpers() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (searching_ && by_helpers_); });
    if (stopping_) return;
    const SearchJob job{search_, needle_, order_};
    lock.unlock();
    search_with_helpers(job);  // the search is finished, or another one replaced it
    lock.lock();
  }
}

void TextWorker::search_with_helpers(const SearchJob& job) {
  const std::size_t count = job.order.size();
  const std::uint32_t lanes = helper_lanes();
  std::vector<std::optional<std::vector<std::uint64_t>>> found(count);
  std::size_t handed_on = 0;
  // Hands on what is found in the order of the search; false once the search is not wanted.
  auto hand_on = [&] {
    const std::lock_guard lock(mutex_);
    if (stopping_ || !searching_ || !by_helpers_ || search_ != job.search) return false;
    for (; handed_on < count && found[handed_on]; ++handed_on)
      news_.pages.push_back({job.order[handed_on], std::move(*found[handed_on])});
    if (handed_on == count) {
      searching_ = false;
      news_.finished = true;
    }
    return true;
  };

  // Lane i searches the positions i, i + lanes, ...; `next` is the first it has not reported.
  struct Lane {
    std::uint32_t index = 0;
    std::optional<HelperProcess> process;
    std::string output;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point heard;  // when its helper started or last reported
  };
  // The bytes go to the helpers as one sealed memory file, kept while helpers may start.
  const SharedDocumentFile shared = helpers_.document ? helpers_.document : share_document_file(*bytes_);
  // Starts the lane's helper on the positions from `next` on: the request's order begins at the
  // multiple of `lanes` just below, so lane i of it is the lane's own positions still to come.
  auto start_lane = [&](Lane& l) {
    if (!shared || l.next >= count) return;
    const std::size_t from = l.next - l.index;
    const std::vector<std::uint64_t> rest(job.order.begin() + static_cast<std::ptrdiff_t>(from), job.order.end());
    const std::string request = encode_search_request({l.index, lanes, password_, job.needle, rest});
    const auto input = memory_file("quillvane-search", std::as_bytes(std::span(request)));
    if (!input) return;
    auto started = HelperProcess::start(helpers_.search, *input, *shared);
    if (!started) return;
    l.process.emplace(std::move(*started));
    l.output.clear();
    l.heard = std::chrono::steady_clock::now();
  };
  // The page the lane's helper was on made it crash or hang: it counts as searched without a hit
  // (here it would do the same to this process), and a new helper goes on after it.
  auto skip_fatal_page = [&](Lane& l) {
    l.process.reset();
    mark_fatal(job.order[l.next]);
    found[l.next] = std::vector<std::uint64_t>{};
    l.next += lanes;
    start_lane(l);
  };
  std::vector<Lane> lane(lanes);
  for (std::uint32_t i = 0; i < lanes; ++i) {
    lane[i].index = i;
    lane[i].next = i;
  }
  for (Lane& l : lane) {
    start_lane(l);
    if (!l.process) break;  // the others would not start either: their pages are searched here
  }

  // The pages no helper will report (its helper did not start, failed or broke off) are
  // searched from here, the earliest in the search first, one between two looks at the helpers.
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Lane*> of;
    Lane* orphaned = nullptr;
    for (Lane& l : lane) {
      if (l.process) {
        waiting.push_back({l.process->output(), POLLIN, 0});
        of.push_back(&l);
      } else if (l.next < count && (!orphaned || l.next < orphaned->next)) {
        orphaned = &l;
      }
    }
    if (waiting.empty() && !orphaned) break;
    if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), orphaned ? 0 : HELPER_POLL_MS) > 0) {
      for (std::size_t k = 0; k < waiting.size(); ++k) {
        if (!waiting[k].revents) continue;
        Lane& l = *of[k];
        const HelperProcess::Read read = l.process->read_into(l.output);
        std::string_view rest = l.output;
        PageMatchRecord record;
        RecordRead taken = RecordRead::incomplete;
        while ((taken = take_page_record(rest, record)) == RecordRead::record) {
          if (l.next >= count || record.page != job.order[l.next]) {
            taken = RecordRead::broken;
            break;
          }
          found[l.next] = std::move(record.starts);
          l.next += lanes;
        }
        l.output.erase(0, l.output.size() - rest.size());
        if (read == HelperProcess::Read::some) l.heard = std::chrono::steady_clock::now();
        // A helper that said what it was not asked is done with, and so is one that ended by
        // itself (its pages are searched here); one that crashed took its page down with it.
        if (taken == RecordRead::broken) {
          l.process.reset();
        } else if (read == HelperProcess::Read::ended) {
          if (l.process->exited_by_itself() || l.next >= count) l.process.reset();
          else skip_fatal_page(l);
        }
      }
    }
    // A helper that has not reported for this long is stuck on its page.
    const auto now = std::chrono::steady_clock::now();
    for (Lane& l : lane)
      if (l.process && l.next < count && now - l.heard > page_time_limit_) skip_fatal_page(l);
    if (orphaned) {
      found[orphaned->next] = search_page_with(*orphan_reader_, job.order[orphaned->next], job.needle);
      orphaned->next += lanes;
    }
    if (!hand_on()) return;
  }
  hand_on();
}

}  // namespace qv
