#pragma once
// One running copy per user. The first copy listens on a loopback port and records the port, a
// token of this run and its process id in the instance file. A later start reads that file,
// sends the token and its file paths, and exits once the first copy answers "OK"; the first copy
// then reads those files, posts them to the interface and asks for its window to be raised.
//
// The exchange on one connection: the token and "\n", then one path per line, then the client
// shuts its sending side down; the server answers the two bytes "OK" when the token matched.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_queue.hpp"

namespace qv {

// The instance file's content: "port token pid" on one line.
struct InstanceRecord {
  std::uint16_t port = 0;
  std::string token;  // lower-case hexadecimal
  std::uint32_t pid = 0;
  bool operator==(const InstanceRecord&) const = default;
};

std::string format_instance_record(const InstanceRecord& record);

// Splits at white space and takes the first three parts (more are ignored); none when there are
// fewer or the port or the process id is not a plain decimal number in range.
std::optional<InstanceRecord> parse_instance_record(std::string_view text);

// The paths of a received request: none when it is to be dropped unanswered (not UTF-8, or its
// first line, without a trailing "\r", is not the token); else each later line trimmed of white
// space, empty ones left out.
std::optional<std::vector<std::string>> handoff_request_paths(std::string_view request, std::string_view token);

// $XDG_RUNTIME_DIR/Quillvane/instance.txt, else ${XDG_STATE_HOME:-~/.local/state}/Quillvane/
// instance.txt. Creates the folder (mode 0700, with missing parents) on every call; none when
// no folder is known or it cannot be made.
std::optional<std::filesystem::path> instance_file_path();

// Reads one handed-over file for the interface. The program passes read_document_file.
using DocumentReader = std::function<std::expected<LoadedFile, std::string>(const std::string& path)>;

struct InstanceServerLimits {
  // The whole request must arrive within this time from the connection's acceptance.
  std::chrono::milliseconds request_timeout{2000};
  // A longer request is refused as a whole: nothing is opened and "OK" is not sent.
  std::size_t max_request_bytes = 65536;
};

// Makes the token, binds a listener to 127.0.0.1 on a port the system picks, writes the instance
// file (mode 0600, replaced atomically) and starts the listener thread, which serves connections
// one after the other until the process ends. Each accepted hand-off posts one FilesLoaded (or
// ShowError) per path, in order, then RaiseWindow. Only the first successful call in a process
// starts anything; later calls return true at once. False when the program runs without a
// listener.
bool start_instance_server(DocumentReader reader, InstanceServerLimits limits = {});

struct InstanceClientTimeouts {
  std::chrono::milliseconds connect{400};
  std::chrono::milliseconds send{2000};
  std::chrono::milliseconds reply{2000};
};

// Hands the paths, made absolute and canonical, to the running copy named by the instance file.
// True only when it answered "OK". False, having changed nothing, when there is no instance file,
// its process is gone, the port does not answer "OK", or a path cannot be carried on one line.
bool forward_to_running_instance(const std::vector<std::string>& paths, InstanceClientTimeouts timeouts = {});

}  // namespace qv
