/*
 * Keeps one mutex-guarded list of messages that threads append to and the interface empties in one
 * go, beside an atomic pointer to the function that asks for a frame. Posting stores the message
 * first and wakes second, so the woken side finds it queued.
 */
#include "platform/message_queue.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qv {
namespace {

struct MessageQueue {
  std::mutex mutex;
  std::vector<UiMessage> messages;
};

// Created on first use and never destroyed, so worker threads still running at exit can
// post without racing the queue's destruction.
MessageQueue& ui_message_queue() {
  static MessageQueue* queue = new MessageQueue;
  return *queue;
}

std::atomic<UiWakeFunction> UI_WAKE{nullptr};

}  // namespace

void post_ui_message(UiMessage message) {
  MessageQueue& q = ui_message_queue();
  {
    std::lock_guard lock(q.mutex);
    q.messages.push_back(std::move(message));
  }
  // Runs after the lock is released, so a wake function that uses the queue itself cannot deadlock
  // here.
  if (UiWakeFunction wake = UI_WAKE.load(std::memory_order_acquire)) wake();
}

std::vector<UiMessage> drain_ui_messages() {
  MessageQueue& q = ui_message_queue();
  std::vector<UiMessage> taken;
  std::lock_guard lock(q.mutex);
  taken.swap(q.messages);
  return taken;
}

bool files_waiting() {
  MessageQueue& q = ui_message_queue();
  std::lock_guard lock(q.mutex);
  return std::any_of(q.messages.begin(), q.messages.end(), [](const UiMessage& m) {
    return std::holds_alternative<FilesLoaded>(m) || std::holds_alternative<ShowError>(m);
  });
}

void set_ui_wake_function(UiWakeFunction wake) { UI_WAKE.store(wake, std::memory_order_release); }

void wake_ui() {
  if (UiWakeFunction wake = UI_WAKE.load(std::memory_order_acquire)) wake();
}

}  // namespace qv
