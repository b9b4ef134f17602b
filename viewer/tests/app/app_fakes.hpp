#pragma once
// Fakes of everything an App talks to, so tests run whole frames without a window.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/services.hpp"
#include "app/tabs.hpp"
#include "export/image_encode.hpp"
#include "export/image_jobs.hpp"
#include "pdf/document.hpp"
#include "platform/message_queue.hpp"

namespace qv::test {

class FakeTextures final : public TextureService {
 public:
  TextureId create(std::string_view name, const RgbaImage& image) override {
    names[next] = std::string(name);
    sizes[next] = {image.width, image.height};
    live.insert(next);
    return next++;
  }
  void update(TextureId, const RgbaImage&) override {}
  void free(TextureId texture) override {
    EXPECT_TRUE(live.erase(texture)) << "texture freed twice or never made: " << texture;
  }
  std::uint32_t max_side() const override { return side_limit; }
  void set_pixel_for_pixel(TextureId texture, bool exact) override { pixel_for_pixel[texture] = exact; }
  std::map<TextureId, std::string> names;
  std::map<TextureId, bool> pixel_for_pixel;  // as last told
  std::map<TextureId, std::pair<std::uint32_t, std::uint32_t>> sizes;  // width, height as created
  std::uint32_t side_limit = 0;
  std::set<TextureId> live;
  TextureId next = 1;
};

// Answers from scripted queues; an empty queue answers "cancelled".
class FakeDialogs final : public FileDialogs {
 public:
  DialogResult<std::vector<std::filesystem::path>> open_files(const OpenFilesRequest& request) override {
    open_requests.push_back(request);
    if (open_answers.empty()) return std::nullopt;
    auto answer = open_answers.front();
    open_answers.pop_front();
    return answer;
  }
  DialogResult<std::filesystem::path> save_file(const SaveFileRequest& request) override {
    save_requests.push_back(request);
    if (save_answers.empty()) return std::nullopt;
    auto answer = save_answers.front();
    save_answers.pop_front();
    return answer;
  }
  DialogResult<std::filesystem::path> choose_folder(const FolderRequest&) override { return std::nullopt; }
  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override {
    messages.push_back(request);
    if (on_message) on_message(request);
    if (answers.empty()) return MessageAnswer::Cancel;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<OpenFilesRequest> open_requests;
  std::deque<std::vector<std::filesystem::path>> open_answers;
  std::vector<SaveFileRequest> save_requests;
  std::deque<std::filesystem::path> save_answers;
  std::vector<MessageRequest> messages;
  std::deque<MessageAnswer> answers;
  std::function<void(const MessageRequest&)> on_message;  // called as each box opens
};

class FakeClock final : public Clock {
 public:
  time_point now() const override { return current; }
  time_point current = time_point{} + std::chrono::seconds(1000);
};

// Every character is half the size wide, a row 1.2 × size high.
class FakeLayouter final : public TextLayouter {
 public:
  SharedLaidOutText layout(TextFont font, std::string_view text, float size, Rgba color) const override {
    auto laid = std::make_shared<LaidOutText>();
    laid->font = font;
    laid->size = size;
    laid->color = color;
    LaidOutRow row;
    row.height = 1.2f * size;
    for (char c : text) {
      row.glyphs.push_back({static_cast<char32_t>(c), {row.width, size}});
      row.width += 0.5f * size * width_factor;
    }
    laid->rect = {{0, 0}, {row.width, row.height}};
    laid->rows.push_back(std::move(row));
    return laid;
  }
  float width_factor = 1.0f;
};

// Word conversions are only recorded. Image conversions and picture reads run at once on the
// calling thread (their messages are handled in the next frame), or on threads of their own
// with `image_threads` set.
class FakeJobs final : public JobServices {
 public:
  std::filesystem::path search_program() const override { return search_helper; }
  std::filesystem::path render_program() const override { return page_helper; }
  void spawn_conversion(std::string name, Bytes bytes) override { conversions.push_back({std::move(name), std::move(bytes)}); }
  void spawn_image_conversion(std::vector<ImageFile> images, std::string pdf_name) override {
    ++image_conversions;
    if (image_threads) spawn_image_conversion_job(workers, std::move(images), std::move(pdf_name));
    else convert_images_job(std::move(images), std::move(pdf_name));
  }
  void spawn_image_decode(std::vector<Bytes> pictures, ImageMarkPlace place) override {
    if (image_threads) spawn_image_decode_job(workers, std::move(pictures), place);
    else decode_images_job(std::move(pictures), place);
  }
  std::optional<PrintSelection> show_print_dialog(std::size_t page_count, std::size_t current_page) override {
    print_dialogs.push_back({page_count, current_page});
    if (!print_pages) return std::nullopt;
    return PrintSelection{*print_pages, nullptr};
  }
  BackgroundJob spawn_print(Bytes bytes, std::optional<std::string> password, PrintSelection selection,
                            std::string title) override {
    printed.push_back({std::move(bytes), std::move(password), selection.pages, std::move(title)});
    return BackgroundJob::start(JobKind::Print, selection.pages.size());
  }
  BackgroundJob spawn_export(ExportTarget, Bytes, std::optional<std::string>, std::vector<std::size_t> pages,
                             std::string, float, ExportFormat) override {
    return BackgroundJob::start(JobKind::Export, pages.size());
  }

  struct Conversion {
    std::string name;
    Bytes bytes;
  };
  struct Printed {
    Bytes bytes;
    std::optional<std::string> password;
    std::vector<std::size_t> pages;
    std::string title;
  };
  std::vector<Conversion> conversions;
  int image_conversions = 0;
  bool image_threads = false;
  std::filesystem::path search_helper;  // none: searches run on the worker thread
  std::filesystem::path page_helper;    // none: pages are rendered and read in this process
  WorkerThreads workers;
  std::vector<std::pair<std::size_t, std::size_t>> print_dialogs;
  std::optional<std::vector<std::size_t>> print_pages;  // none: the dialog is cancelled
  std::vector<Printed> printed;
};

class FakeShell final : public ShellPort {
 public:
  void set_title(const std::string& title) override { titles.push_back(title); }
  void focus_window() override { ++focus_requests; }
  void repaint_after(std::chrono::milliseconds delay) override { repaints.push_back(delay); }
  void frame_superseded() override { ++superseded_frames; }
  void cancel_close() override { ++cancelled_closes; }
  void close_window() override { ++closes; }
  void put_clipboard_text(const std::string& text) override { clipboard_text = text; }
  void put_clipboard_image(const RgbaImage& image) override { clipboard_image = image; }
  void release_widget_focus() override { ++focus_releases; }
  // The fake clipboard gives back what was put on it, or what a test puts there.
  std::optional<std::string> read_clipboard_text() override { return clipboard_text; }
  std::optional<ClipboardImage> read_clipboard_image() override { return clipboard_picture; }
  SettingsStore* store() override { return settings_store; }

  std::vector<std::string> titles;
  int focus_requests = 0;
  std::vector<std::chrono::milliseconds> repaints;
  int superseded_frames = 0;
  int cancelled_closes = 0;
  int closes = 0;
  std::optional<std::string> clipboard_text;
  std::optional<RgbaImage> clipboard_image;
  std::optional<ClipboardImage> clipboard_picture;  // what read_clipboard_image finds
  int focus_releases = 0;
  SettingsStore* settings_store = nullptr;
};

// A Document that needs no PDF engine: pages of the given sizes, bytes that only stand for
// the file.
inline Document fake_document(std::vector<std::pair<float, float>> sizes = {{595, 842}},
                              std::optional<std::string> name = "doc.pdf",
                              std::optional<std::filesystem::path> path = std::nullopt) {
  Document document;
  for (auto [w, h] : sizes) document.pages.push_back(PageInfo{w, h});
  document.name = std::move(name);
  document.path = std::move(path);
  document.bytes = share_bytes(Bytes{'%', 'P', 'D', 'F'});
  return document;
}

// An App over fakes, with no messages left over from another test.
struct AppHarness {
  AppHarness() : app(AppServices{textures, dialogs, clock, layouter, jobs}, Settings{}) { drain_ui_messages(); }

  void frame() {
    app.update(input, shell);
    input = FrameInput{};
  }

  FakeTextures textures;
  FakeDialogs dialogs;
  FakeClock clock;
  FakeLayouter layouter;
  FakeJobs jobs;
  FakeShell shell;
  App app;
  FrameInput input;
};

// Takes in what the App's text worker reads until its search is done and no page is still
// being read (as frames would), within a generous time limit.
inline void finish_text_work(App& app, ShellPort& shell) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    poll_text_worker(app, shell);
    const bool working = app.running_search || (app.text_worker && app.text_worker->pages_pending());
    if (!working || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(app.running_search) << "the search did not end in time";
}

inline KeyEvent key(Key k, bool ctrl = false, bool shift = false, bool alt = false) {
  return KeyEvent{k, key_character(k), Modifiers{ctrl, shift, alt}, false};
}
// The same press with the system key (Windows or Super) held as well.
inline KeyEvent with_super(KeyEvent event) {
  event.mods.super = true;
  return event;
}

// A PNG file of one grey colour.
inline Bytes png(std::uint32_t w, std::uint32_t h) {
  return *encode_png(RgbaImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 90)});
}

// The tab titles, in slot order.
inline std::vector<std::string> titles(const App& app) {
  std::vector<std::string> out;
  for (const TabTitle& t : tab_titles(app)) out.push_back(t.title);
  return out;
}

}  // namespace qv::test
