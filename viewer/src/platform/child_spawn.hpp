#pragma once
// What every child this program starts has in common: a process group of its own (so it can be
// ended with everything it starts), no blocked signal and every signal at its default. The
// caller adds the file actions and calls posix_spawn with both.

#include <spawn.h>

namespace qv {

class ChildSpawn {
 public:
  ChildSpawn();
  ~ChildSpawn();
  ChildSpawn(const ChildSpawn&) = delete;
  ChildSpawn& operator=(const ChildSpawn&) = delete;

  // 0, or the errno value of the step that failed (then nothing else may be used).
  int error() const { return error_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool have_actions_ = false;
  bool have_attributes_ = false;
  int error_ = 0;
};

}  // namespace qv
