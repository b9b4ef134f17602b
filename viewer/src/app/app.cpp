#include "app/app.hpp"

#include <algorithm>
#include <utility>

#include "app/page_cache.hpp"
#include "app/page_view.hpp"
#include "app/search.hpp"
#include "platform/settings_store.hpp"

namespace qv {

namespace {

// How often the update looks for the text worker's results while it reads pages that are to be
// drawn, and while it only searches (each frame takes time from the search).
constexpr std::chrono::milliseconds PAGE_TEXT_POLL{15};
constexpr std::chrono::milliseconds SEARCH_POLL{40};

}  // namespace

App::App(AppServices services_in, Settings settings_in)
    : services(services_in), drawer(std::make_unique<FrameDrawer>()), settings(std::move(settings_in)) {
  zoom_changed_at = services.clock.now();
}

namespace {

void free_textures(TextureService& textures, std::map<std::uint64_t, TextureId>& map) {
  for (const auto& [key, texture] : map) textures.free(texture);
  map.clear();
}

void free_page_textures(TextureService& textures, std::map<std::uint64_t, PageTexture>& map,
                        std::vector<PageUpload>& uploads) {
  for (const auto& [key, page] : map) free_page_texture(textures, page);
  map.clear();
  for (const PageUpload& upload : uploads)
    for (TextureId strip : upload.strips) textures.free(strip);
  uploads.clear();
}

}  // namespace

// Members are released in a fixed order, documents first and the tab list last; the base's
// fields would otherwise go after everything else.
App::~App() {
  page_renders.reset();
  text_worker.reset();
  helper_document.reset();
  running_search.reset();
  document.reset();
  elements.clear();
  undo.clear();
  redo.clear();
  settings = Settings{};
  page_field.clear();
  free_page_textures(services.textures, page_textures, page_uploads);
  free_textures(services.textures, thumb_textures);
  page_char_cache.clear();
  text_object_cache.clear();
  text_edit.reset();
  free_textures(services.textures, image_textures);
  pointer = pointer::Idle{};
  search_query.clear();
  searched_query.clear();
  search_hits.clear();
  job.reset();
  password_prompt.reset();
  password_form.reset();
  element_clipboard.reset();
  status.clear();
  error.reset();
  window_title.clear();
  if (logo) services.textures.free(*logo);
  logo.reset();
  selected_pages.clear();
  dragged_pages.reset();
  free_textures(services.textures, grid_textures);
  merge_list.reset();
  tabs.clear();
  tab_rects.clear();
}

void App::clear_document_caches() {
  page_renders.reset();  // renders of the old bytes end here
  page_renders_bytes.reset();
  helper_document.reset();
  helper_document_bytes.reset();
  view_wishes.clear();
  thumb_wishes.clear();
  ahead_wishes.clear();
  free_page_textures(services.textures, page_textures, page_uploads);
  failed_page_renders.clear();
  free_textures(services.textures, thumb_textures);
  free_textures(services.textures, grid_textures);
  DocumentState::clear_document_caches();  // page and text selections
  page_char_cache.clear();
  text_object_cache.clear();
  text_worker.reset();
  running_search.reset();
  searched_query.clear();
  search_hits.clear();
  // The pages may have changed width (a turn, an inserted page): in fit-to-width mode the
  // zoom is fitted to the widest page again when the view is drawn next.
  if (fit_width) refit_pending = true;
}

void App::choose_insert_file(std::uint64_t at) {
  open_files_dialog(services.dialogs, LoadPurpose::insert_pdf(at), false, std::nullopt);
}

void App::save(SettingsStore& store) const { save_settings(store, settings); }

bool dialog_open(const App& app) {
  return app.password_prompt || app.password_form || app.export_options || app.error || app.merge_list;
}

bool any_dialog_open(const App& app) { return dialog_open(app) || app.about_open; }

bool in_document_view(const App& app) { return app.document && !app.organiser_open; }

std::uint64_t page_count(const App& app) { return app.document ? app.document->pages.size() : 0; }

const Element* find_element(const App& app, std::uint64_t id) {
  const auto found = std::ranges::find(app.elements, id, &Element::id);
  return found == app.elements.end() ? nullptr : &*found;
}

Element* find_element(App& app, std::uint64_t id) { return const_cast<Element*>(find_element(std::as_const(app), id)); }

namespace {

// Stores a page's list; beyond PAGE_TEXT_CACHE_PAGES pages the one farthest from the current
// page goes (it is read again when asked for), so paging through a long document with the
// pointer over it keeps no more than that.
template <class List>
void remember(const App& app, std::map<std::uint64_t, std::shared_ptr<const List>>& cache, std::uint64_t page,
              std::shared_ptr<const List> list) {
  if (!cache.try_emplace(page, std::move(list)).second) return;
  if (cache.size() <= PAGE_TEXT_CACHE_PAGES) return;
  cache.erase(farthest_page(cache, app.current_page, page));
}

// The page's list from the cache; else from the text worker's page helper, waited for a
// moment (a page that hangs or stops the helper is not waited for longer, and reads as empty
// until its text comes); else read here, where no helper reads pages.
template <class List, class Read>
std::shared_ptr<const List> cached_page_list(App& app, std::map<std::uint64_t, std::shared_ptr<const List>>& cache,
                                             std::uint64_t page, bool lines, Read read) {
  if (auto found = cache.find(page); found != cache.end()) return found->second;
  TextWorker* worker = page < page_count(app) ? text_worker(app) : nullptr;
  if (worker && worker->reads_in_helper()) {
    std::optional<TextWorker::PageText> read_now = worker->read_now(page, lines, PAGE_TEXT_WAIT);
    if (!read_now) return std::make_shared<const List>();
    std::shared_ptr<const List> list;
    if constexpr (std::is_same_v<List, std::vector<TextLine>>) list = std::move(read_now->lines);
    else list = std::move(read_now->chars);
    remember(app, cache, page, list);
    return list;
  }
  auto list = std::make_shared<const List>(app.document ? read(*app.document, page) : List{});
  remember(app, cache, page, list);
  return list;
}

}  // namespace

SharedPageChars page_chars(App& app, std::uint64_t page) {
  return cached_page_list<std::vector<PageChar>>(app, app.page_char_cache, page, false,
                                                 [](const Document& d, std::uint64_t p) { return extract_page_text(d, p); });
}

SharedTextLines page_text_objects(App& app, std::uint64_t page) {
  return cached_page_list<std::vector<TextLine>>(app, app.text_object_cache, page, true,
                                                 [](const Document& d, std::uint64_t p) { return extract_text_lines(d, p); });
}

namespace {

// The sealed copy of the active document's bytes for its helpers, made once for those bytes;
// none when no helper runs or it cannot be made (each helper then makes its own).
SharedDocumentFile sealed_document_for_helpers(App& app) {
  const SharedBytes& bytes = app.document ? app.document->bytes : nullptr;
  if (!bytes || bytes->empty()) return nullptr;
  if (app.services.jobs.render_program().empty() && app.services.jobs.search_program().empty()) return nullptr;
  if (app.helper_document_bytes != bytes) {
    app.helper_document = share_document_file(*bytes);
    app.helper_document_bytes = bytes;
  }
  return app.helper_document;
}

}  // namespace

TextWorker* text_worker(App& app) {
  if (!app.document || !app.document->pdf || !app.document->bytes || app.document->bytes->empty()) return nullptr;
  if (!app.text_worker || app.text_worker->bytes() != app.document->bytes)
    app.text_worker = std::make_unique<TextWorker>(
        app.document->bytes, app.document->password,
        TextHelpers{app.services.jobs.search_program(), app.services.jobs.render_program(), sealed_document_for_helpers(app)});
  return app.text_worker.get();
}

SharedPageChars ready_page_chars(App& app, std::uint64_t page) {
  if (auto found = app.page_char_cache.find(page); found != app.page_char_cache.end()) return found->second;
  TextWorker* worker = page < page_count(app) ? text_worker(app) : nullptr;
  if (!worker) return page_chars(app, page);  // nothing to read: an empty list at once
  worker->request_chars(page);
  return nullptr;
}

SharedTextLines ready_text_lines(App& app, std::uint64_t page) {
  if (auto found = app.text_object_cache.find(page); found != app.text_object_cache.end()) return found->second;
  TextWorker* worker = page < page_count(app) ? text_worker(app) : nullptr;
  if (!worker) return page_text_objects(app, page);
  worker->request_lines(page);
  return nullptr;
}

void run_page_renders(App& app, ShellPort& shell) {
  std::vector<RenderWish> wishes = std::exchange(app.view_wishes, {});
  wishes.insert(wishes.end(), app.thumb_wishes.begin(), app.thumb_wishes.end());
  wishes.insert(wishes.end(), app.ahead_wishes.begin(), app.ahead_wishes.end());
  app.thumb_wishes.clear();
  app.ahead_wishes.clear();
  if (!app.document) return;
  if (!app.page_renders || app.page_renders_bytes != app.document->bytes) {
    if (wishes.empty()) return;
    app.page_renders.reset();
    const std::filesystem::path program = app.services.jobs.render_program();
    const SharedBytes& bytes = app.document->bytes;
    app.page_renders = program.empty() || !bytes || bytes->empty()
                           ? inline_page_renders(*app.document)
                           : helper_page_renders(program, bytes, app.document->password, sealed_document_for_helpers(app));
    app.page_renders_bytes = bytes;
  }
  app.page_renders->want(std::move(wishes));
  const RenderTimer timer(app);
  std::uint64_t uploaded = 0;  // pixels of page textures this frame
  std::vector<RenderDone> done = app.page_renders->take_done();
  // What goes into textures now was laid out without them: the next frame shows it, however
  // little else is left to do.
  const bool textures_change = !done.empty() || !app.page_uploads.empty();
  for (RenderDone& render : done) {
    if (render.wish.use == RenderUse::View) take_page_render(app, std::move(render), uploaded);
    else take_thumbnail_render(app, render);
  }
  continue_page_uploads(app, uploaded);
  if (app.page_renders->needs_polling() || textures_change || !app.page_uploads.empty())
    shell.repaint_after(std::chrono::milliseconds(0));
}

void poll_text_worker(App& app, ShellPort& shell) {
  if (!app.text_worker) return;
  for (TextWorker::PageText& read : app.text_worker->take_pages()) {
    if (read.chars) remember(app, app.page_char_cache, read.page, std::move(read.chars));
    if (read.lines) remember(app, app.text_object_cache, read.page, std::move(read.lines));
  }
  poll_search(app);
  if (!app.text_worker) return;
  if (app.text_worker->pages_pending()) shell.repaint_after(PAGE_TEXT_POLL);
  else if (app.text_worker->search_pending()) shell.repaint_after(SEARCH_POLL);
}

}  // namespace qv
