/*
 * Checks that the UI message queue keeps the order of posting, loses nothing when several threads
 * post while one drains, and calls the wake function for each post. The queue and the wake
 * function are shared by the whole process, so the fixture resets both before a test and takes the
 * function out again afterwards.
 */
#include "platform/message_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// Atomic because the wake function can run on the thread that posts, as it does for the worker
// below.
std::atomic<int> WAKES{0};
void count_wake() { WAKES.fetch_add(1); }

class MessageQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_wake_function(nullptr);
    drain_ui_messages();
    WAKES = 0;
  }
  void TearDown() override { set_ui_wake_function(nullptr); }
};

TEST_F(MessageQueue, DrainsInPostingOrderAndThenNothing) {
  post_ui_message(ShowError{"one"});
  post_ui_message(RaiseWindow{});
  post_ui_message(ConversionDone{"a.docx", "a.pdf", Bytes{1, 2}});
  auto messages = drain_ui_messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(std::get<ShowError>(messages[0]).text, "one");
  EXPECT_TRUE(std::holds_alternative<RaiseWindow>(messages[1]));
  EXPECT_EQ(std::get<Bytes>(std::get<ConversionDone>(messages[2]).result), (Bytes{1, 2}));
  EXPECT_TRUE(drain_ui_messages().empty());
}

TEST_F(MessageQueue, EachProducerArrivesInItsOwnOrderWhileTheConsumerDrains) {
  constexpr int producers = 4, per_producer = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < producers; ++t)
    threads.emplace_back([t] {
      // The text carries producer and number: "2:17" is message 17 of thread 2. Order is checked
      // per thread, since the threads may interleave freely.
      for (int i = 0; i < per_producer; ++i) post_ui_message(ShowError{std::to_string(t) + ":" + std::to_string(i)});
    });

  std::vector<int> next(producers, 0);
  int received = 0;
  // Keeps a lost message from turning the loop into an endless wait; the count after the join then
  // reports it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (received < producers * per_producer && std::chrono::steady_clock::now() < deadline) {
    for (UiMessage& m : drain_ui_messages()) {
      const std::string& text = std::get<ShowError>(m).text;
      int t = std::stoi(text.substr(0, text.find(':')));
      int i = std::stoi(text.substr(text.find(':') + 1));
      ASSERT_EQ(i, next[t]) << "producer " << t << " out of order";
      ++next[t];
      ++received;
    }
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(received, producers * per_producer);
  EXPECT_TRUE(drain_ui_messages().empty());
}

TEST_F(MessageQueue, PostingWakesTheInterfaceOnceAWakeFunctionIsSet) {
  post_ui_message(ShowError{"before the window"});
  // Posting without a wake function is allowed: the message simply waits in the queue and is found
  // by the drain at the end.
  EXPECT_EQ(WAKES, 0);

  set_ui_wake_function(count_wake);
  std::thread worker([] { post_ui_message(RaiseWindow{}); });
  // Joining first makes sure that the post and its wake have happened before the counter is read.
  worker.join();
  EXPECT_EQ(WAKES, 1);
  post_ui_message(ShowError{"from the interface"});
  EXPECT_EQ(WAKES, 2);

  auto messages = drain_ui_messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(std::get<ShowError>(messages[0]).text, "before the window");
  EXPECT_TRUE(std::holds_alternative<RaiseWindow>(messages[1]));
  EXPECT_EQ(WAKES, 2) << "draining does not wake";
}

}  // namespace
}  // namespace qv
