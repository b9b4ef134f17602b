#include "export/export_job.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "export/image_encode.hpp"
#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"
#include "platform/page_render_process.hpp"

namespace qv {

namespace {

// Pixels of rendered pages waiting to be encoded: beyond this the render thread waits.
constexpr std::size_t PENDING_PIXEL_BYTES = std::size_t{256} << 20;

// One rendered page on its way to the encoders. `seq` is its position in the page list.
struct RenderedPage {
  std::size_t seq = 0;
  std::string name;
  PageBitmap bitmap;
};

// A page whose turn to be written may not have come yet: its file name and encoded bytes,
// or the failure that ends the job at this page.
struct ReadyPage {
  std::string name;
  std::expected<Bytes, std::string> file;
};

// The render thread submits pages in list order; encoder threads encode them in any order;
// files are written strictly in list order by whichever encoder holds the writing turn. The
// first page (in list order) whose render, encoding or writing fails ends the job there.
class ExportPipeline {
 public:
  ExportPipeline(const ExportJob& job, std::size_t encoders) : job_(job), max_pending_(encoders + 2) {
    threads_.reserve(encoders);  // so that starting a thread below can only fail for want of threads
    for (std::size_t i = 0; i < encoders; ++i) {
      try {
        threads_.emplace_back([this] { encode_loop(); });
      } catch (const std::system_error&) {
        break;  // fewer encoders; with none the render thread encodes itself
      }
    }
  }
  ~ExportPipeline() { close(); }
  ExportPipeline(const ExportPipeline&) = delete;
  ExportPipeline& operator=(const ExportPipeline&) = delete;

  // Waits until another page may be rendered. False once no page at or after `seq` will be
  // written (an earlier page failed), so rendering it would be wasted.
  bool wait_to_render(std::size_t seq) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      return seq >= first_failed_ ||
             (pending_ < max_pending_ && (pending_ == 0 || pending_bytes_ < PENDING_PIXEL_BYTES));
    });
    return seq < first_failed_;
  }

  void submit(RenderedPage page) {
    std::unique_lock lock(mutex_);
    ++pending_;
    pending_bytes_ += page.bitmap.pixels.size();
    if (threads_.empty()) {
      lock.unlock();
      encode_and_settle(std::move(page));
      return;
    }
    queue_.push_back(std::move(page));
    work_.notify_one();
  }

  // The job ends at page `seq` with `text`, unless an earlier page fails.
  void fail_at(std::size_t seq, std::string text) {
    std::unique_lock lock(mutex_);
    ++pending_;
    settle(seq, {{}, std::unexpected(std::move(text))}, lock);
  }

  // No more pages: lets the encoders finish what is queued and joins them.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // After close(): the first failure in list order, if any.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void encode_loop() {
    for (;;) {
      RenderedPage page;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        page = std::move(queue_.front());
        queue_.pop_front();
      }
      encode_and_settle(std::move(page));
    }
  }

  void encode_and_settle(RenderedPage page) {
    bool wanted;
    {
      std::lock_guard lock(mutex_);
      wanted = page.seq < first_failed_;
    }
    ReadyPage ready{std::move(page.name), std::unexpected(std::string())};
    if (wanted) {
      try {
        ready.file = encode_export_image(page.bitmap, job_.format);
      } catch (const std::bad_alloc&) {
        ready.file = std::unexpected(job_out_of_memory_text());
      }
    }
    const std::size_t bitmap_bytes = page.bitmap.pixels.size();
    page.bitmap = {};
    std::unique_lock lock(mutex_);
    pending_bytes_ -= bitmap_bytes;
    settle(page.seq, std::move(ready), lock);
  }

  // Files page `seq` and writes every page whose turn has come, unless another thread holds
  // the writing turn (it picks these up before it lets go of it).
  void settle(std::size_t seq, ReadyPage page, std::unique_lock<std::mutex>& lock) {
    if (!page.file) first_failed_ = std::min(first_failed_, seq);
    ready_.emplace(seq, std::move(page));
    room_.notify_all();
    if (writing_) return;
    writing_ = true;
    while (!failure_ && !ready_.empty() && ready_.begin()->first == next_write_) {
      ReadyPage next = std::move(ready_.begin()->second);
      ready_.erase(ready_.begin());
      lock.unlock();
      std::expected<void, std::string> written =
          next.file ? write_export_file(job_.target, next.name, *next.file) : std::unexpected(next.file.error());
      next = {};
      lock.lock();
      --pending_;
      if (written) {
        ++next_write_;
        job_.report.add_progress();
      } else {
        failure_ = std::move(written.error());
        first_failed_ = std::min(first_failed_, next_write_);
      }
      room_.notify_all();
    }
    if (failure_) {  // nothing after the failed page is written
      pending_ -= ready_.size();
      ready_.clear();
    }
    writing_ = false;
  }

  const ExportJob& job_;
  const std::size_t max_pending_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;  // encoders: a page is queued, or the pipeline closed
  std::condition_variable room_;  // renderer: a page left the pipeline, or a page failed
  std::deque<RenderedPage> queue_;
  std::map<std::size_t, ReadyPage> ready_;
  std::size_t pending_ = 0;        // pages rendered (or failed) and not yet written or dropped
  std::size_t pending_bytes_ = 0;  // bitmap bytes of rendered pages not yet encoded
  std::size_t next_write_ = 0;     // the list position whose file is written next
  std::size_t first_failed_ = SIZE_MAX;
  std::optional<std::string> failure_;
  bool writing_ = false;
  bool closed_ = false;
};

// Everything between opening the document and storing the outcome.
JobOutcome export_pages(ExportJob& job, const std::stop_token& stop) {
  // The job's bytes become the document's own: the worker holds the file once.
  const SharedBytes bytes = share_bytes(std::move(job.bytes));
  auto document = load_pdf_bytes(bytes, job.password);
  if (!document) return std::unexpected(job_load_failed_text());
  const std::size_t width = export_number_width(job.pages);
  JobPageRenderer renderer(bytes, job.password);

  ExportPipeline pipeline(job, export_encoder_threads());
  for (std::size_t seq = 0; seq < job.pages.size(); ++seq) {
    if (!pipeline.wait_to_render(seq)) break;
    if (stop.stop_requested()) {
      pipeline.fail_at(seq, job_stopped_text());
      break;
    }
    const std::size_t index = job.pages[seq];
    std::optional<PageBitmap> bitmap = renderer.render_dpi(*document, index, job.dpi);
    if (!bitmap) {
      pipeline.fail_at(seq, job_render_failed_text());
      break;
    }
    pipeline.submit({seq, export_file_name(job.base_name, index, width, job.format), std::move(*bitmap)});
  }
  pipeline.close();
  if (pipeline.failure()) return std::unexpected(*pipeline.failure());
  return path_display_text(job.target.path);
}

}  // namespace

const char* export_extension(ExportFormat format) { return format == ExportFormat::Png ? "png" : "jpg"; }

std::size_t export_number_width(std::span<const std::size_t> pages) {
  std::size_t highest = 0;
  for (std::size_t index : pages) highest = std::max(highest, index);
  std::size_t number = highest == SIZE_MAX ? highest : highest + 1;
  std::size_t digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return std::max<std::size_t>(digits, 2);
}

std::string export_file_name(const std::string& base_name, std::size_t page_index, std::size_t width,
                             ExportFormat format) {
  return fmt::format("{}_{}_{:0{}}.{}", base_name, tr("Page", "Seite"), page_index + 1, std::max<std::size_t>(width, 1),
                     export_extension(format));
}

std::expected<Bytes, std::string> encode_export_image(const RgbaImage& image, ExportFormat format) {
  return format == ExportFormat::Png ? encode_png(image) : encode_jpeg(image, EXPORT_JPEG_QUALITY);
}

std::expected<void, std::string> write_export_file(const ExportTarget& target, const std::string& file_name,
                                                   std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = target.kind == ExportTarget::Folder ? target.path / file_name : target.path;
  if (auto written = replace_file(path, bytes); !written)
    return std::unexpected(fmt::format("{}: {}", path_display_text(path), written.error().message()));
  return {};
}

BackgroundJob spawn_export_job(WorkerThreads& threads, ExportTarget target, Bytes bytes,
                               std::optional<std::string> password, std::vector<std::size_t> pages,
                               std::string base_name, float dpi, ExportFormat format) {
  BackgroundJob slot = BackgroundJob::start(JobKind::Export, pages.size());
  ExportJob job{std::move(target), std::move(bytes), std::move(password), std::move(pages),
                std::move(base_name), dpi, format, slot.report()};
  start_job_thread(threads, slot, [job = std::move(job)](std::stop_token stop) mutable {
    run_export_job(std::move(job), std::move(stop));
  });
  return slot;
}

void run_export_job(ExportJob job, std::stop_token stop) {
  job.report.finish(guarded_outcome([&] { return export_pages(job, stop); }));
}

std::size_t export_encoder_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 2, 2, 4);
}

}  // namespace qv
