/*
 * Builds the settings for posix_spawn. The constructor runs its steps until one fails and keeps
 * that errno value; the two flags record what was initialised, so the destructor destroys only
 * that.
 */
#include "platform/child_spawn.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <utility>

namespace qv {

ChildSpawn::ChildSpawn() {
  error_ = posix_spawn_file_actions_init(&actions_);
  have_actions_ = error_ == 0;
  if (!error_) error_ = posix_spawnattr_init(&attributes_);
  have_attributes_ = have_actions_ && error_ == 0;
  if (error_) return;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigfillset(&defaults);
  // SIGKILL and SIGSTOP cannot have their handling changed, so they stay out of the set to reset.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  error_ = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child the leader of a new group numbered by its own pid.
  if (!error_) error_ = posix_spawnattr_setpgroup(&attributes_, 0);
  if (!error_) error_ = posix_spawnattr_setsigmask(&attributes_, &none);
  if (!error_) error_ = posix_spawnattr_setsigdefault(&attributes_, &defaults);
}

int ChildSpawn::clear_of_standard(int fd) {
  if (fd > 3) return fd;
  // Close-on-exec keeps the copy itself from staying open in the started program.
  FileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
  if (!copy) {
    if (!error_) error_ = errno;
    return -1;
  }
  copies_.push_back(std::move(copy));
  return copies_.back().get();
}

ChildSpawn::~ChildSpawn() {
  if (have_attributes_) posix_spawnattr_destroy(&attributes_);
  if (have_actions_) posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace qv
