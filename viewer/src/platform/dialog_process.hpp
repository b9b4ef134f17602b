#pragma once
// Runs a small helper program (a dialog, the clipboard tool) and captures what it prints.
// No shell is involved: every argument reaches the program as one argv entry, as given.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct CapturedRun {
  bool exited = false;  // ended by exit() (false: by a signal)
  int exit_code = -1;   // the exit status when `exited`
  std::string out;      // standard output, as bytes
  std::string err;      // standard error, as bytes, at most 64 KiB of it
};

struct CaptureLimits {
  std::optional<std::chrono::milliseconds> time_limit;  // none: wait as long as it runs
  std::size_t max_output = std::size_t{64} << 20;       // more standard output ends the run
};

// Runs `program` (used as given, no PATH search) with `args` through run_process, standard
// output captured, the "NAME=value" entries of `environment` added to what it inherits. The
// error is a description of why it could not start, ran out of time or printed too much; the
// child is killed in the latter two cases.
std::expected<CapturedRun, std::string> run_and_capture(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const CaptureLimits& limits = {},
                                                        std::vector<std::string> environment = {});

}  // namespace qv
