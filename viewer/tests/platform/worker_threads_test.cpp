// Owned worker threads: ending their owner stops and waits for every body, but not for ever.

#include "platform/worker_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WorkerThreads, EndingStopsEveryBodyAndWaitsForThoseThatAnswer) {
  auto stopped = std::make_shared<std::atomic<int>>(0);
  {
    WorkerThreads threads;
    for (int i = 0; i < 3; ++i)
      threads.start([stopped](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // some clearing up after the request
        stopped->fetch_add(1);
      });
  }
  EXPECT_EQ(stopped->load(), 3);
}

TEST(WorkerThreads, ABodyThatDoesNotAnswerIsLetGoAfterTheWait) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  const auto start = Clock::now();
  {
    WorkerThreads threads(200ms);
    threads.start([release, ended](std::stop_token) {  // caught in a call that ignores the stop
      while (!release->load()) std::this_thread::sleep_for(1ms);
      ended->store(true);
    });
  }
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 10s);
  EXPECT_FALSE(ended->load());
  release->store(true);
  for (auto deadline = Clock::now() + 10s; !ended->load() && Clock::now() < deadline;) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(ended->load());
  std::this_thread::sleep_for(20ms);  // the let-go thread leaves before the program does
}

}  // namespace
}  // namespace qv
