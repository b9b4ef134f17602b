#pragma once
// The application record. The active tab's state lives in the App itself (the document fields
// come from DocumentState, so document commands and undo work on it directly); the other tabs
// are parked as TabState records in `tabs`. Everything the interface shows is redrawn each
// frame from it, on the interface thread only.

#include <chrono>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_state.hpp"
#include "app/frame.hpp"
#include "app/page_renders.hpp"
#include "app/page_texture.hpp"
#include "app/pointer_interaction.hpp"
#include "app/search_hit.hpp"
#include "app/services.hpp"
#include "app/settings.hpp"
#include "app/tab_state.hpp"
#include "app/text_worker.hpp"
#include "app/thumbnails.hpp"
#include "app/tools.hpp"
#include "pdf/document_state.hpp"
#include "pdf/element.hpp"
#include "pdf/geometry.hpp"
#include "pdf/page_text.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using SharedPageChars = std::shared_ptr<const std::vector<PageChar>>;
using SharedTextLines = std::shared_ptr<const std::vector<TextLine>>;

// What decides the width of the toolbar's left-hand part: the tool options, the organiser's
// tools, whether there are tools at all, and the language of the labels.
struct ToolbarContent {
  ToolOptions options = ToolOptions::None;
  bool organiser_open = false;
  bool document_open = false;
  Lang language = Lang::De;
  bool operator==(const ToolbarContent&) const = default;
};

class App : public DocumentState {
 public:
  // A fresh record: no document, one empty tab slot, the given settings. `arial_loaded`,
  // `is_default_app` and `logo` are filled in by whoever builds the App for the window.
  App(AppServices services, Settings settings);
  ~App() override;

  // The per-frame update: runs everything that happened since the last frame, draws through
  // `drawer` and handles the shortcuts.
  void update(FrameInput& input, ShellPort& shell);

  // Stores the settings under "settings"; the shell flushes the store afterwards.
  void save(SettingsStore& store) const;
  // How often the shell calls save.
  static constexpr std::chrono::seconds SAVE_INTERVAL{30};

  // Empties the page textures, the text caches, the page and text selections and the search
  // results (not the textures of image marks).
  void clear_document_caches() override;
  // The open dialog for one PDF to insert at `at`.
  void choose_insert_file(std::uint64_t at) override;

  AppServices services;
  std::unique_ptr<FrameDrawer> drawer;  // draws nothing until the interface installs its own

  // ---- Active document, parked on a tab switch (besides the DocumentState fields) ----
  std::uint64_t tab_id = 0;     // the active tab's TabState::id
  bool organiser_open = false;  // the page organiser replaces the page view
  Point scroll;                 // scroll offset of the page view, logical pixels
  float zoom = 1.0f;            // always within MIN_ZOOM..MAX_ZOOM
  bool fit_width = true;        // the zoom follows the view's width

  // ---- Active document, never parked ----
  bool focus_editor = false;  // the text-box editor takes the keyboard focus next frame
  PointerInteraction pointer = pointer::Idle{};
  ContextTarget context_target;
  std::optional<std::vector<std::uint64_t>> dragged_pages;  // a page drag in progress
  std::optional<Point> scroll_request;  // applied by the page view at its next drawing
  bool refit_pending = false;           // recompute the fit-to-width zoom at the next drawing
  // The offset the last refit asked for, before the view rounded it down to a whole pixel: the
  // next refit goes on from it while the view has not moved, so a window being resized step by
  // step does not creep upwards.
  std::optional<float> refit_offset;
  std::string page_field = "1";         // the toolbar's page-number field
  Clock::time_point zoom_changed_at;    // when the zoom last changed
  Rect view_rect = Rect::empty();       // the page view on screen, written each frame

  // ---- Caches of the active document ----
  std::map<std::uint64_t, PageTexture> page_textures;
  std::vector<PageUpload> page_uploads;  // renders going into textures, oldest first
  std::map<std::uint64_t, std::uint32_t> failed_page_renders;  // page -> pixel width it failed at
  std::map<std::uint64_t, TextureId> thumb_textures;  // "thumb{}"
  std::map<std::uint64_t, TextureId> grid_textures;   // "grid{}"
  ThumbnailFailures thumbnail_failures;                // pages whose thumbnail did not render
  std::map<std::uint64_t, SharedPageChars> page_char_cache;
  std::map<std::uint64_t, SharedTextLines> text_object_cache;
  std::map<std::uint64_t, TextureId> image_textures;  // picture id -> "img{}"; kept for good
  // Renders the pages and thumbnails away from the frame; made on first use for the document's
  // bytes, dropped (and its renders cancelled) with the other caches.
  std::unique_ptr<PageRenders> page_renders;
  SharedBytes page_renders_bytes;
  // The sealed copy of the active document's bytes that all its helpers map (one copy between
  // them), and the bytes it was made of.
  SharedDocumentFile helper_document;
  SharedBytes helper_document_bytes;
  // The renders this frame asks for: the page view's wanted pages, the thumbnails drawn, the
  // pages ahead of the reader; handed on in that order at the end of the frame.
  std::vector<RenderWish> view_wishes, thumb_wishes, ahead_wishes;
  // Reads page text for the pointer, the painted hits and the search off the interface thread;
  // made on first use for the document's bytes, dropped with the other caches.
  std::unique_ptr<TextWorker> text_worker;

  // ---- Tabs ----
  std::vector<TabSlot> tabs = std::vector<TabSlot>(1);  // never empty; the active slot is empty
  std::uint64_t active_tab = 0;
  std::vector<Rect> tab_rects;  // the tabs on screen in the last frame
  std::uint64_t last_tab_id = 0;  // the last TabState::id handed out

  // ---- Search ----
  bool search_open = false;
  bool focus_search = false;
  std::string search_query;
  std::string searched_query;
  std::vector<SearchHit> search_hits;
  std::uint64_t current_hit = 0;
  // The search still reading pages on the text worker; its hits so far are in search_hits.
  struct RunningSearch {
    std::uint64_t start_page = 0;    // the current page when it started
    std::uint64_t needle_length = 0;
    std::uint64_t pages_read = 0;
    bool current_found = false;  // current_hit is the search's own (or the user stepped)
  };
  std::optional<RunningSearch> running_search;

  // ---- Tools and settings ----
  Tool tool = Tool::Select;
  Settings settings;
  bool settings_dirty = false;  // store the settings at once in this frame

  // ---- Messages, dialogs and jobs (status and error come from DocumentState) ----
  std::optional<PendingPassword> password_prompt;
  // Files that asked for a password while another one's prompt was shown, in order; the next
  // one is shown once the prompt closes.
  std::deque<PendingPassword> waiting_password_prompts;
  std::optional<PasswordForm> password_form;
  std::optional<ExportOptions> export_options;
  std::optional<MergeList> merge_list;
  bool about_open = false;
  std::optional<Element> element_clipboard;
  std::optional<BackgroundJob> job;
  std::uint64_t running_conversions = 0;  // conversions and pictures being read for marks

  // ---- Window and interface ----
  std::string window_title;      // the title last sent to the window
  // The time this frame's update spent rendering pages and thumbnails into textures; the
  // window's frame timings (for the measurements) count it apart from the frame's own work.
  std::chrono::steady_clock::duration rendering_time{};
  bool close_confirmed = false;  // the save questions at closing are done
  bool closing = false;          // the save questions at closing are under way
  // The tabs answered No in the close under way: their changes go when the window closes, and
  // they stay modified (and are asked about again) when the close is cancelled.
  std::set<std::uint64_t> discarded_at_close;
  std::uint64_t shown_tab = 0;   // the active tab when the panels were last drawn
  float text_scale = 0;          // measured in the first frame
  bool arial_loaded = false;
  bool is_default_app = false;
  std::optional<TextureId> logo;
  std::optional<TextureId> cover_icon;  // the Cover tool's painted icon, made on first use
  float toolbar_full_width = 0;
  float toolbar_reduced_width = 0;
  // What the toolbar showed when those widths were taken, and the widths taken for what it
  // showed before: content shown again starts from its own widths, new content measures afresh.
  std::optional<ToolbarContent> toolbar_measured_for;
  std::vector<std::pair<ToolbarContent, std::pair<float, float>>> toolbar_widths_seen;
};

inline constexpr float MIN_ZOOM = 0.1f;
inline constexpr float MAX_ZOOM = 6.0f;

// Adds the time from its making to its end to the App's rendering_time.
class RenderTimer {
 public:
  explicit RenderTimer(App& app) : app_(app), start_(std::chrono::steady_clock::now()) {}
  ~RenderTimer() { app_.rendering_time += std::chrono::steady_clock::now() - start_; }
  RenderTimer(const RenderTimer&) = delete;
  RenderTimer& operator=(const RenderTimer&) = delete;

 private:
  App& app_;
  std::chrono::steady_clock::time_point start_;
};

// A modal dialog other than the about box is open; shortcuts do not run then.
bool dialog_open(const App& app);
// Any modal dialog is open, the about box included: the organiser's keys do not act then.
bool any_dialog_open(const App& app);

// The document view is shown: a document is open and the organiser is not.
bool in_document_view(const App& app);

// The number of pages of the active document; 0 without one.
std::uint64_t page_count(const App& app);

// The mark of the active tab with this id; none when there is none.
Element* find_element(App& app, std::uint64_t id);
const Element* find_element(const App& app, std::uint64_t id);

// The page's characters and editable lines, read on first use and kept until the caches are
// cleared, for the PAGE_TEXT_CACHE_PAGES pages nearest the current one; an empty list without
// a document or for a page beyond the last. Where the text worker reads pages in a helper
// process, what it has not read within PAGE_TEXT_WAIT reads as an empty list (not kept): the
// page's content is never parsed in this process then.
inline constexpr std::size_t PAGE_TEXT_CACHE_PAGES = 64;
inline constexpr std::chrono::milliseconds PAGE_TEXT_WAIT{250};
SharedPageChars page_chars(App& app, std::uint64_t page);
SharedTextLines page_text_objects(App& app, std::uint64_t page);
// The same without waiting, for what is drawn or looked up every frame (the pointer's shape,
// the painted hits and lines): the cached list, else none while the text worker reads it (the
// update then takes it into the cache and draws again).
SharedPageChars ready_page_chars(App& app, std::uint64_t page);
SharedTextLines ready_text_lines(App& app, std::uint64_t page);

// The text worker of the active document, made for its bytes when needed; none without an
// open document with bytes to open again.
TextWorker* text_worker(App& app);
// Hands the renders this frame asked for to the document's renderer (made for its bytes when
// needed: in a helper process when the job services name one, else in this process) and takes
// what it finished into the page and thumbnail textures; asks for another frame while the
// renderer has to be looked at again.
void run_page_renders(App& app, ShellPort& shell);

// Takes what the text worker read into the caches and the running search; asks for another
// frame while it still works.
void poll_text_worker(App& app, ShellPort& shell);

}  // namespace qv
