/*
 * Reduces the variants that run_process returns to two cases: a CapturedRun for a child that ended
 * by itself, whatever its status, and a text to show for the others. A nonzero exit status or an
 * ending by signal is therefore not an error here, and callers have to judge it themselves.
 */
#include "platform/dialog_process.hpp"

#include <utility>
#include <variant>

#include "pdf/ui_language.hpp"
#include "platform/process_runner.hpp"

namespace qv {

std::expected<CapturedRun, std::string> run_and_capture(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const CaptureLimits& limits,
                                                        std::vector<std::string> environment) {
  constexpr std::size_t error_output_kept = 64 * 1024;
  ProcessResult result =
      run_process({program, args, limits.time_limit, error_output_kept, limits.max_output, std::move(environment)});
  if (auto* finished = std::get_if<ProcessFinished>(&result)) {
    bool exited = !finished->by_signal;
    // An ending by signal has no exit status, so -1 takes its place: exit(3) gives {true, 3}, a
    // killed child {false, -1}.
    return CapturedRun{exited, exited ? finished->exit_code : -1, std::move(finished->output),
                       std::move(finished->error_output)};
  }
  if (auto* not_started = std::get_if<ProcessNotStarted>(&result)) return std::unexpected(not_started->reason);
  if (std::holds_alternative<ProcessTimedOut>(result))
    return std::unexpected(
        std::string(tr("The helper program did not answer in time.", "Das Hilfsprogramm hat nicht rechtzeitig geantwortet.")));
  // Left: too much output (a dialog is never asked to stop).
  return std::unexpected(std::string(tr("The helper program printed too much.", "Das Hilfsprogramm hat zu viel ausgegeben.")));
}

}  // namespace qv
