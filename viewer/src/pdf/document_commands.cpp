/*
 * Changes the open document and moves its marks along with it. run_document_command takes a
 * snapshot, dispatches to one run_ helper, and records undo and resets the view state only if that
 * helper succeeds. The helpers change the document first and touch the marks afterwards, so a
 * refused page operation returns with the marks still matching the old pages. undo_redo swaps the
 * present state with the newest entry of one list and reloads the document when the entry needs
 * it.
 */
#include "pdf/document_commands.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "pdf/engine_guard.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/password.hpp"
#include "pdf/text_edit.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

using Result = std::expected<void, std::string>;

// Merges several lambdas into one visitor, so std::visit picks the branch by the type held. An
// alternative that no lambda accepts fails to compile, which flags a forgotten kind of mark or
// command.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduces the base classes from the lambdas in the braces, since their types cannot be written
// out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Page 9 with 4 pages left becomes page 3. The zero case is split off because count - 1 is
// unsigned and would wrap to a huge number.
void clamp_current_page(DocumentState& state) {
  const std::size_t count = state.document ? state.document->pages.size() : 0;
  state.current_page = count == 0 ? 0 : std::min<std::uint64_t>(state.current_page, count - 1);
}

// A view-space point of a page before a rotation, in view space after it.
Point map_rotated(const PageGeometry& before, const PageGeometry& after, Point p) {
  // Goes through PDF page space, which a rotation leaves alone: only the map to the view changes.
  // On a 600 × 800 page turned clockwise, view point (100, 50) lands at (750, 100).
  return after.to_view.apply(before.to_page.apply(p));
}

// A quarter turn changes which corners are the minimum and maximum, so the rectangle is rebuilt
// from both mapped corners. With the same 600 × 800 page, (100, 50)–(200, 80) maps to corners
// (750, 100) and (720, 200), giving (720, 100)–(750, 200).
Rect map_rotated(const PageGeometry& before, const PageGeometry& after, const Rect& r) {
  return Rect::spanning(map_rotated(before, after, r.min), map_rotated(before, after, r.max));
}

void map_rotated_mark(const PageGeometry& before, const PageGeometry& after, Element& element) {
  std::visit(Overloaded{
                 [&](Element::Highlight& h) {
                   for (Rect& r : h.rects) r = map_rotated(before, after, r);
                 },
                 [&](Element::Cover& c) { c.rect = map_rotated(before, after, c.rect); },
                 [&](Element::Ink& ink) {
                   for (Point& p : ink.points) p = map_rotated(before, after, p);
                 },
                 [&](Element::Text& t) { t.pos = map_rotated(before, after, t.pos); },
                 [&](Element::Image& image) {
                   // The picture keeps its width and height; only its centre moves.
                   const float half_w = image.rect.width() * 0.5f, half_h = image.rect.height() * 0.5f;
                   // A 100 × 40 picture centred at (150, 70) on that page gets centre (730, 150)
                   // and fills (680, 130)–(780, 170), so it stays upright instead of becoming 40 ×
                   // 100.
                   const Point c = map_rotated(before, after, image.rect.center());
                   image.rect = {{c.x - half_w, c.y - half_h}, {c.x + half_w, c.y + half_h}};
                 },
             },
             element.kind);
}

// Keeps the first occurrence of each page in the given order, so run_rotate loads a page listed
// twice only once.
std::vector<std::uint64_t> without_repeats(const std::vector<std::uint64_t>& pages) {
  std::vector<std::uint64_t> once;
  for (std::uint64_t p : pages)
    if (std::find(once.begin(), once.end(), p) == once.end()) once.push_back(p);
  return once;
}

// Only pages that carry marks have their geometry read (which loads and parses the page).
Result run_rotate(DocumentState& state, const RotatePages& command) {
  Document& document = *state.document;
  std::set<std::uint64_t> marked;
  for (const Element& e : state.elements) marked.insert(e.page);
  std::map<std::uint64_t, PageGeometry> before;  // the old geometry of the turned pages with marks
  for (std::uint64_t p : without_repeats(command.pages))
    if (marked.count(p))
      if (std::optional<PageGeometry> geometry = load_page_geometry(document.pdf, p)) before.emplace(p, *geometry);
  // The old geometry has to be collected by now, because afterwards the document only yields that
  // of the turned pages. Rotation keeps page numbers, so the same p finds the page before and
  // after.
  if (auto rotated = rotate_pages(document, command.pages, command.clockwise); !rotated) return rotated;
  for (const auto& [p, old] : before) {
    const std::optional<PageGeometry> after = load_page_geometry(document.pdf, p);
    if (!after) continue;
    for (Element& e : state.elements)
      if (e.page == p) map_rotated_mark(old, *after, e);
  }
  return {};
}

// All listed pages go in one rewrite, so a failure leaves the document and the marks as they were.
Result run_delete(DocumentState& state, const DeletePages& command) {
  // Sorted and free of repeats for the loop below, where a page listed twice would lower the later
  // marks twice.
  std::vector<std::uint64_t> pages = command.pages;
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (auto deleted = delete_pages(*state.document, pages); !deleted) return deleted;
  // Works from the highest page down so the numbers still to be handled stay valid. Deleting 1 and
  // 3 with marks on 2 and 4: step 3 turns 4 into 3, step 1 then gives 1 and 2. Going upwards, page
  // 4 would already be 3 when step 3 removes its marks.
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    const std::uint64_t c = *it;
    std::erase_if(state.elements, [&](const Element& e) { return e.page == c; });
    for (Element& e : state.elements)
      if (e.page > c) --e.page;
  }
  return {};
}

// Inverts the order list, which maps new position to old page, while marks need old to new. Order
// {2, 0, 1} moves marks from page 0 to 1, from 1 to 2 and from 2 to 0.
Result run_reorder(DocumentState& state, const ReorderPages& command) {
  if (auto reordered = reorder_pages(*state.document, command.order); !reordered) return reordered;
  std::map<std::uint64_t, std::uint64_t> new_position;  // old page -> first position receiving it
  for (std::size_t k = 0; k < command.order.size(); ++k) new_position.try_emplace(command.order[k], k);
  for (Element& e : state.elements)
    if (auto found = new_position.find(e.page); found != new_position.end()) e.page = found->second;
  return {};
}

// Marks on page `at` itself move too, as the new pages go in before it: with at 2 and by 3, page 1
// stays and page 2 becomes 5.
void shift_marks_from(DocumentState& state, std::uint64_t at, std::uint64_t by) {
  for (Element& e : state.elements)
    if (e.page >= at) e.page += by;
}

// insert_pdf returns how many pages it added, which is the distance the later marks move.
Result run_insert_pdf(DocumentState& state, const InsertPdf& command) {
  auto inserted = insert_pdf(*state.document, command.bytes, command.at);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  shift_marks_from(state, command.at, *inserted);
  return {};
}

Result run_insert_blank(DocumentState& state, const InsertBlankPage& command) {
  if (auto inserted = insert_blank_page(*state.document, command.at); !inserted) return inserted;
  shift_marks_from(state, command.at, 1);
  return {};
}

Result run_set_password(DocumentState& state, const SetPassword& command) {
  // An empty password means no protection.
  const bool protecting = command.password && !command.password->empty();
  std::optional<std::string> password;
  if (protecting) password = *command.password;
  // The status text is set only after this succeeds, so a failure leaves the previous message
  // standing.
  if (auto applied = apply_password(*state.document, std::move(password)); !applied) return applied;
  state.status = protecting ? tr("Password set – applied when you save", "Passwort gesetzt – wird beim Speichern übernommen")
                            : tr("Password removed – applied when you save",
                                 "Passwortschutz entfernt – wird beim Speichern übernommen");
  return {};
}

// Returns the edit's own error even after the reload, whose result is dropped, so the user sees
// the first cause.
Result run_edit_text(DocumentState& state, const EditText& command) {
  Document& document = *state.document;
  auto edited = apply_text_edit(document, command.page, command.objects, command.text);
  // A failed edit may have changed the live page already: go back to the committed bytes.
  if (!edited) (void)load_document_bytes(document, document.bytes);
  return edited;
}

// True for the commands that leave page count and order alone, so selected page numbers still name
// the same pages.
bool keeps_page_selection(const DocumentCommand& command) {
  return std::holds_alternative<RotatePages>(command) || std::holds_alternative<SetPassword>(command) ||
         std::holds_alternative<EditText>(command);
}

}  // namespace

void run_document_command(DocumentState& state, DocumentCommand command) {
  if (!state.document) return;
  // Handled before the snapshot because nothing changes yet. The matching branch in the visit
  // below only completes the set of alternatives.
  if (const auto* choose = std::get_if<ChooseInsertFile>(&command)) {
    state.choose_insert_file(choose->at);
    return;
  }
  finish_page_infos(*state.document);  // page commands check and map against every page
  // Must precede the visit: the helpers edit the marks in place and replace the document's bytes.
  UndoEntry snapshot = current_undo_entry(state);
  Result result;
  try {
    result = std::visit(Overloaded{
                            [&](const RotatePages& c) { return run_rotate(state, c); },
                            [&](const DeletePages& c) { return run_delete(state, c); },
                            [&](const ReorderPages& c) { return run_reorder(state, c); },
                            [&](const ChooseInsertFile&) { return Result{}; },
                            [&](const InsertPdf& c) { return run_insert_pdf(state, c); },
                            [&](const InsertBlankPage& c) { return run_insert_blank(state, c); },
                            [&](const SetPassword& c) { return run_set_password(state, c); },
                            [&](const EditText& c) { return run_edit_text(state, c); },
                        },
                        command);
  } catch (const std::exception& e) {
    // PDFium gave up part-way (out of memory on a page, say): the command fails, and the live
    // document, which it may have changed already, goes back to the committed bytes.
    result = std::unexpected(engine_exception_text(e));
    (void)load_document_bytes(*state.document, state.document->bytes);
  }
  if (!result) {
    state.error = result.error();
    return;
  }
  state.undo.push_back(std::move(snapshot));
  state.redo.clear();
  state.modified = true;
  // Taken out first because clear_document_caches empties the page selection.
  std::set<std::uint64_t> selection = std::exchange(state.selected_pages, {});
  state.clear_document_caches();
  if (keeps_page_selection(command)) state.selected_pages = std::move(selection);
  state.selected_element.reset();
  state.editing_element.reset();
  clamp_current_page(state);
}

void undo_redo(DocumentState& state, bool undo) {
  if (!state.document) return;
  std::vector<UndoEntry>& source = undo ? state.undo : state.redo;
  std::vector<UndoEntry>& target = undo ? state.redo : state.undo;
  if (source.empty()) return;
  UndoEntry entry = std::move(source.back());
  source.pop_back();

  Document& document = *state.document;
  UndoEntry present;
  present.elements = std::exchange(state.elements, {});
  present.password = document.password;
  present.bytes = document.bytes;
  target.push_back(std::move(present));

  // Compares buffers by identity, so a step that only changed marks shares the buffer and skips
  // the reload.
  if (entry.bytes != document.bytes || entry.password != document.password) {
    if (auto reloaded = reload_with_password(document, std::move(entry.bytes), std::move(entry.password)); !reloaded)
      state.error = reloaded.error();
    state.clear_document_caches();
  }
  state.elements = std::move(entry.elements);
  state.selected_element.reset();
  state.editing_element.reset();
  state.text_edit.reset();
  state.modified = true;
  clamp_current_page(state);
}

}  // namespace qv
