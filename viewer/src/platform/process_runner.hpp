#pragma once
// Runs a helper program to its end: no shell, no terminal, its own process group, standard
// input on /dev/null, standard error captured, standard output captured on request (else on
// /dev/null). At the time limit, or when the caller asks it to stop, the whole group is killed;
// when the program ends, whatever it left running in its group is killed too, so nothing it
// started outlives the call. When this program ends while the call runs, killed or not, the
// group is killed as well.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

struct ProcessRequest {
  std::filesystem::path program;  // the file to execute, used as given (no PATH search)
  std::vector<std::string> args;  // the arguments after the program name, each passed as is
  std::optional<std::chrono::milliseconds> time_limit{std::chrono::seconds(60)};  // none: as long as it runs
  std::size_t error_output_cap = 64 * 1024;  // bytes of standard error kept; the rest is read and dropped
  // None: standard output goes to /dev/null. Set: it is captured, and more bytes than this
  // end the run.
  std::optional<std::size_t> output_cap;
  // "NAME=value" entries that replace or add to the environment the program inherits.
  std::vector<std::string> environment;
  // A stop request ends the run within a few milliseconds: the whole group is killed.
  std::stop_token stop;
};

// The program could not be started (missing, not executable, no resources).
struct ProcessNotStarted {
  std::string reason;  // the system's message
};

struct ProcessFinished {
  int exit_code = 0;          // the exit status; 128 + the signal number when a signal ended it
  std::string error_output;   // standard error as bytes, at most error_output_cap of them
  bool error_output_cut = false;  // more was written than was kept
  std::string output;         // standard output as bytes, when it was captured
  bool by_signal = false;     // a signal ended it
};

struct ProcessTimedOut {};

// The caller asked the run to stop.
struct ProcessStopped {};

// More standard output than output_cap; only when output is captured.
struct ProcessOutputTooLong {};

using ProcessResult =
    std::variant<ProcessNotStarted, ProcessFinished, ProcessTimedOut, ProcessOutputTooLong, ProcessStopped>;

// Blocks the calling thread until the program has ended or was killed. Any thread.
ProcessResult run_process(const ProcessRequest& request);

// The first executable regular file called `name` in the folders of `search_path` (a PATH
// value). Only absolute folders are searched, so an empty or relative entry never makes the
// working folder count.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path);

}  // namespace qv
