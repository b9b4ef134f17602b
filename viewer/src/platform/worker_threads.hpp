#pragma once
// Threads that do not outlive their owner. Each body gets a stop token; ending the owner asks
// every body still running to stop and waits for it. For jobs that hold what must be gone when
// the program ends: a converter's processes, a work folder, an open print job.
//
// A body that does not answer the stop request in time (one caught in a call that never
// returns) is let go, so that ending the program cannot hang on it: what it holds must have
// been given up already by its stop callback.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qv {

class WorkerThreads {
 public:
  // `stop_wait`: how long ending waits for the bodies once they were asked to stop.
  explicit WorkerThreads(std::chrono::milliseconds stop_wait = std::chrono::seconds(10)) : stop_wait_(stop_wait) {}
  ~WorkerThreads();  // asks every running body to stop, then waits for all of them, at most stop_wait
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `body` (which must not throw) on a thread of its own. Throws std::system_error when no
  // thread can be started.
  void start(std::move_only_function<void(std::stop_token)> body);

 private:
  // Told whenever a body has finished; shared with the threads, which may outlive this object.
  struct Endings {
    std::mutex mutex;
    std::condition_variable changed;
  };
  struct Worker {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };
  std::chrono::milliseconds stop_wait_;
  std::shared_ptr<Endings> endings_ = std::make_shared<Endings>();
  std::mutex mutex_;
  std::vector<Worker> workers_;  // finished ones are dropped at the next start
};

}  // namespace qv
