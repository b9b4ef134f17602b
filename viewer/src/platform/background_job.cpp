/*
 * Carries a job's page count and outcome from a worker thread to the interface. start allocates
 * the three shared parts, report gives the worker its own references to them, and finish publishes
 * the outcome that take_outcome later moves out. The release store of the done flag pairs with the
 * acquire load in finished.
 */
#include "platform/background_job.hpp"

#include <system_error>

#include "pdf/ui_language.hpp"

namespace qv {

void JobReport::add_progress() const { progress->fetch_add(1, std::memory_order_release); }

void JobReport::finish(JobOutcome outcome) const {
  {
    std::lock_guard lock(result->mutex);
    result->outcome = std::move(outcome);
  }
  done->store(true, std::memory_order_release);
}

BackgroundJob BackgroundJob::start(JobKind kind, std::size_t total) {
  BackgroundJob job;
  job.kind = kind;
  job.progress = std::make_shared<std::atomic<std::size_t>>(0);
  job.done = std::make_shared<std::atomic<bool>>(false);
  job.result = std::make_shared<JobResult>();
  job.total = total;
  return job;
}

JobReport BackgroundJob::report() const { return {progress, done, result}; }

std::size_t BackgroundJob::pages_done() const { return progress->load(std::memory_order_acquire); }

bool BackgroundJob::finished() const { return done->load(std::memory_order_acquire); }

std::optional<JobOutcome> BackgroundJob::take_outcome() {
  // The flag is tested before the lock, so polling a running job never touches the mutex.
  if (!finished()) return std::nullopt;
  std::lock_guard lock(result->mutex);
  std::optional<JobOutcome> outcome = std::move(result->outcome);
  // A moved-from optional still holds a value; without the reset a second call would return an
  // emptied outcome instead of none.
  result->outcome.reset();
  return outcome;
}

void start_job_thread(WorkerThreads& threads, const BackgroundJob& job,
                      std::move_only_function<void(std::stop_token)> body) {
  try {
    threads.start(std::move(body));
  } catch (const std::system_error& e) {
    // With no worker to report, the job is finished here, or its slot would look busy forever.
    job.report().finish(std::unexpected(std::string(e.what())));
  }
}

std::string job_load_failed_text() { return tr("Could not load document", "Dokument konnte nicht geladen werden"); }

std::string job_render_failed_text() { return tr("Could not render page", "Seite konnte nicht gerendert werden"); }

std::string job_out_of_memory_text() { return tr("Not enough memory.", "Nicht genug Arbeitsspeicher."); }

std::string job_stopped_text() { return tr("The job was stopped.", "Der Auftrag wurde abgebrochen."); }

}  // namespace qv
