#pragma once
// What every child this program starts has in common: a process group of its own (so it can be
// ended with everything it starts), no blocked signal and every signal at its default. The
// caller adds the file actions and calls posix_spawn with both.

#include <spawn.h>

#include <vector>

#include "platform/file_descriptor.hpp"

namespace qv {

class ChildSpawn {
 public:
  ChildSpawn();
  ~ChildSpawn();
  ChildSpawn(const ChildSpawn&) = delete;
  ChildSpawn& operator=(const ChildSpawn&) = delete;

  // 0, or the errno value of the step that failed (then nothing else may be used).
  int error() const { return error_; }
  // `fd`, or, when it is one of 0 to 3, a copy above them that lives as long as this object:
  // the child's standard descriptors (and its 3) are made from the parent's in turn, and a
  // source with one of those numbers (which a program started with its standard descriptors
  // closed hands out) would be overwritten before it is copied. -1, with error() set, when no
  // copy can be made.
  int clear_of_standard(int fd);
  posix_spawn_file_actions_t* actions() { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  std::vector<FileDescriptor> copies_;
  bool have_actions_ = false;
  bool have_attributes_ = false;
  int error_ = 0;
};

}  // namespace qv
