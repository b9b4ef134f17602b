/*
 * Runs each body on its own jthread and tracks its end through a shared flag, which lets start
 * drop finished threads and the destructor bound its wait.
 */
#include "platform/worker_threads.hpp"

#include <algorithm>
#include <utility>

namespace qv {

WorkerThreads::~WorkerThreads() {
  std::lock_guard lock(mutex_);
  for (Worker& worker : workers_) worker.thread.request_stop();  // all at once, then wait
  auto all_finished = [&] {
    return std::all_of(workers_.begin(), workers_.end(),
                       [](const Worker& w) { return w.finished->load(std::memory_order_acquire); });
  };
  {
    std::unique_lock wait(endings_->mutex);
    endings_->changed.wait_for(wait, stop_wait_, all_finished);
  }
  // Clearing a joinable jthread would join it without limit; a detached one still co-owns its flag
  // and endings_.
  for (Worker& worker : workers_)
    if (!worker.finished->load(std::memory_order_acquire)) worker.thread.detach();
  workers_.clear();  // joins the finished ones
}

void WorkerThreads::start(std::move_only_function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  std::erase_if(workers_, [](const Worker& w) { return w.finished->load(std::memory_order_acquire); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([finished, endings = endings_, body = std::move(body)](std::stop_token stop) mutable {
    body(std::move(stop));
    {
      // Without this lock the store and notify could fall between the destructor's check and its
      // sleep, and be missed.
      std::lock_guard told(endings->mutex);
      finished->store(true, std::memory_order_release);
    }
    endings->changed.notify_all();
  });
  workers_.push_back({std::move(finished), std::move(thread)});
}

}  // namespace qv
