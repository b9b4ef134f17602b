#include "platform/window/clipboard_image_put.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "export/image_encode.hpp"
#include "platform/process_runner.hpp"

extern char** environ;

namespace qv {

namespace {

// Waits up to `limit` for the child; kills it when it does not end.
bool reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

}  // namespace

bool put_clipboard_image(const RgbaImage& image) {
  const char* path = std::getenv("PATH");
  const std::optional<std::filesystem::path> xclip = find_program("xclip", path ? path : "");
  if (!xclip) return false;
  const std::expected<Bytes, std::string> png = encode_png(image);
  if (!png) return false;

  // A socket rather than a pipe, so that writing to an xclip that went away fails instead of
  // raising SIGPIPE.
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // its server outlives this program
  const std::string program = xclip->string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                  const_cast<char*>("-t"), const_cast<char*>("image/png"), const_cast<char*>("-i"), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(sockets[1]);
  if (spawned != 0) {
    close(sockets[0]);
    return false;
  }
  std::size_t sent = 0;
  while (sent < png->size()) {
    const ssize_t n = send(sockets[0], png->data() + sent, png->size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  close(sockets[0]);
  // xclip reads everything, then leaves a copy of itself serving the clipboard and ends.
  return reap(pid, std::chrono::seconds(5)) && sent == png->size();
}

}  // namespace qv
