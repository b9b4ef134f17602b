#pragma once
// Threads that do not outlive their owner. Each body gets a stop token; ending the owner asks
// every body still running to stop and waits for it. For jobs that hold what must be gone when
// the program ends: a converter's processes, a work folder.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qv {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  ~WorkerThreads();  // asks every running body to stop, then waits for all of them
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `body` (which must not throw) on a thread of its own. Throws std::system_error when no
  // thread can be started.
  void start(std::move_only_function<void(std::stop_token)> body);

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;  // finished ones are dropped at the next start
};

}  // namespace qv
