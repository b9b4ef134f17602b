#pragma once
// Timings for the measurements under viewer/bench: when the environment variable QV_FRAME_LOG
// names a file at start-up, the program appends one line per start-up mark and per drawn frame
// to it; otherwise every call here returns at once and nothing is written. Times are
// nanoseconds of the monotonic clock, which every process on the machine shares, so the
// program that started this one can compare them with its own.
//   mark <name> <ns>
//   frame <begin ns> <work end ns> <swapped ns> <render ns> <current page> <page textures>
//         <search hits> <a search runs: 0 or 1>
// "work end" is before the buffers are swapped; "render ns" is the time the frame spent
// rendering pages and thumbnails.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace qv::frame_log {

using Clock = std::chrono::steady_clock;

bool enabled();
void mark(std::string_view name);

struct FrameTimes {
  Clock::time_point begin, work_end, swapped;
  Clock::duration rendering{};
  std::uint64_t current_page = 0;
  std::uint64_t page_textures = 0;
  std::uint64_t search_hits = 0;
  bool searching = false;
};
void frame(const FrameTimes& times);

}  // namespace qv::frame_log
