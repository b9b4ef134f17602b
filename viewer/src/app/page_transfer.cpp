#include "app/page_transfer.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/tabs.hpp"
#include "pdf/document_commands.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// A mark carried along: a copy with its page's position in the transferred list.
struct CarriedElement {
  Element element;
  std::uint64_t position = 0;
};

std::vector<CarriedElement> carried_elements(const std::vector<Element>& elements,
                                             const std::vector<std::uint64_t>& pages) {
  std::vector<CarriedElement> carried;
  for (const Element& element : elements) {
    const auto found = std::lower_bound(pages.begin(), pages.end(), element.page);
    if (found != pages.end() && *found == element.page)
      carried.push_back({element, static_cast<std::uint64_t>(found - pages.begin())});
  }
  return carried;
}

// A mark keeps its id unless the receiving tab already has a mark of that id (the same page
// copied in before, or copied back from where it went): then it gets a new one, so that every
// id names one mark of the tab.
void place_elements(std::vector<Element>& into, const std::vector<CarriedElement>& carried, std::uint64_t start) {
  std::set<std::uint64_t> ids;
  for (const Element& element : into) ids.insert(element.id);
  for (const CarriedElement& c : carried) {
    Element element = c.element;
    element.page = start + c.position;
    if (!ids.insert(element.id).second) {
      element.id = next_element_id();
      ids.insert(element.id);
    }
    into.push_back(std::move(element));
  }
}

// Copies the pages into parked tab `index`; the receiving tab's title, or none when nothing
// was copied.
std::optional<std::string> copy_into_tab(App& app, std::uint64_t index, const Document& source,
                                         const std::vector<std::uint64_t>& pages,
                                         const std::vector<CarriedElement>& carried) {
  if (index >= app.tabs.size() || !app.tabs[index] || !app.tabs[index]->document) return std::nullopt;
  TabState& tab = *app.tabs[index];
  Document& target = *tab.document;
  UndoEntry snapshot{tab.elements, target.password, target.bytes};
  const std::uint64_t start = target.pages.size();
  if (auto imported = import_pages_into(target, *source.bytes, source.password, pages, start); !imported) {
    app.error = imported.error();
    return std::nullopt;
  }
  tab.undo.push_back(std::move(snapshot));
  if (tab.undo.size() > UNDO_LIMIT) tab.undo.erase(tab.undo.begin());
  tab.redo.clear();
  tab.modified = true;
  place_elements(tab.elements, carried, start);
  return document_title(target);
}

// Makes a new background tab of the pages; its name, or none when nothing was made.
std::optional<std::string> copy_into_new_tab(App& app, const Document& source, const std::string& source_title,
                                             const std::vector<std::uint64_t>& pages,
                                             const std::vector<CarriedElement>& carried) {
  std::expected<Bytes, std::string> extracted = extract_pages(*source.bytes, source.password, pages);
  if (!extracted) {
    app.error = extracted.error();
    return std::nullopt;
  }
  auto loaded = load_document(share_bytes(std::move(*extracted)), std::nullopt, std::nullopt);
  if (!loaded) return std::nullopt;
  std::string name = extract_tab_name(source_title);
  loaded->name = name;

  TabState tab = TabState::new_tab();
  tab.id = new_tab_id(app);
  tab.document = std::move(*loaded);
  place_elements(tab.elements, carried, 0);
  tab.modified = true;
  app.tabs.emplace_back(std::move(tab));
  return name;
}

}  // namespace

std::string extract_tab_name(const std::string& source_title) {
  std::string stem = source_title;
  if (stem.ends_with(".pdf") || stem.ends_with(".PDF")) stem.resize(stem.size() - 4);
  return fmt::format("{} – {}.pdf", stem, tr("extract", "Auszug"));
}

std::string transfer_status(std::uint64_t count, bool moved, const std::string& title) {
  const std::string pages = count == 1 ? std::string(tr("1 page", "1 Seite"))
                                       : fmt::format("{} {}", count, tr("pages", "Seiten"));
  const char* verb = moved ? tr("moved to", "verschoben nach") : tr("copied to", "kopiert nach");
  return fmt::format("{} {} {}{}{}", pages, verb, tr("“", "„"), title, tr("”", "“"));
}

void transfer_pages(App& app, std::optional<std::uint64_t> target_tab, std::vector<std::uint64_t> pages,
                    bool move_pages) {
  if (!app.document) return;
  const std::uint64_t count = app.document->pages.size();
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  pages.erase(std::lower_bound(pages.begin(), pages.end(), count), pages.end());
  if (pages.empty()) return;
  if (target_tab && *target_tab == app.active_tab) return;
  if (move_pages && pages.size() == count) {
    app.error = tr("Not all pages can be moved – at least one has to stay. Copy them instead.",
                   "Es können nicht alle Seiten verschoben werden – mindestens eine muss bleiben. Kopiere sie "
                   "stattdessen.");
    return;
  }

  end_text_editing(app);
  if (!app.document) return;
  // The source as it is now; the bytes are shared, so a later change of the document leaves
  // them as they are.
  Document& source = *app.document;
  const std::string source_title = document_title(source);
  const std::vector<CarriedElement> carried = carried_elements(app.elements, pages);

  const std::optional<std::string> title = target_tab ? copy_into_tab(app, *target_tab, source, pages, carried)
                                                      : copy_into_new_tab(app, source, source_title, pages, carried);
  if (!title) return;

  if (move_pages) {
    run_document_command(app, DeletePages{pages});
    app.selected_pages.clear();
  }
  app.status = transfer_status(pages.size(), move_pages, *title);
}

}  // namespace qv
