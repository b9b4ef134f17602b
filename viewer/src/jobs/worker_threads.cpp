/*
 * Keeps one jthread and one shared finished flag per body. A start first drops workers whose flag
 * is set, whose joins therefore end almost at once; the destructor signals all the others, then
 * joins them by clearing the list.
 */
#include "jobs/worker_threads.hpp"

#include <utility>

namespace qv {

WorkerThreads::~WorkerThreads() {
  std::lock_guard lock(mutex_);
  for (Worker& worker : workers_) worker.thread.request_stop();  // all at once, then wait
  workers_.clear();
}

void WorkerThreads::start(std::move_only_function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  std::erase_if(workers_, [](const Worker& w) { return w.finished->load(std::memory_order_acquire); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([finished, body = std::move(body)](std::stop_token stop) mutable {
    body(std::move(stop));
    finished->store(true, std::memory_order_release);
  });
  workers_.push_back({std::move(finished), std::move(thread)});
}

}  // namespace qv
