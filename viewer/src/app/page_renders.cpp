/*
 * Two ways to fulfil render wishes: InlineRenders works inside take_done on the calling thread,
 * HelperRenders on a worker thread that drives a helper process. There one mutex guards the
 * wishes, the render under way, the finished renders and the stop flag, and the condition variable
 * wakes the worker for new wishes or for the end. The lock is released during a render, so want
 * and take_done do not wait for it.
 */
#include "app/page_renders.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "pdf/page_render.hpp"
#include "platform/message_queue.hpp"
#include "platform/page_render_process.hpp"

namespace qv {

namespace {

constexpr int INLINE_RENDERS_PER_TAKE = 2;

// Nothing is rendered until take_done, and its results leave with the same call. So no render is
// ever under way or left untaken, and want can simply replace the list.
class InlineRenders final : public PageRenders {
 public:
  explicit InlineRenders(const Document& document) : document_(document) {}
  void want(std::vector<RenderWish> wishes) override { wishes_ = std::move(wishes); }
  std::vector<RenderDone> take_done() override {
    std::vector<RenderDone> done;
    for (int i = 0; i < INLINE_RENDERS_PER_TAKE && !wishes_.empty(); ++i) {
      const RenderWish wish = wishes_.front();
      wishes_.erase(wishes_.begin());
      // A failed render is handed back too, with no image, so the caller learns that this wish was
      // dealt with.
      done.push_back({wish, render(wish)});
    }
    return done;
  }
  bool needs_polling() const override { return !wishes_.empty(); }

 private:
  // A page on which PDFium throws (out of memory, say) fails to render like any other.
  std::optional<RgbaImage> render(const RenderWish& wish) const try {
    return render_page_texture(document_, wish.page, wish.width, true);
  } catch (const std::exception&) {
    return std::nullopt;
  }

  const Document& document_;
  std::vector<RenderWish> wishes_;
};

class HelperRenders final : public PageRenders {
 public:
  HelperRenders(std::filesystem::path program, SharedBytes bytes, std::optional<std::string> password,
                SharedDocumentFile document)
      : process_(std::move(program), std::move(bytes), std::move(password), VIEW_RENDER_LIMITS, std::move(document)),
        thread_([this] { run(); }) {}

  ~HelperRenders() override {
    {
      // Set under the mutex so that the worker cannot miss it between testing its condition and
      // going to sleep. The join must come before the members the thread uses are destroyed.
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    process_.cancel();  // a render under way ends now
    wake_.notify_all();
    thread_.join();
  }

  void want(std::vector<RenderWish> wishes) override {
    {
      const std::lock_guard lock(mutex_);
      wishes_ = std::move(wishes);
      // The frame asks before it takes what is done: a render under way or done and not taken
      // yet is not asked for again.
      std::erase_if(wishes_, [&](const RenderWish& wish) {
        // Wishes are equal only if use, page and width all match, so the same page at another
        // width stays on the list.
        return rendering_ == wish || std::ranges::any_of(done_, [&](const RenderDone& done) { return done.wish == wish; });
      });
    }
    wake_.notify_all();
  }

  std::vector<RenderDone> take_done() override {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
  }

  bool needs_polling() const override { return false; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // False means the idle time passed with nothing to do. Wishes that arrive while the lock is
      // open for rest() are not lost: the next round tests the condition before it waits.
      if (!wake_.wait_for(lock, HELPER_IDLE_TIME, [&] { return stopping_ || !wishes_.empty(); })) {
        lock.unlock();
        process_.rest();  // nothing to render for a while: the helper's memory goes back
        lock.lock();
        continue;
      }
      if (stopping_) return;
      const RenderWish wish = wishes_.front();
      wishes_.erase(wishes_.begin());
      // Set under the same lock that takes the wish off the list, so want finds it either here or
      // in done_.
      rendering_ = wish;
      lock.unlock();
      auto rendered = process_.render(RenderOrder{wish.page, wish.width, 0, false});
      lock.lock();
      rendering_.reset();
      // When stopping, the result is dropped and the interface is not woken.
      if (stopping_) return;
      done_.push_back({wish, rendered ? std::optional<RgbaImage>(std::move(*rendered)) : std::nullopt});
      // Released before the wake-up so that the interface thread can enter take_done without
      // waiting for this one.
      lock.unlock();
      wake_ui();
      lock.lock();
    }
  }

  PageRenderProcess process_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<RenderWish> wishes_;
  std::optional<RenderWish> rendering_;
  std::vector<RenderDone> done_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is made
};

}  // namespace

std::unique_ptr<PageRenders> inline_page_renders(const Document& document) { return std::make_unique<InlineRenders>(document); }

std::unique_ptr<PageRenders> helper_page_renders(std::filesystem::path program, SharedBytes bytes,
                                                 std::optional<std::string> password, SharedDocumentFile document) {
  return std::make_unique<HelperRenders>(std::move(program), std::move(bytes), std::move(password), std::move(document));
}

}  // namespace qv
