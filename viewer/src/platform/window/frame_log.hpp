#pragma once
// Timings for the measurements under viewer/bench: when the environment variable QV_FRAME_LOG
// names a file at start-up, the program appends one line per start-up mark and per drawn frame
// to it; otherwise every call here returns at once and nothing is written. Times are
// nanoseconds of the monotonic clock, which every process on the machine shares, so the
// program that started this one can compare them with its own.
//   mark <name> <ns>
//   frame <begin ns> <work end ns> <swapped ns> <render ns> <current page> <page textures>
//         <search hits> <a search runs: 0 or 1> <update begin ns> <layout end ns> <update cpu ns>
//         <widest page texture, pixels> <pdfium lock wait ns> <drawn: 0 or 1>
// "work end" is before the buffers are swapped; a frame laid out but not drawn (see
// frame_pacing.hpp) is not swapped either, and its "swapped" is when it ended; "render ns" is the time the frame spent
// rendering pages and thumbnails. Between "update begin" and "layout end" the program updates
// its state and lays the frame out; before it the window reads its input, after it the GL
// driver draws the frame. "update cpu" is the processor time the interface thread spent in
// that span (time it waited for the processor, or for anything else, not counted); "pdfium lock
// wait" the time it waited in that span for another thread's PDFium call to end.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace qv::frame_log {

using Clock = std::chrono::steady_clock;

bool enabled();
// The processor time the calling thread has used so far.
Clock::duration thread_cpu_time();
void mark(std::string_view name);

struct FrameTimes {
  Clock::time_point begin, work_end, swapped;
  Clock::time_point update_begin, layout_end;
  Clock::duration update_cpu{};
  Clock::duration lock_wait{};
  Clock::duration rendering{};
  std::uint64_t current_page = 0;
  std::uint64_t page_textures = 0;
  std::uint32_t widest_page_texture = 0;
  std::uint64_t search_hits = 0;
  bool searching = false;
  bool drawn = true;
};
void frame(const FrameTimes& times);

}  // namespace qv::frame_log
