/*
 * Appends timing lines to a log whose path comes from the environment, looked up once at the first
 * call. Both writers fetch that one shared stream, return when it is null, and flush after each
 * line, so lines already written survive a crash.
 */
#include "platform/window/frame_log.hpp"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace qv::frame_log {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::FILE* log_file() {
  // A static initialiser runs once even when threads race here, so later changes to the variable
  // have no effect. The "e" closes the file in programs this one executes.
  static const std::unique_ptr<std::FILE, CloseFile> file = [] {
    const char* path = std::getenv("QV_FRAME_LOG");
    return std::unique_ptr<std::FILE, CloseFile>(path && *path ? std::fopen(path, "ae") : nullptr);
  }();
  return file.get();
}

long long ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

bool enabled() { return log_file() != nullptr; }

Clock::duration thread_cpu_time() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void mark(std::string_view name) {
  std::FILE* file = log_file();
  if (!file) return;
  fmt::print(file, "mark {} {}\n", name, ns(Clock::now()));
  std::fflush(file);
}

void frame(const FrameTimes& t) {
  std::FILE* file = log_file();
  if (!file) return;
  // These positions are the file format: the order follows the header's line layout, not the order
  // of the struct's fields.
  fmt::print(file, "frame {} {} {} {} {} {} {} {} {} {} {} {} {} {}\n", ns(t.begin), ns(t.work_end), ns(t.swapped),
             std::chrono::duration_cast<std::chrono::nanoseconds>(t.rendering).count(), t.current_page, t.page_textures,
             t.search_hits, t.searching ? 1 : 0, ns(t.update_begin), ns(t.layout_end),
             std::chrono::duration_cast<std::chrono::nanoseconds>(t.update_cpu).count(), t.widest_page_texture,
             std::chrono::duration_cast<std::chrono::nanoseconds>(t.lock_wait).count(), t.drawn ? 1 : 0);
  std::fflush(file);
}

}  // namespace qv::frame_log
