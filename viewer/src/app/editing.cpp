/*
 * Each add or delete records an undo step before it touches the mark list, so the step holds the
 * state without the change. New marks get a fresh id, and selection and typing refer to a mark by
 * that id, which stays valid when the list's storage moves. The active tab's state lies directly
 * in the App and the other tabs' in their slots of app.tabs, so adding a picture by tab id takes
 * one of two paths. Printing and closing rely on the same App state, and typing has to be ended
 * before that state is read.
 */
#include "app/editing.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/app.hpp"
#include "app/tabs.hpp"
#include "app/output_bytes.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/text_edit.hpp"
#include "pdf/text_encoding.hpp"

namespace qv {

namespace {

constexpr Point DEFAULT_PAGE{595.0f, 842.0f};

// The size in points of page `page`, when it is a page of the document.
std::optional<Point> page_size(const std::optional<Document>& document, std::uint64_t page) {
  // Pages are 0-based, so an index equal to the page count is already refused.
  if (!document || page >= document->pages.size()) return std::nullopt;
  const PageInfo& info = document->pages[page];
  return Point{info.width, info.height};
}

std::optional<Point> page_size(const App& app, std::uint64_t page) { return page_size(app.document, page); }

// An image mark of the picture centred on the place, within 0.6 of a page of that size.
Element image_element(SharedElementImage picture, Point page, PagePoint place) {
  const Point box{0.6f * page.x, 0.6f * page.y};
  // The pixel size is read before the picture is moved into the mark below; after that move the
  // pointer can no longer be used.
  const std::uint32_t width = picture->image.width;
  const std::uint32_t height = picture->image.height;
  Element element;
  element.id = next_element_id();
  element.page = place.page;
  element.kind = Element::Image{std::move(picture), image_placement(width, height, box, place.point)};
  return element;
}

}  // namespace

PagePoint default_insert_point(const App& app) {
  const Point size = page_size(app, app.current_page).value_or(DEFAULT_PAGE);
  return {app.current_page, {0.5f * size.x, size.y / 3.0f}};
}

bool add_text_element(App& app, std::uint64_t page, float x, float y, std::string text, bool start_typing) {
  push_undo(app);
  Element element;
  element.id = next_element_id();
  element.page = page;
  element.kind = Element::Text{std::move(text), {x, y}, app.settings.text_size,
                               palette_row(INK_PALETTE, app.settings.text_color).color, app.settings.text_bold};
  app.elements.push_back(std::move(element));
  app.selected_element = app.elements.back().id;
  if (start_typing) {
    app.editing_element = app.elements.back().id;
    app.focus_editor = true;
  }
  return start_typing;
}

// For 1000 × 400 pixels in a box of 357 × 505.2, the natural size is 750 × 300 and the ratios are
// 0.476 and 1.684. The smaller one wins, giving 357 × 142.8. The cap of 1 keeps a small picture at
// its natural size.
Rect image_placement(std::uint32_t pixel_width, std::uint32_t pixel_height, Point box, Point center) {
  const Point natural{static_cast<float>(pixel_width) * 0.75f, static_cast<float>(pixel_height) * 0.75f};
  constexpr float inf = std::numeric_limits<float>::infinity();
  // A zero natural side gives an infinite ratio, which loses against the other one.
  const float sx = natural.x > 0 ? box.x / natural.x : inf;
  const float sy = natural.y > 0 ? box.y / natural.y : inf;
  const float scale = std::min(std::min(sx, sy), 1.0f);
  const Point size{natural.x * scale, natural.y * scale};
  // Clamping shifts the rectangle instead of cutting it: a width of 357 centred on x = 100 runs
  // from 0 to 357. The right and bottom edges are not limited here.
  const Point min{std::max(center.x - size.x / 2.0f, 0.0f), std::max(center.y - size.y / 2.0f, 0.0f)};
  return {min, {min.x + size.x, min.y + size.y}};
}

void add_image_element(App& app, RgbaImage image, PagePoint place) {
  add_image_element(app, make_element_image(std::move(image)), place);
}

void add_image_element(App& app, SharedElementImage picture, PagePoint place) {
  // This check comes before push_undo so that a call that adds nothing leaves no undo step.
  if (!app.document || !picture) return;
  const Point page = page_size(app, place.page).value_or(DEFAULT_PAGE);
  push_undo(app);
  app.elements.push_back(image_element(std::move(picture), page, place));
  app.selected_element = app.elements.back().id;
  app.tool = Tool::Select;
}

bool add_image_element_to_tab(App& app, std::uint64_t tab, SharedElementImage picture, PagePoint place) {
  if (!picture || tab == 0) return false;
  for (std::uint64_t slot = 0; slot < app.tabs.size(); ++slot) {
    // The argument is a tab id, not a position, so it is looked up among the slots.
    if (tab_id_of(app, slot) != tab) continue;
    if (slot == app.active_tab) {
      // The page is checked here because add_image_element would accept a missing page and size
      // the picture by the default one.
      if (!page_size(app, place.page)) return false;
      add_image_element(app, std::move(picture), place);
      return true;
    }
    TabState& parked = *app.tabs[slot];
    const std::optional<Point> page = page_size(parked.document, place.page);
    if (!page) return false;
    // The step must be taken before the mark is appended below, or undoing would bring back a list
    // that already has it.
    parked.undo.push_back({parked.elements, parked.document->password, parked.document->bytes});
    trim_undo_list(parked.undo);
    parked.redo.clear();
    parked.modified = true;
    parked.elements.push_back(image_element(std::move(picture), *page, place));
    parked.selected_element = parked.elements.back().id;
    return true;
  }
  return false;
}

void delete_element(App& app, std::uint64_t id) {
  push_undo(app);
  std::erase_if(app.elements, [&](const Element& e) { return e.id == id; });
  // Selection and typing are dropped only when they point at the deleted mark, so no id is left
  // naming a mark that is gone.
  if (app.selected_element == id) app.selected_element.reset();
  if (app.editing_element == id) app.editing_element.reset();
}

std::optional<std::string> selected_text(App& app) {
  if (!app.text_selection) return std::nullopt;
  const TextSelection selection = *app.text_selection;
  const SharedPageChars chars = page_chars(app, selection.page);
  const std::uint64_t lo = std::min(selection.anchor, selection.cursor);
  const std::uint64_t hi = std::max(selection.anchor, selection.cursor);
  // Also covers a page without characters, where the size() - 1 below would wrap around.
  if (lo >= chars->size()) return std::nullopt;
  std::string text;
  // Both ends are included and either may come first: anchor 7 and cursor 3 give characters 3 to
  // 7. An end past the page stops at its last character.
  for (std::uint64_t i = lo; i <= std::min<std::uint64_t>(hi, chars->size() - 1); ++i) text += (*chars)[i].text;
  // Pairs go first; replacing single carriage returns before them would turn each pair into two
  // line ends.
  replace_all(text, "\r\n", "\n");
  replace_all(text, "\r", "\n");
  replace_all(text, "\x02", "");
  replace_all(text, "\xEF\xBF\xBE", "");  // U+FFFE
  replace_all(text, "\xC2\xA0", " ");     // no-break space
  return text;
}

void end_text_editing(App& app) {
  finish_text_edit_session(app, true);
  if (!app.editing_element) return;
  // The typing state is cleared before the lookup, so typing ends even when the mark no longer
  // exists or is not text.
  const std::uint64_t id = *std::exchange(app.editing_element, std::nullopt);
  const Element* found = find_element(app, id);
  if (!found) return;
  const auto* text = std::get_if<Element::Text>(&found->kind);
  if (text && trim_white_space(text->text).empty()) {
    std::erase_if(app.elements, [&](const Element& e) { return e.id == id; });
    app.selected_element.reset();
  }
}

void print_document(App& app) {
  if (!app.document || app.job) return;
  finish_page_infos(*app.document);  // the page count is final once every page is read
  std::optional<PrintSelection> selection =
      app.services.jobs.show_print_dialog(app.document->pages.size(), app.current_page);
  if (!selection) return;
  // The bytes are built only after the dialog returned a selection, so a cancelled print does not
  // pay for them.
  std::expected<Bytes, std::string> bytes = output_bytes(app);
  if (!bytes) {
    app.error = bytes.error();
    return;  // the printer goes with the selection
  }
  app.job = app.services.jobs.spawn_print(std::move(*bytes), app.document->password, std::move(*selection),
                                          document_stem(app));
}

}  // namespace qv
