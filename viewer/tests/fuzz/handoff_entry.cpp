// What a second start hands over: a request on the loopback port, the instance file it finds
// the port in, and its own command line.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.hpp"
#include "fuzz/fuzz_entries.hpp"
#include "platform/single_instance.hpp"

namespace qv::fuzz {

void handoff_input(Input input) {
  const std::string_view text = as_text(input);

  if (const auto paths = handoff_request_paths(text, HANDOFF_TOKEN)) {
    check(text.starts_with(HANDOFF_TOKEN), "a request without the token was accepted");
    for (const std::filesystem::path& path : *paths) {
      check(path.native().find('\0') == std::string::npos, "a handed-over path holds a NUL byte");
      const std::string line = handoff_path_text(path);
      check(line.find_first_of("\r\n ") == std::string::npos, "a path's line holds a break or a space");
      check(handoff_path(line) == path, "a path does not read back as written");
    }
  }

  if (const auto record = parse_instance_record(text))
    check(parse_instance_record(format_instance_record(*record)) == record,
          "the instance record does not read back as written");

  // The command line: the input's parts between NUL bytes, as the system passes arguments.
  std::vector<std::string> args;
  for (std::string_view rest = text;;) {
    const std::size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const CommandLine line = parse_command_line(args);
  check(line.paths.size() <= args.size(), "more paths than arguments");
}

}  // namespace qv::fuzz
