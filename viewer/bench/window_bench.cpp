// The program itself in a real window: each measurement starts its own X server (Xvfb), runs
// the program with private settings, drives it with xdotool as a user would (the window
// focused, so the pointer counts) and takes its timings from inside the program, through the
// frame log that QV_FRAME_LOG asks it to write. Each figure is printed beside its anchor,
// measured in the same run.
//   qv_window_bench [start] [memory] [scroll] [search] [paging] [zoom]   (all when none is named)
//
//   start   start to first page drawn, 10 and 10,000 pages; anchor: a trivial GLFW window
//   memory  peak memory paging through the graphics PDF (PageDown × 200) with the pointer
//           resting on the page view; anchor: the idle window with the 10-page file
//   scroll  a frame's own work while wheel-scrolling the 1000-page file (rendering taken out)
//   search  the first search for a word in the 1000-page file: longest frame, first hit, whole
//           search; anchor: pdftotext on the same file
//   paging  PageDown x 40 through the graphics PDF and pgfmanual.pdf, each key once the window's
//           picture has settled for 300 ms, timed from the X server (qv_screen_settle); anchor:
//           Evince on the same file, its page as wide, in the same run
//   zoom    pgfmanual.pdf zoomed to about 400 % (four Ctrl+Plus) and paged on there: each step
//           until the picture settles, and the longest frame; then a search there from the first page

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "bench_documents.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string PROGRAM = QV_PROGRAM;
const std::string TRIVIAL_WINDOW = QV_TRIVIAL_WINDOW;
const std::string SCREEN_SETTLE = QV_SCREEN_SETTLE;
const fs::path PGFMANUAL = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";  // texlive-pictures-doc
const fs::path EVINCE = "/usr/bin/evince";
constexpr int RUNS = 7;  // interleaved runs of each start

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double ms(long long ns) { return static_cast<double>(ns) / 1e6; }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(i, values.size() - 1)];
}

// Starts a program (no shell) with extra environment entries; its standard output goes to
// `out` (or /dev/null), standard error to /dev/null. Throws when it cannot start.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}, int out = -1) {
  std::vector<std::string> env_text;
  std::set<std::string> replaced;
  for (const std::string& e : extra_env) replaced.insert(e.substr(0, e.find('=')));
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (!replaced.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end; its standard output.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = spawn(argv, extra_env, fds[1]);
  ::close(fds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  wait_exit(pid);
  return out;
}

// An X server of our own, on the first free display.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
  }
  ~XServer() {
    ::kill(pid_, SIGTERM);
    wait_exit(pid_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Frame {
  long long begin = 0, work_end = 0, swapped = 0, render = 0;
  std::uint64_t page = 0, textures = 0, hits = 0;
  bool searching = false;
  long long update_begin = 0, layout_end = 0, update_cpu = 0;
  std::uint32_t widest = 0;
  long long lock_wait = 0;  // the interface thread's wait for the PDFium lock
  bool drawn = true;        // drawn and swapped; a frame laid out only "swapped" when it ended
  // Everything before the swap but the page renders.
  double own_ms() const { return ms(work_end - begin - render); }
  // The program's update and layout alone, the page renders taken out: no input reading, no GL.
  double program_ms() const { return ms(layout_end - update_begin - render); }
  // The same on the processor: the time the interface thread waited for it (the software GL
  // driver's threads take it in turns with this one) not counted.
  double program_cpu_ms() const { return ms(std::max(update_cpu - render, 0LL)); }
};

// The frame put a page on screen.
bool shows_a_page(const Frame& f) { return f.textures > 0 && f.drawn; }

// What the program wrote to its frame log so far.
struct FrameLog {
  std::map<std::string, long long> marks;
  std::vector<Frame> frames;

  static FrameLog read(const fs::path& path) {
    FrameLog log;
    std::ifstream in(path);
    std::string kind;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      words >> kind;
      if (kind == "mark") {
        std::string name;
        long long at = 0;
        if (words >> name >> at) log.marks[name] = at;
      } else if (kind == "frame") {
        Frame f;
        int searching = 0;
        if (words >> f.begin >> f.work_end >> f.swapped >> f.render >> f.page >> f.textures >> f.hits >> searching) {
          f.searching = searching != 0;
          int drawn = 1;
          words >> f.update_begin >> f.layout_end >> f.update_cpu >> f.widest >> f.lock_wait >> drawn;
          f.drawn = drawn != 0;
          log.frames.push_back(f);
        }
      }
    }
    return log;
  }
};

// Private folders for one program start: settings (a fixed window size, English), the
// instance file, the frame log.
class Home {
 public:
  Home() {
    char pattern[] = "/tmp/qv-window-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    fs::create_directories(root_ / "config/Quillvane");
    fs::create_directories(root_ / "state");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    std::ofstream(root_ / "config/Quillvane/app.json")
        << R"json({"settings": "(recent:[],hide_sidebar:false,hl_color:0,ink_color:1,ink_width:2.0,text_color:0,)json"
        << R"json(text_size:14.0,text_bold:false,lang:Some(En))", "window": "0 0 1320 880 0"})json";
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  std::vector<std::string> env(const XServer& x) const {
    return {"DISPLAY=" + x.name(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(), "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            "LANGUAGE=en", "QV_FRAME_LOG=" + log().string()};
  }
  fs::path log() const { return root_ / "frames.log"; }

 private:
  fs::path root_;
};

// One run of the program on one file.
class Window {
 public:
  Window(const XServer& x, const fs::path& file) : x_(x) {
    started_ = now_ns();
    pid_ = spawn({PROGRAM, file.string()}, home_.env(x));
  }
  ~Window() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(50ms);
    }
    ::kill(pid_, SIGKILL);
    wait_exit(pid_);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  long long started() const { return started_; }
  FrameLog log() const { return FrameLog::read(home_.log()); }
  std::string id() { return window_id(); }

  // Waits until the log shows what `done` looks for; the log then.
  FrameLog wait_for(const std::function<bool(const FrameLog&)>& done, std::chrono::seconds limit = 60s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      FrameLog l = log();
      if (done(l)) return l;
      if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the window did not get there in time");
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) throw std::runtime_error("the program ended");
      std::this_thread::sleep_for(20ms);
    }
  }
  FrameLog wait_first_page() const {
    return wait_for([](const FrameLog& l) { return std::ranges::any_of(l.frames, shows_a_page); });
  }
  // Waits until no frame has been drawn for `calm`.
  FrameLog wait_calm(std::chrono::milliseconds calm = 300ms, std::chrono::seconds limit = 60s) const {
    std::size_t count = log().frames.size();
    auto last_change = std::chrono::steady_clock::now();
    const auto until = last_change + limit;
    for (;;) {
      std::this_thread::sleep_for(20ms);
      FrameLog l = log();
      const auto now = std::chrono::steady_clock::now();
      if (l.frames.size() != count) {
        count = l.frames.size();
        last_change = now;
      } else if (now - last_change >= calm || now > until) {
        return l;
      }
    }
  }

  // Focuses the window and rests the pointer at (x, y) of the window.
  void focus_and_point(int x, int y) {
    const std::string id = window_id();
    xdotool({"windowfocus", id});
    xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(300ms);
  }
  void xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    wait_exit(spawn(args, {"DISPLAY=" + x_.name()}));
  }

  // From /proc/PID/status, in KiB: "VmRSS" now, "VmHWM" the peak.
  long memory(const std::string& key) const {
    std::ifstream in(fmt::format("/proc/{}/status", pid_));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
    return 0;
  }

  // The memory of the program and its helpers together, in KiB: the sum of their proportional
  // set sizes (pages two of them map, such as the document's sealed copy, count half for each).
  long pss_with_helpers() const {
    long total = 0;
    std::vector<pid_t> pids{pid_};
    for (std::size_t i = 0; i < pids.size(); ++i) {
      std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pids[i]));
      for (std::string line; std::getline(rollup, line);)
        if (line.starts_with("Pss:")) total += std::stol(line.substr(4));
      std::error_code ended;
      for (const fs::directory_entry& task : fs::directory_iterator(fmt::format("/proc/{}/task", pids[i]), ended)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) pids.push_back(child);
      }
    }
    return total;
  }

 private:
  std::string window_id() {
    for (int i = 0; i < 200; ++i) {
      std::istringstream found(output_of({"xdotool", "search", "--pid", std::to_string(pid_)}, {"DISPLAY=" + x_.name()}));
      std::string id;
      if (found >> id) return id;
      std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("no window");
  }

  const XServer& x_;
  Home home_;
  pid_t pid_ = -1;
  long long started_ = 0;
};

// `count` presses of `keys` in window `id` on display `x`, each once the window's picture has
// settled for `settle`: the milliseconds from each press until it settled again.
std::vector<double> settle_times(const XServer& x, const std::string& id, const std::string& keys, int count,
                                 std::chrono::milliseconds settle = 300ms) {
  std::istringstream out(
      output_of({SCREEN_SETTLE, id, keys, std::to_string(count), std::to_string(settle.count())}, {"DISPLAY=" + x.name()}));
  std::vector<double> times;
  for (double t = 0; out >> t;) times.push_back(t);
  if (times.size() != static_cast<std::size_t>(count)) throw std::runtime_error("qv_screen_settle failed");
  return times;
}

double sum(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += v;
  return total;
}

// ---- start ----

struct StartTimes {
  double total = 0, libraries = 0, gl = 0;
  double own() const { return total - libraries - gl; }
};

StartTimes start_once(const XServer& x, const fs::path& file) {
  const Window w(x, file);
  const FrameLog l = w.wait_first_page();
  const auto first = std::ranges::find_if(l.frames, shows_a_page);
  const auto mark = [&](const char* name) { return l.marks.at(name); };
  StartTimes t;
  t.total = ms(first->swapped - w.started());
  t.libraries = ms(mark("main") - w.started()) + ms(mark("pdfium_end") - mark("pdfium_begin"));
  t.gl = ms(mark("gl_context") - mark("window"));
  return t;
}

double trivial_window_once(const XServer& x) {
  const long long started = now_ns();
  const std::string out = output_of({TRIVIAL_WINDOW}, {"DISPLAY=" + x.name()});
  return ms(std::stoll(out) - started);
}

void measure_start() {
  const fs::path small = qv::bench::libreoffice_text_pdf(10), large = qv::bench::libreoffice_text_pdf(10000);
  const XServer x;
  std::vector<double> trivial, total10, own10, libs10, gl10, total10k, own10k;
  for (int i = 0; i < RUNS; ++i) {
    trivial.push_back(trivial_window_once(x));
    const StartTimes a = start_once(x, small), b = start_once(x, large);
    total10.push_back(a.total);
    own10.push_back(a.own());
    libs10.push_back(a.libraries);
    gl10.push_back(a.gl);
    total10k.push_back(b.total);
    own10k.push_back(b.own());
  }
  fmt::print("start to first page drawn, median of {} interleaved runs\n", RUNS);
  fmt::print("  anchor: a trivial GLFW window (libraries, window, GL context, one swap)  {:7.1f} ms\n", median(trivial));
  fmt::print("  10 pages:      {:7.1f} ms; of it libraries {:.1f}, GL context {:.1f}; own work {:6.1f} ms (target <= 100)\n",
             median(total10), median(libs10), median(gl10), median(own10));
  fmt::print("  10,000 pages:  {:7.1f} ms; own work {:6.1f} ms; {:.3f}x the 10-page start (target <= 1.05), own work {:.2f}x\n",
             median(total10k), median(own10k), median(total10k) / median(total10), median(own10k) / median(own10));
}

// ---- memory ----

constexpr int PAGE_DOWNS = 200;

// The memory PDFium alone needs to render one page of `file` `width` pixels wide, in a
// process of its own: the peak resident size less the size before the page was loaded, in kB.
long raw_render_peak_kb(const fs::path& file, std::uint64_t page, std::uint32_t width) {
  std::istringstream out(output_of({QV_RAW_PAGE_PEAK, QV_PDFIUM_FOLDER, file.string(), std::to_string(page), std::to_string(width)}));
  long before = 0, peak = 0;
  if (!(out >> before >> peak)) return 0;
  return peak - before;
}

void measure_memory() {
  const fs::path small = qv::bench::libreoffice_text_pdf(10), graphics = qv::bench::graphics_pdf();
  const XServer x;
  long idle = 0;
  {
    Window w(x, small);
    w.wait_first_page();
    w.focus_and_point(660, 450);
    w.wait_calm(1000ms);
    idle = w.pss_with_helpers();
  }
  Window w(x, graphics);
  w.wait_first_page();
  w.focus_and_point(660, 450);  // over the page view
  w.wait_calm();
  // The resident size sampled every 10 ms, with the time it was taken.
  struct Sample {
    long long at;
    long rss;
  };
  std::vector<Sample> samples;
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      samples.push_back({now_ns(), w.pss_with_helpers()});
      std::this_thread::sleep_for(10ms);
    }
  });
  long at_20 = 0;
  for (int i = 1; i <= PAGE_DOWNS; ++i) {
    w.xdotool({"key", "Next"});
    w.wait_for([&](const FrameLog& l) { return !l.frames.empty() && l.frames.back().page >= static_cast<std::uint64_t>(std::min(i, 199)); });
    if (i == 20) at_20 = w.pss_with_helpers();
  }
  const FrameLog log = w.wait_calm();
  done = true;
  sampler.join();
  const long end = w.pss_with_helpers(), hwm = w.memory("VmHWM");

  // Each sample belongs to the frame it fell into: one that rendered pages, or any other time.
  std::vector<const Frame*> rendering;
  for (const Frame& f : log.frames)
    if (f.render > 0) rendering.push_back(&f);
  const auto rendering_at = [&](long long t) -> const Frame* {
    const auto after = std::ranges::upper_bound(rendering, t, {}, [](const Frame* f) { return f->begin; });
    if (after == rendering.begin()) return nullptr;
    const Frame* f = *std::prev(after);
    return t <= f->work_end ? f : nullptr;
  };
  long between = 0, peak = 0;
  const Frame* peak_frame = nullptr;
  for (const Sample& s : samples) {
    const Frame* f = rendering_at(s.at);
    if (!f) between = std::max(between, s.rss);
    if (s.rss > peak) {
      peak = s.rss;
      peak_frame = f;
    }
  }
  const double file_mb = static_cast<double>(fs::file_size(graphics)) / (1 << 20);
  fmt::print("memory paging through the graphics PDF (PageDown x {}), pointer resting on the page view; the program and\n"
             "  its helpers together (sum of proportional set sizes) unless named\n", PAGE_DOWNS);
  fmt::print("  anchor: idle window with the 10-page file  {:7.1f} MiB; target: peak - idle <= file {:.1f} + 80 = {:.1f} MiB\n",
             idle / 1024.0, file_mb, file_mb + 80);
  fmt::print("  the program's own peak (VmHWM) {:7.1f} MiB; highest sample {:.1f} MiB, - idle {:7.1f} MiB; after 20 pages"
             " {:.1f}, after {} {:.1f}\n",
             hwm / 1024.0, peak / 1024.0, (peak - idle) / 1024.0, at_20 / 1024.0, PAGE_DOWNS, end / 1024.0);
  fmt::print("  between page renders: peak {:7.1f} MiB, peak - idle {:7.1f} MiB\n", between / 1024.0, (between - idle) / 1024.0);
  if (peak_frame && peak_frame->widest > 0) {
    // The highest sample came while pages were rendered (the current page or the one after it,
    // which the view reads ahead): what PDFium alone needs for the heavier of the two.
    const std::uint64_t page = peak_frame->page;
    const long raw = std::max(raw_render_peak_kb(graphics, page, peak_frame->widest),
                              raw_render_peak_kb(graphics, page + 1, peak_frame->widest));
    fmt::print("  the highest sample ({:.1f} MiB, idle + {:.1f}) came while pages were rendered {} px wide at page {};\n",
               peak / 1024.0, (peak - idle) / 1024.0, peak_frame->widest, page + 1);
    fmt::print("    anchor: raw PDFium rendering page {} or {} alone at that width needs up to {:.1f} MiB above its resident size\n",
               page + 1, page + 2, raw / 1024.0);
  }
}

// ---- scroll ----

constexpr int WHEEL_STEPS = 600;

void report_frames(const std::vector<Frame>& frames, double limit_ms) {
  std::vector<double> own, program, cpu, render;
  int over = 0, program_over = 0, cpu_over = 0;
  for (const Frame& f : frames) {
    own.push_back(f.own_ms());
    program.push_back(f.program_ms());
    cpu.push_back(f.program_cpu_ms());
    if (f.render > 0) render.push_back(ms(f.render));
    if (f.own_ms() > limit_ms) ++over;
    if (f.program_ms() > limit_ms) ++program_over;
    if (f.program_cpu_ms() > limit_ms) ++cpu_over;
  }
  const auto max_of = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::ranges::max_element(v); };
  fmt::print("  {} frames: own work p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms; {} over {} ms\n", frames.size(),
             percentile(own, 0.5), percentile(own, 0.99), max_of(own), over, limit_ms);
  fmt::print("    of it the program's update and layout: p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms; {} over {} ms\n",
             percentile(program, 0.5), percentile(program, 0.99), max_of(program), program_over, limit_ms);
  fmt::print("    the same on the processor (waits for it not counted): p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms; {} over {} ms\n",
             percentile(cpu, 0.5), percentile(cpu, 0.99), max_of(cpu), cpu_over, limit_ms);
  fmt::print("    the rest is reading input from the X server and the GL driver drawing the frame\n");
  fmt::print("  anchor: the budgeted renders taken out, {} frames rendered, median {:.2f} ms a frame\n", render.size(), median(render));
}

void measure_scroll() {
  const fs::path file = qv::bench::libreoffice_text_pdf(1000);
  const XServer x;
  Window w(x, file);
  w.wait_first_page();
  w.focus_and_point(660, 450);
  const std::size_t before = w.wait_calm(500ms).frames.size();
  w.xdotool({"click", "--repeat", std::to_string(WHEEL_STEPS), "--delay", "15", "5"});
  const FrameLog l = w.wait_calm(500ms);
  const std::vector<Frame> frames(l.frames.begin() + static_cast<std::ptrdiff_t>(before), l.frames.end());
  fmt::print("wheel-scrolling the 1000-page file ({} wheel steps, pointer resting on the page view), to page {}\n",
             WHEEL_STEPS, frames.empty() ? 0 : frames.back().page + 1);
  report_frames(frames, 4.0);
}

// ---- search ----

constexpr const char* SEARCHED_WORD = "lantern";

double pdftotext_once(const fs::path& file) {
  const long long started = now_ns();
  if (wait_exit(spawn({"pdftotext", file.string(), "/dev/null"})) != 0) throw std::runtime_error("pdftotext failed");
  return ms(now_ns() - started);
}

struct SearchTimes {
  double longest = 0, first_hit = 0, whole = 0;
  std::uint64_t hits = 0;
};

// Searches the open window for `word` (Ctrl+F, the word, Enter) and times it until the hits
// stop growing and no search runs.
SearchTimes search_in(const Window& w, const char* word) {
  w.xdotool({"key", "ctrl+f"});
  w.wait_calm();
  w.xdotool({"type", word});
  const std::size_t before = w.wait_calm().frames.size();
  const long long pressed = now_ns();
  w.xdotool({"key", "Return"});
  const FrameLog l = w.wait_for([&](const FrameLog& log) {
    return log.frames.size() > before && log.frames.back().hits > 0 && !log.frames.back().searching &&
           now_ns() - log.frames.back().swapped > 300'000'000;
  });
  SearchTimes t;
  for (std::size_t i = before; i < l.frames.size(); ++i) {
    const Frame& f = l.frames[i];
    if (f.begin < pressed) continue;
    t.longest = std::max(t.longest, ms(f.work_end - f.begin));
    if (!f.drawn) continue;  // its picture never reached the screen
    if (f.hits > 0 && t.first_hit == 0) t.first_hit = ms(f.swapped - pressed);
    if (f.hits > 0 && !f.searching && t.whole == 0) t.whole = ms(f.swapped - pressed);
    t.hits = f.hits;
  }
  return t;
}

SearchTimes search_once(const XServer& x, const fs::path& file) {
  Window w(x, file);
  w.wait_first_page();
  w.focus_and_point(660, 450);
  w.wait_calm();
  return search_in(w, SEARCHED_WORD);
}

void measure_search() {
  const fs::path file = qv::bench::libreoffice_text_pdf(1000);
  const XServer x;
  std::vector<double> longest, first, whole, pdftotext;
  std::uint64_t hits = 0;
  constexpr int SEARCH_RUNS = 3;
  for (int i = 0; i < SEARCH_RUNS; ++i) {
    pdftotext.push_back(pdftotext_once(file));
    const SearchTimes t = search_once(x, file);
    longest.push_back(t.longest);
    first.push_back(t.first_hit);
    whole.push_back(t.whole);
    hits = t.hits;
  }
  fmt::print("first search for \"{}\" in the 1000-page file ({} hits), median of {} interleaved runs\n", SEARCHED_WORD, hits,
             SEARCH_RUNS);
  fmt::print("  longest frame {:.1f} ms (target <= 50); first hit shown after {:.1f} ms (target <= 200)\n", median(longest),
             median(first));
  fmt::print("  whole search {:.1f} ms; anchor: pdftotext on the same file {:.1f} ms ({:.2f}x, target <= 1)\n", median(whole),
             median(pdftotext), median(whole) / median(pdftotext));
}

// ---- paging ----

constexpr int PAGING_KEYS = 40;

// Evince on `file` in a private home, its window sized so that at its fit-width zoom the page
// is about as wide as the program's (1088 px in its 1320 × 880 window).
class Evince {
 public:
  Evince(const XServer& x, const fs::path& file) : x_(x) {
    char pattern[] = "/tmp/qv-evince-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    home_ = pattern;
    const std::string h = home_.string();
    pid_ = spawn({EVINCE.string(), file.string()},
                 {"DISPLAY=" + x.name(), "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
                  "XDG_CACHE_HOME=" + h + "/cache", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS="});
    for (int i = 0; i < 400 && id_.empty(); ++i) {
      std::this_thread::sleep_for(50ms);
      std::istringstream found(
          output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, {"DISPLAY=" + x.name()}));
      for (std::string id; found >> id;) id_ = id;
    }
    if (id_.empty()) throw std::runtime_error("no Evince window");
    xdotool({"windowsize", id_, "1124", "880"});
    xdotool({"windowmove", id_, "0", "0"});
    std::this_thread::sleep_for(500ms);
    xdotool({"windowfocus", id_});
    xdotool({"key", "w"});  // fit width
    xdotool({"mousemove", "--window", id_, "560", "450"});
    std::this_thread::sleep_for(1000ms);
  }
  ~Evince() {
    ::kill(pid_, SIGTERM);
    wait_exit(pid_);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  Evince(const Evince&) = delete;
  Evince& operator=(const Evince&) = delete;
  const std::string& id() const { return id_; }

 private:
  void xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    wait_exit(spawn(args, {"DISPLAY=" + x_.name()}));
  }
  const XServer& x_;
  fs::path home_;
  pid_t pid_ = -1;
  std::string id_;
};

void measure_paging() {
  const bool peer = fs::exists(EVINCE);
  for (const fs::path& file : {qv::bench::graphics_pdf(), PGFMANUAL}) {
    if (!fs::exists(file)) {
      fmt::print("paging {}: not installed\n", file.string());
      continue;
    }
    const XServer x;
    std::vector<double> ours, theirs;
    double longest = 0, longest_own = 0, longest_wait = 0;
    {
      Window w(x, file);
      w.wait_first_page();
      w.focus_and_point(660, 450);
      const std::size_t before = w.wait_calm().frames.size();
      ours = settle_times(x, w.id(), "Next", PAGING_KEYS);
      const FrameLog l = w.log();
      for (std::size_t i = before; i < l.frames.size(); ++i) {
        const Frame& f = l.frames[i];
        longest = std::max(longest, ms(f.work_end - f.begin));
        longest_own = std::max(longest_own, f.program_ms());
        longest_wait = std::max(longest_wait, ms(f.lock_wait));
      }
    }
    if (peer) {
      const Evince e(x, file);
      theirs = settle_times(x, e.id(), "Next", PAGING_KEYS);
    }
    fmt::print("PageDown x {} through {}, each key once the window settled for 300 ms\n", PAGING_KEYS, file.filename().string());
    fmt::print("  Quillvane: {:.2f} s in all, median {:.1f} ms a key, longest {:.1f} ms\n", sum(ours) / 1000, median(ours),
               *std::ranges::max_element(ours));
    fmt::print("    longest frame before the swap {:.1f} ms, of it the program's update and layout {:.1f} ms (target <= 16);"
               " longest wait for the PDFium lock {:.2f} ms (target <= 2)\n",
               longest, longest_own, longest_wait);
    if (peer)
      fmt::print("  anchor: Evince {:.2f} s in all, median {:.1f} ms a key; Quillvane {:.2f}x (target <= 1)\n",
                 sum(theirs) / 1000, median(theirs), sum(ours) / sum(theirs));
    else
      fmt::print("  anchor: Evince is not installed ({})\n", EVINCE.string());
    std::fflush(stdout);
  }
}

// ---- zoom ----

constexpr int ZOOM_STEPS = 4;
constexpr int ZOOM_SETTLE_MS = 180;  // the page view's ZOOM_SETTLE_TIME
constexpr int ZOOMED_PAGE_DOWNS = 10;
constexpr const char* ZOOMED_SEARCH_WORD = "graphics";

void measure_zoom() {
  if (!fs::exists(PGFMANUAL)) {
    fmt::print("zoom: {} is not installed\n", PGFMANUAL.string());
    return;
  }
  const XServer x;
  Window w(x, PGFMANUAL);
  w.wait_first_page();
  w.focus_and_point(660, 450);
  w.wait_calm();
  fmt::print("zooming pgfmanual.pdf in four Ctrl+Plus (each once the window settled for 600 ms: the sharp pages come after\n"
             "  the zoom has rested {} ms), then PageDown x {} there (each once it settled for 300 ms)\n",
             ZOOM_SETTLE_MS, ZOOMED_PAGE_DOWNS);
  const auto frames_since = [&](std::size_t before) {
    const FrameLog l = w.log();
    double longest = 0, own = 0, wait = 0;
    std::uint32_t widest = 0;
    for (std::size_t i = before; i < l.frames.size(); ++i) {
      const Frame& f = l.frames[i];
      longest = std::max(longest, ms(f.work_end - f.begin));
      own = std::max(own, f.program_ms());
      wait = std::max(wait, ms(f.lock_wait));
      widest = std::max(widest, f.widest);
    }
    return std::tuple{longest, own, wait, widest, l.frames.size()};
  };
  std::size_t before = w.log().frames.size();
  double longest_all = 0;
  for (int step = 1; step <= ZOOM_STEPS; ++step) {
    const double settled = settle_times(x, w.id(), "ctrl+equal", 1, 600ms)[0];
    const auto [longest, own, wait, widest, count] = frames_since(before);
    before = count;
    longest_all = std::max(longest_all, longest);
    fmt::print("  step {}: settled after {:.0f} ms; longest frame {:.1f} ms (program {:.1f}, PDFium lock wait {:.2f}); widest page"
               " texture {} px\n",
               step, settled, longest, own, wait, widest);
  }
  const std::vector<double> paging = settle_times(x, w.id(), "Next", ZOOMED_PAGE_DOWNS);
  const auto [longest, own, wait, widest, count] = frames_since(before);
  (void)count;
  longest_all = std::max(longest_all, longest);
  fmt::print("  paging there: median {:.0f} ms a key, longest {:.0f} ms; longest frame {:.1f} ms (program {:.1f}, PDFium lock"
             " wait {:.2f}); widest page texture {} px\n",
             median(paging), *std::ranges::max_element(paging), longest, own, wait, widest);
  fmt::print("  longest frame before the swap in all {:.1f} ms; anchor: a frame at 60 Hz, 16.7 ms (target: no frame's work"
             " over 16 ms)\n",
             longest_all);
  // Back at the first page, still zoomed in: a search whose first hits lie on the first pages.
  w.xdotool({"key", "Home"});
  w.wait_calm();
  const SearchTimes search = search_in(w, ZOOMED_SEARCH_WORD);
  fmt::print("  search there for \"{}\" ({} hits): longest frame {:.1f} ms (target <= 16); first hit shown after {:.1f} ms,"
             " all after {:.0f} ms\n",
             ZOOMED_SEARCH_WORD, search.hits, search.longest, search.first_hit, search.whole);
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, void (*)()> measurements{
      {"start", measure_start}, {"memory", measure_memory}, {"scroll", measure_scroll}, {"search", measure_search},
      {"paging", measure_paging}, {"zoom", measure_zoom}};
  std::vector<std::string> wanted(argv + 1, argv + argc);
  if (wanted.empty()) wanted = {"start", "memory", "scroll", "search", "paging", "zoom"};
  try {
    for (const std::string& name : wanted) {
      const auto found = measurements.find(name);
      if (found == measurements.end()) {
        fmt::print(stderr, "no such measurement: {}\n", name);
        return 2;
      }
      found->second();
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "{}\n", e.what());
    return 1;
  }
  return 0;
}
