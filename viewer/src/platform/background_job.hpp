#pragma once
// The one job slot through which a print or an export job reports to the interface.
//
// A job has three shared parts, each held by reference count by the interface's slot and by
// the worker thread: a page counter, a done flag and the outcome under its own mutex. The
// worker stores the outcome first and sets the done flag as its very last action, so an
// interface that sees `done` always finds the outcome. The worker never touches the App.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/worker_threads.hpp"

namespace qv {

enum class JobKind { Export, Print };

// How a job ended: a success text, or a failure text (both in the interface language).
using JobOutcome = std::expected<std::string, std::string>;

// The outcome part of a job: absent until the job has ended.
struct JobResult {
  std::mutex mutex;
  std::optional<JobOutcome> outcome;
};

// The worker's side of a job: its references to the three shared parts.
struct JobReport {
  std::shared_ptr<std::atomic<std::size_t>> progress;
  std::shared_ptr<std::atomic<bool>> done;
  std::shared_ptr<JobResult> result;

  // One more page sent or written.
  void add_progress() const;
  // Stores the outcome (replacing anything there), then sets `done`. Call it once, last.
  void finish(JobOutcome outcome) const;
};

// The interface's side: the `job` slot of the App.
struct BackgroundJob {
  JobKind kind = JobKind::Export;
  std::shared_ptr<std::atomic<std::size_t>> progress;
  std::shared_ptr<std::atomic<bool>> done;
  std::shared_ptr<JobResult> result;
  std::size_t total = 0;  // entries in the job's page list

  // A new job: progress 0, not done, no outcome.
  static BackgroundJob start(JobKind kind, std::size_t total);
  // The worker's references to the same shared parts.
  JobReport report() const;

  std::size_t pages_done() const;
  bool finished() const;
  // Once `finished()`: takes the outcome out (leaving it absent). None before that, or when
  // there was none.
  std::optional<JobOutcome> take_outcome();
};

// Runs a job's body on a thread of `threads`. When no thread can be started the job ends at
// once, failed with the system's message.
void start_job_thread(WorkerThreads& threads, const BackgroundJob& job,
                      std::move_only_function<void(std::stop_token)> body);

// The failure texts both jobs share.
std::string job_load_failed_text();     // the document bytes did not open
std::string job_render_failed_text();   // a page did not render
std::string job_out_of_memory_text();   // memory ran out inside the job
std::string job_stopped_text();         // the job was stopped before its end (the program ending)

// The outcome of a job's body; memory running out inside it is a failure, not a crash.
template <class Body>
JobOutcome guarded_outcome(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return std::unexpected(job_out_of_memory_text());
  }
}

}  // namespace qv
