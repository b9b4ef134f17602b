#include "platform/window/window_shell.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/app_construction.hpp"
#include "app/ui/logo_image.hpp"
#include "export/image_encode.hpp"
#include "pdf/image_decode.hpp"
#include "pdf/pdfium.hpp"
#include "platform/clipboard_image.hpp"
#include "platform/file_io.hpp"
#include "platform/settings_store.hpp"
#include "platform/single_instance.hpp"
#include "platform/window/builtin_dialog_host.hpp"
#include "platform/window/clipboard_image_put.hpp"
#include "platform/window/frame_log.hpp"
#include "platform/window/frame_pacing.hpp"
#include "platform/window/gl_textures.hpp"
#include "platform/window/glfw_input.hpp"
#include "platform/window/modal_loop.hpp"
#include "platform/window/pointer_cursors.hpp"
#include "platform/window/stop_signals.hpp"
#include "platform/window/system_jobs.hpp"

// GLFW's X11 window handle, for placing the desktop's dialogs over the window.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int WINDOW_WIDTH = 1320, WINDOW_HEIGHT = 880;
constexpr int MIN_WIDTH = 640, MIN_HEIGHT = 420;
constexpr int SETTLE_FRAMES = 3;            // frames drawn after each event, for the GUI to settle
constexpr auto CURSOR_BLINK = 500ms;         // while a text field is active

// Set by workers (through the message queue) when they want a frame.
std::atomic<bool> WAKE_REQUESTED{false};

void wake_interface() {
  WAKE_REQUESTED.store(true, std::memory_order_release);
  glfwPostEmptyEvent();
}

// What the window's callbacks collect between frames.
struct WindowEvents {
  bool activity = false;
  bool picture_lost = true;  // the window's picture is not on screen (not drawn yet, exposed, resized)
  bool close_requested = false;
  std::vector<std::string> dropped;
  std::vector<KeyEvent> keys;
  std::vector<ClipboardEvent::Kind> clipboard;  // Copy, Cut, or PasteText for "paste, content to be read"
  std::vector<int> pressed;                      // GLFW key codes pressed since the last frame
  std::vector<int> held_for_frame;               // released before the frame saw them down
  int normal_x = 0, normal_y = 0, normal_width = 0, normal_height = 0;  // while not maximized
};

WindowEvents& events_of(GLFWwindow* window) { return *static_cast<WindowEvents*>(glfwGetWindowUserPointer(window)); }

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    WindowEvents& events = events_of(w);
    events.activity = true;
    if (action == GLFW_RELEASE) return;
    if (action == GLFW_PRESS) events.pressed.push_back(key);
    KeyEvent event{key_from_glfw(key), layout_character(key, scancode), modifiers_from_glfw(mods), false};
    if (event.key == Key::Unknown && event.character == 0) return;
    events.keys.push_back(event);
    if (!event.mods.ctrl) return;
    const char32_t c = event.character ? event.character : key_character(event.key);
    if (c == U'c') events.clipboard.push_back(ClipboardEvent::Copy);
    if (c == U'x') events.clipboard.push_back(ClipboardEvent::Cut);
    if (c == U'v') events.clipboard.push_back(ClipboardEvent::PasteText);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { events_of(w).activity = true; });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { events_of(w).activity = true; });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { events_of(w).activity = true; });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { events_of(w).activity = true; });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { events_of(w).activity = true; });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { events_of(w).activity = true; });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) {
    events_of(w).activity = true;
    events_of(w).picture_lost = true;
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
    events_of(w).activity = true;
    events_of(w).picture_lost = true;
  });
  // The normal geometry, which a maximized window comes back to.
  glfwSetWindowPosCallback(window, [](GLFWwindow* w, int x, int y) {
    if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) return;
    events_of(w).normal_x = x;
    events_of(w).normal_y = y;
  });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    if (glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) return;
    events_of(w).normal_width = width;
    events_of(w).normal_height = height;
  });
  glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
    WindowEvents& events = events_of(w);
    events.activity = true;
    for (int i = 0; i < count; ++i) events.dropped.emplace_back(paths[i] ? paths[i] : "");
  });
  // The App decides whether a close goes ahead; the window stays open until the frame says so.
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    WindowEvents& events = events_of(w);
    events.close_requested = true;
    events.activity = true;
  });
}

// The window's geometry and the GUI's own memory (widget and window states) are kept in the
// store between runs, each as one text.
constexpr std::string_view GEOMETRY_KEY = "window";
constexpr std::string_view GUI_MEMORY_KEY = "gui";

// "x y width height maximized"
void restore_geometry(GLFWwindow* window, const SettingsStore& store) {
  const std::optional<std::string> text = store.text(GEOMETRY_KEY);
  int x = 0, y = 0, width = 0, height = 0, maximized = 0;
  if (!text || std::sscanf(text->c_str(), "%d %d %d %d %d", &x, &y, &width, &height, &maximized) != 5) return;
  if (width < MIN_WIDTH || height < MIN_HEIGHT || width > 16384 || height > 16384) return;
  glfwSetWindowSize(window, width, height);
  glfwSetWindowPos(window, x, y);
  if (maximized) glfwMaximizeWindow(window);
}

void keep_geometry(GLFWwindow* window, const WindowEvents& events, SettingsStore& store) {
  const bool maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
  int x = events.normal_x, y = events.normal_y, width = events.normal_width, height = events.normal_height;
  if (!maximized || width <= 0 || height <= 0) {
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
  }
  store.set_text(GEOMETRY_KEY, std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                                   std::to_string(height) + " " + (maximized ? "1" : "0"));
}

void set_window_icon(GLFWwindow* window) {
  std::expected<RgbaImage, std::string> logo = decode_image(logo_png());
  if (!logo) return;
  GLFWimage icon{static_cast<int>(logo->width), static_cast<int>(logo->height), logo->pixels.data()};
  glfwSetWindowIcon(window, 1, &icon);
}

class GlfwShell final : public ShellPort {
 public:
  GlfwShell(GLFWwindow* window, SettingsStore& store) : window_(window), store_(store) {}

  void set_title(const std::string& title) override { glfwSetWindowTitle(window_, title.c_str()); }
  void focus_window() override {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
  }
  void repaint_after(std::chrono::milliseconds delay) override {
    const Clock::time_point at = Clock::now() + delay;
    if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
  }
  void frame_superseded() override {
    superseded_ = true;
    repaint_after(0ms);
  }
  void cancel_close() override { close_cancelled_ = true; }
  void close_window() override { close_pending_ = true; }
  void put_clipboard_text(const std::string& text) override { glfwSetClipboardString(window_, text.c_str()); }
  void put_clipboard_image(const RgbaImage& image) override { qv::put_clipboard_image(image); }
  void release_widget_focus() override {
    ImGui::ClearActiveID();
    ImGui::SetWindowFocus(nullptr);
  }
  void set_pointer_shape(PointerShape shape) override { pointer_shape_ = shape; }
  std::optional<std::string> read_clipboard_text() override {
    const char* text = glfwGetClipboardString(window_);
    if (!text) return std::nullopt;
    return std::string(text);
  }
  std::optional<ClipboardImage> read_clipboard_image() override { return clipboard_image(); }
  SettingsStore* store() override { return &store_; }

  // The earliest asked-for repaint, taken when it is due.
  bool take_due_repaint(Clock::time_point now) {
    if (!repaint_at_ || now < *repaint_at_) return false;
    repaint_at_.reset();
    return true;
  }
  std::optional<Clock::time_point> repaint_at() const { return repaint_at_; }
  bool take_superseded() { return std::exchange(superseded_, false); }
  bool take_close_cancelled() { return std::exchange(close_cancelled_, false); }
  bool take_close_pending() { return std::exchange(close_pending_, false); }
  std::optional<PointerShape> take_pointer_shape() { return std::exchange(pointer_shape_, std::nullopt); }

 private:
  GLFWwindow* window_;
  SettingsStore& store_;
  std::optional<Clock::time_point> repaint_at_;
  bool superseded_ = false;
  bool close_cancelled_ = false;
  bool close_pending_ = false;
  std::optional<PointerShape> pointer_shape_;
};

// The frame's input from what the callbacks collected; Ctrl+V reads the clipboard now.
FrameInput take_frame_input(GLFWwindow* window, WindowEvents& events) {
  const ImGuiIO& io = ImGui::GetIO();
  FrameInput input;
  input.close_requested = std::exchange(events.close_requested, false);
  input.dropped_paths = std::exchange(events.dropped, {});
  input.keys = std::exchange(events.keys, {});
  for (ClipboardEvent::Kind kind : std::exchange(events.clipboard, {})) {
    if (kind != ClipboardEvent::PasteText) {
      input.clipboard.push_back({kind, {}, {}});
      continue;
    }
    if (const char* text = glfwGetClipboardString(window); text && *text) {
      input.clipboard.push_back({ClipboardEvent::PasteText, text, {}});
    } else if (!io.WantTextInput) {
      // Reading an image runs xclip; a text field being typed into has no use for one.
      if (std::optional<ClipboardImage> image = clipboard_image())
        input.clipboard.push_back({ClipboardEvent::PasteImage, {}, std::move(*image)});
    }
  }
  if (ImGui::IsMousePosValid()) input.pointer = Point{io.MousePos.x, io.MousePos.y};
  input.widget_has_focus = io.WantTextInput;
  input.content_width = io.DisplaySize.x;
  input.content_height = io.DisplaySize.y;
  return input;
}

// Test switch: QUILLVANE_SCREENSHOT=<file.png> writes what frame QUILLVANE_SCREENSHOT_FRAMES
// (30 when not set) shows, and frames are drawn continuously until then.
struct ScreenshotRequest {
  std::string path;
  long frame = 30;
};

std::optional<ScreenshotRequest> screenshot_request() {
  const char* path = std::getenv("QUILLVANE_SCREENSHOT");
  if (!path || !*path) return std::nullopt;
  ScreenshotRequest request{path};
  if (const char* frames = std::getenv("QUILLVANE_SCREENSHOT_FRAMES"); frames && *frames)
    request.frame = std::max(1L, std::strtol(frames, nullptr, 10));
  return request;
}

void write_screenshot(GLFWwindow* window, const std::string& path) {
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  if (width <= 0 || height <= 0) return;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  image.pixels.resize(rows.size());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)  // OpenGL's rows run bottom to top
    std::copy_n(rows.data() + static_cast<std::size_t>(height - 1 - y) * stride, stride, image.pixels.data() + y * stride);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  if (std::expected<Bytes, std::string> png = encode_png(image)) (void)write_file_atomic(path, *png);
}

// Everything that lives while the window is open, made once the OpenGL context exists and
// released before it goes, in reverse order.
struct WindowSession {
  GLFWwindow* window;
  InstanceServer* listener;  // may be null
  SettingsStore store{SettingsStore::default_file()};
  GlTextureService textures;
  SteadyClock clock;
  FontconfigFontSource fonts;
  ModalLoop modal;
  BuiltinPrintDialog print_dialog{modal};
  SystemJobServices jobs{print_dialog};
  std::unique_ptr<FileDialogs> dialogs;
  std::unique_ptr<AppInterface> interface;
  GlfwShell shell{window, store};
  PointerCursors cursors{window};

  WindowSession(GLFWwindow* w, InstanceServer* l, ImGuiContext* context, std::future<UiFonts>& prepared_fonts)
      : window(w), listener(l), modal(w, context) {
    if (std::optional<std::string> memory = store.text(GUI_MEMORY_KEY))
      ImGui::LoadIniSettingsFromMemory(memory->data(), memory->size());
    restore_geometry(window, store);
    glfwShowWindow(window);
    dialogs = make_system_dialogs(ParentWindow{glfwGetX11Window(w)}, std::make_unique<BuiltinFileDialogs>(modal));
    AppConstruction construction{textures, *dialogs, clock, jobs, fonts, &store, wake_interface};
    construction.prepared_fonts = [&] { return prepared_fonts.get(); };
    interface = std::make_unique<AppInterface>(construction);
  }
};

// The GUI reads keys as held or not when a frame starts, so a key pressed and released between
// two frames (a quick tap, or xdotool) would go unseen: such a key is shown held for one frame
// and let go in the next.
void keep_quick_taps(GLFWwindow* window, WindowEvents& events) {
  ImGuiIO& io = ImGui::GetIO();
  constexpr int KEY_COUNT = static_cast<int>(IM_ARRAYSIZE(io.KeysDown));
  for (int key : std::exchange(events.held_for_frame, {}))
    if (glfwGetKey(window, key) != GLFW_PRESS) io.KeysDown[key] = false;
  for (int key : std::exchange(events.pressed, {})) {
    if (key < 0 || key >= KEY_COUNT || io.KeysDown[key]) continue;
    io.KeysDown[key] = true;
    events.held_for_frame.push_back(key);
  }
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

// A window the GUI sizes itself is hidden in its first frame and shown in the next, so a
// dialog opened in the last frame after an event needs one more frame to appear.
bool windows_appearing() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* window : g.Windows)
    if (window->Active && (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0)) return true;
  return false;
}

// A close request stops the hand-offs of later starts before the App sees it, so none can go
// to a window that is going; they open their own windows meanwhile. Files handed over just
// before would open in this window as it closes, unseen: the window stays open for them
// instead (the close request is dropped) and listens again. Once the App has asked its save
// questions the close goes ahead; nothing was handed over since they began.
void stop_hand_offs_for_close(WindowSession& session, FrameInput& input) {
  if (!input.close_requested || !session.listener) return;
  session.listener->stop();
  if (!files_waiting() || session.interface->app().close_confirmed) return;
  input.close_requested = false;
  session.listener->resume();
}

// The frame's drawing with the GL driver into the back buffer.
void draw_gl(const ImDrawData& draw_data) {
  // The backend read the framebuffer's size for this frame already.
  const ImGuiIO& io = ImGui::GetIO();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(io.DisplaySize.x * io.DisplayFramebufferScale.x)),
             static_cast<GLsizei>(std::lround(io.DisplaySize.y * io.DisplayFramebufferScale.y)));
  glClearColor(0xED / 255.0f, 0xEE / 255.0f, 0xF2 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&draw_data));
}

// Runs one frame: the App's update and the GUI's layout, then the drawing unless the pacing
// leaves the frame undrawn (`must_draw` overrides it). Whether it was drawn, to be shown.
bool run_frame(WindowSession& session, WindowEvents& events, FramePacing& pacing, bool must_draw,
               frame_log::FrameTimes& times) {
  keep_quick_taps(session.window, events);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  read_pointer_over(session.window);
  ImGui::NewFrame();
  FrameInput input = take_frame_input(session.window, events);
  stop_hand_offs_for_close(session, input);
  const bool timed = frame_log::enabled();
  const Clock::duration cpu_before = timed ? frame_log::thread_cpu_time() : Clock::duration{};
  const std::chrono::nanoseconds lock_wait_before = pdfium::lock_wait();
  times.update_begin = Clock::now();
  const unsigned long modal_runs = session.modal.runs();
  session.interface->app().update(input, session.shell);
  ImGui::Render();
  // A dialog of the program's own drew over the window meanwhile: what is on screen is its picture.
  if (session.modal.runs() != modal_runs) must_draw = true;
  times.layout_end = Clock::now();
  times.lock_wait = pdfium::lock_wait() - lock_wait_before;
  if (timed) times.update_cpu = frame_log::thread_cpu_time() - cpu_before;
  session.cursors.show(session.shell.take_pointer_shape(), ImGui::GetMouseCursor(), session.modal.runs());

  const ImDrawData& draw_data = *ImGui::GetDrawData();
  const GlTextureService& textures = session.textures;
  const bool drawn = pacing.draw(
      {session.shell.take_superseded(),
       frame_picture(draw_data, [&](std::uintptr_t texture) { return textures.content_version(static_cast<std::uint32_t>(texture)); }),
       std::exchange(events.picture_lost, false) || must_draw});
  if (drawn) draw_gl(draw_data);
  session.textures.end_frame();

  const bool close_cancelled = session.shell.take_close_cancelled();
  const bool close_pending = session.shell.take_close_pending();
  if (input.close_requested && !close_cancelled) glfwSetWindowShouldClose(session.window, GLFW_TRUE);
  if (close_pending) {
    // The App has dealt with every question and closes in a following frame.
    events.close_requested = true;
    events.activity = true;
  } else if (input.close_requested && close_cancelled && session.listener) {
    session.listener->resume();  // the App keeps the window open
  }
  return drawn;
}

void save_settings_now(WindowSession& session, const WindowEvents& events, bool closing) {
  session.interface->app().save(session.store);
  session.store.set_text(GUI_MEMORY_KEY, ImGui::SaveIniSettingsToMemory());
  if (closing) keep_geometry(session.window, events, session.store);
  (void)session.store.flush();  // a failed write stays pending for the next save
}

void run_loop(WindowSession& session, WindowEvents& events) {
  std::optional<ScreenshotRequest> screenshot = screenshot_request();
  long frame_number = 0;
  int frames_pending = SETTLE_FRAMES;
  FramePacing pacing;
  Clock::time_point next_save = Clock::now() + App::SAVE_INTERVAL;

  while (!glfwWindowShouldClose(session.window) && !stop_requested()) {
    if (frames_pending > 0 || screenshot) {
      glfwPollEvents();
    } else {
      Clock::time_point until = next_save;
      if (std::optional<Clock::time_point> repaint = session.shell.repaint_at()) until = std::min(until, *repaint);
      if (ImGui::GetIO().WantTextInput) until = std::min(until, Clock::now() + CURSOR_BLINK);
      if (std::optional<Clock::time_point> spare = session.textures.next_spare_expiry()) until = std::min(until, *spare);
      const double seconds = std::chrono::duration<double>(until - Clock::now()).count();
      glfwWaitEventsTimeout(std::max(seconds, 0.0));
    }
    const Clock::time_point now = Clock::now();
    session.textures.drop_old_spares(now);
    if (now >= next_save) {
      save_settings_now(session, events, false);
      next_save = now + App::SAVE_INTERVAL;
    }
    bool draw = frames_pending > 0 || screenshot.has_value();
    if (std::exchange(events.activity, false) || WAKE_REQUESTED.exchange(false, std::memory_order_acq_rel)) {
      frames_pending = SETTLE_FRAMES;
      draw = true;
    }
    if (session.shell.take_due_repaint(now) || ImGui::GetIO().WantTextInput) draw = true;
    if (!draw) continue;

    frame_log::FrameTimes times;
    times.begin = Clock::now();
    // While a screenshot is due every frame is drawn, as the count of frames it waits for means.
    times.drawn = run_frame(session, events, pacing, screenshot.has_value(), times);
    times.work_end = Clock::now();
    ++frame_number;
    if (screenshot && frame_number >= screenshot->frame) {
      write_screenshot(session.window, screenshot->path);
      screenshot.reset();
    }
    if (times.drawn) glfwSwapBuffers(session.window);
    if (frame_log::enabled()) {
      const App& app = session.interface->app();
      times.swapped = Clock::now();
      times.rendering = app.rendering_time;
      times.current_page = app.current_page;
      times.page_textures = app.page_textures.size();
      for (const auto& [page, texture] : app.page_textures)
        times.widest_page_texture = std::max(times.widest_page_texture, texture.pixel_width);
      times.search_hits = app.search_hits.size();
      times.searching = app.running_search.has_value();
      frame_log::frame(times);
    }
    if (frames_pending > 0) --frames_pending;
    if (windows_appearing()) frames_pending = std::max(frames_pending, 1);
  }
  save_settings_now(session, events, true);
}

}  // namespace

int run_window(InstanceServer* listener) {
  frame_log::mark("window");
  // The fonts of the first frames are found and baked while the window and its GL context are
  // made: no GUI context exists until they are done.
  std::future<UiFonts> prepared_fonts = std::async(std::launch::async, [] {
    return UiFonts::prepare(find_interface_fonts(FontconfigFontSource{}), first_frame_font_sizes());
  });
  glfwSetErrorCallback([](int, const char*) {});  // failures show in the results, nothing is printed
  if (!glfwInit()) return 1;

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "Quillvane");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "Quillvane");
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once its kept geometry is back
  GLFWwindow* window = glfwCreateWindow(WINDOW_WIDTH, WINDOW_HEIGHT, "Quillvane", nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  frame_log::mark("gl_context");
  glfwSetWindowSizeLimits(window, MIN_WIDTH, MIN_HEIGHT, GLFW_DONT_CARE, GLFW_DONT_CARE);
  set_window_icon(window);

  WindowEvents events;
  glfwSetWindowUserPointer(window, &events);
  install_callbacks(window);  // before the GUI's backend, which chains to them

  IMGUI_CHECKVERSION();
  prepared_fonts.wait();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  const bool started = ImGui_ImplGlfw_InitForOpenGL(window, true) && ImGui_ImplOpenGL3_Init("#version 130");
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the shell shows the cursors itself
  if (started) {
    auto session = std::make_unique<WindowSession>(window, listener, context, prepared_fonts);
    frame_log::mark("interface");
    // A stop signal ends the hand-offs at once, not only when the loop gets to it.
    const StopSignals stop_signals([listener] {
      if (listener) listener->shut_down();
      glfwPostEmptyEvent();
    });
    run_loop(*session, events);
    if (listener) listener->shut_down();
    set_ui_wake_function(nullptr);
    // The window goes before the jobs still running are stopped and waited for.
    glfwHideWindow(window);
    session.reset();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(context);
  glfwDestroyWindow(window);
  glfwTerminate();
  return started ? 0 : 1;
}

}  // namespace qv
