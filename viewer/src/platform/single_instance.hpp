#pragma once
// One running copy per user. The first copy listens on a loopback port and records the port, a
// token of this run and its process id in the instance file. A later start reads that file,
// sends the token and its file paths, and exits once the first copy has taken them; the first
// copy then reads those files, posts them to the interface and asks for its window to be raised.
//
// The exchange on one connection:
//   client  the token and "\n", each path written with handoff_path_text and "\n", then an
//           empty line ("\n"), which ends the request
//   server  "OK" when the token matched and every path reads back
//   client  "ACK\n" once it has read that answer
//   server  "DONE" once it has taken the paths, then it closes
// Only a client that reads "DONE" leaves its files to the running copy; every other ending
// (no answer in time, a closed connection, a wrong token) lets it open them itself, and the
// server opens nothing for a client that did not confirm. So a file opens exactly once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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

// $XDG_RUNTIME_DIR/Quillvane/instance.txt, else ${XDG_STATE_HOME:-~/.local/state}/Quillvane/
// instance.txt. Creates the folder (mode 0700, with missing parents) on every call; none when
// no folder is known or it cannot be made.
std::optional<std::filesystem::path> instance_file_path();

// A path as one line of the exchange: every byte outside printable ASCII, the space and "%"
// written as "%" and two upper-case hexadecimal digits, so a name that is not UTF-8, holds a
// line break or ends in white space arrives byte for byte; the empty path as a lone "%".
std::string handoff_path_text(const std::filesystem::path& path);

// The path a line stands for; none when a "%" is not followed by two hexadecimal digits or the
// path would hold a NUL byte.
std::optional<std::filesystem::path> handoff_path(std::string_view line);

// The paths of a whole request as the listener takes it apart; none when it would be dropped
// unanswered (a wrong token, a line that is not UTF-8, a path that does not read back, or
// anything after or without the empty line that ends it).
std::optional<std::vector<std::filesystem::path>> handoff_request_paths(std::string_view request, std::string_view token);

// Reads one handed-over file for the interface. The program passes read_document_file.
using DocumentReader = std::function<std::expected<LoadedFile, std::string>(const std::filesystem::path& path)>;

struct InstanceServerLimits {
  // The whole request must arrive within this time from the connection's acceptance, and the
  // client's confirmation within this time after the answer.
  std::chrono::milliseconds request_timeout{2000};
  // A longer request is refused as a whole: nothing is opened and "OK" is not sent.
  std::size_t max_request_bytes = 65536;
  // Connections served at once; one more drops the oldest that has not finished its request.
  std::size_t max_connections = 64;
};

// The listener of the first copy. Connections are served side by side, each with its own
// deadline, so clients that connect and say nothing (or too little, or nonsense) delay nobody.
// Accepted hand-offs are read and posted in the order they were confirmed, on a thread of their
// own: one FilesLoaded (or ShowError) per path, in order, then RaiseWindow.
class InstanceServer {
 public:
  // Makes the token, binds a listener to 127.0.0.1 on a port the system picks, writes the
  // instance file (mode 0600, replaced atomically) and starts serving. None when the program
  // is to run without a listener.
  static std::unique_ptr<InstanceServer> start(DocumentReader reader, InstanceServerLimits limits = {});

  ~InstanceServer();  // stops
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Stops taking hand-offs: the listener closes (later starts are refused at once and run on
  // their own), connections not yet confirmed are closed unanswered, the instance file is
  // removed while it still names this listener, and the call returns once every confirmed
  // hand-off has been posted. Any thread; nothing happens when already stopped.
  void stop();

  // Listens again after stop, with a new port and token, and writes the instance file again.
  // False when that fails, or after shut_down; the program then goes on without a listener.
  bool resume();

  // Stops for good: resume does nothing afterwards. Any thread.
  void shut_down();

  // The record in the instance file while listening.
  std::optional<InstanceRecord> record() const;

 private:
  struct Session;
  InstanceServer(DocumentReader reader, InstanceServerLimits limits);

  DocumentReader reader_;
  InstanceServerLimits limits_;
  mutable std::mutex mutex_;          // stop may come from another thread
  std::unique_ptr<Session> session_;  // while listening
  bool shut_down_ = false;
};

struct InstanceClientTimeouts {
  std::chrono::milliseconds connect{400};
  std::chrono::milliseconds send{2000};
  std::chrono::milliseconds reply{2000};  // for each of the server's two answers
};

// Hands the paths, made absolute and canonical, to the running copy named by the instance file.
// True only when it took them ("DONE"). False, having handed over nothing, when there is no
// instance file, its process is gone, or the port does not complete the exchange.
bool forward_to_running_instance(const std::vector<std::filesystem::path>& paths, InstanceClientTimeouts timeouts = {});

}  // namespace qv
