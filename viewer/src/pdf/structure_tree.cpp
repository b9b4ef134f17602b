#include "pdf/structure_tree.hpp"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "pdf/qpdf_file.hpp"

namespace qv {

namespace {

using Handle = QPDFObjectHandle;

// What one entry of an element's /K is.
enum class Kid {
  Content,    // marked content: an MCID, or a marked-content reference (a dictionary with /MCID)
  Object,     // an object reference (a dictionary with /Obj)
  Element,    // another structure element
  Something,  // anything else, left as it is
};

Kid kind_of(Handle kid) {
  if (kid.isInteger()) return Kid::Content;
  if (!kid.isDictionary()) return Kid::Something;
  if (kid.hasKey("/MCID")) return Kid::Content;
  if (kid.hasKey("/Obj")) return Kid::Object;
  return Kid::Element;
}

// The page a /Pg entry names; none when it names no object.
std::optional<QPDFObjGen> named_page(Handle holder) {
  Handle page = holder.getKey("/Pg");
  if (!page.isIndirect()) return std::nullopt;
  return page.getObjGen();
}

// The /StructParents keys of `pages` and the /StructParent keys of their annotations.
std::set<long long> keys_of(const std::vector<Handle>& pages) {
  std::set<long long> keys;
  auto add = [&](Handle holder, const char* name) {
    Handle key = holder.getKey(name);
    if (key.isInteger()) keys.insert(key.getIntValue());
  };
  for (Handle page : pages) {
    add(page, "/StructParents");
    Handle annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
      Handle annot = annots.getArrayItem(i);
      if (annot.isDictionary()) add(annot, "/StructParent");
    }
  }
  return keys;
}

class StructurePruner {
 public:
  StructurePruner(QPDF& pdf, const std::vector<Handle>& removed_pages, const ObjectSet& removed_objects)
      : pdf_(pdf), removed_page_list_(removed_pages), removed_objects_(removed_objects) {
    for (const Handle& page : removed_pages) removed_pages_.insert(page.getObjGen());
  }

  ObjectSet run() {
    Handle root = pdf_.getRoot().getKey("/StructTreeRoot");
    if (!root.isDictionary()) return {};
    prune_elements(root);
    prune_parent_tree(root);
    prune_id_tree(root);
    return std::move(removed_elements_);
  }

 private:
  struct Visit {
    Handle element;
    std::optional<QPDFObjGen> page;  // its own /Pg, else the nearest ancestor's
  };

  // Elements are listed parents first (each once, under the first parent that leads to it, with
  // no recursion however deep the tree), then pruned children first, so that a parent knows
  // which of its children went.
  void prune_elements(Handle root) {
    std::vector<Visit> order;
    ObjectSet visited;
    std::vector<Visit> work;
    auto push_children = [&](Handle holder, std::optional<QPDFObjGen> page) {
      for (Handle kid : kids_of(holder))
        if (kind_of(kid) == Kid::Element) work.push_back({kid, page});
    };
    push_children(root, std::nullopt);
    while (!work.empty()) {
      Visit visit = std::move(work.back());
      work.pop_back();
      if (visit.element.isIndirect() && !visited.insert(visit.element.getObjGen()).second) continue;
      if (auto own = named_page(visit.element)) visit.page = own;
      push_children(visit.element, visit.page);
      order.push_back(std::move(visit));
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) prune_element(*it);
    filter_kids(root, std::nullopt);
  }

  static std::vector<Handle> kids_of(Handle holder) {
    Handle kids = holder.getKey("/K");
    if (kids.isArray()) return kids.getArrayAsVector();
    if (kids.isNull()) return {};
    return {kids};
  }

  bool on_removed_page(Handle kid, std::optional<QPDFObjGen> page) const {
    if (kid.isDictionary())
      if (auto own = named_page(kid)) page = own;
    return page && removed_pages_.count(*page) > 0;
  }

  bool gone(Handle kid, std::optional<QPDFObjGen> page) const {
    switch (kind_of(kid)) {
      case Kid::Content: return on_removed_page(kid, page);
      case Kid::Object: return on_removed_page(kid, page) || is_one_of(kid.getKey("/Obj"), removed_objects_);
      case Kid::Element: return is_one_of(kid, removed_elements_);
      case Kid::Something: return false;
    }
    return false;
  }

  // Takes the kids that went out of the holder's /K. Returns whether it had kids before and
  // has none now.
  bool filter_kids(Handle holder, std::optional<QPDFObjGen> page) {
    Handle kids = holder.getKey("/K");
    if (kids.isArray()) {
      const int before = kids.getArrayNItems();
      for (int i = before - 1; i >= 0; --i)
        if (gone(kids.getArrayItem(i), page)) kids.eraseItem(i);
      return before > 0 && kids.getArrayNItems() == 0;
    }
    if (kids.isNull() || !gone(kids, page)) return false;
    holder.removeKey("/K");
    return true;
  }

  void prune_element(const Visit& visit) {
    Handle element = visit.element;
    const bool emptied = filter_kids(element, visit.page);
    const std::optional<QPDFObjGen> own = named_page(element);
    const bool own_page_gone = own && removed_pages_.count(*own) > 0;
    if (emptied || (own_page_gone && kids_of(element).empty())) {
      if (element.isIndirect()) removed_elements_.insert(element.getObjGen());
      return;
    }
    if (own_page_gone) element.removeKey("/Pg");
  }

  // A number or name tree too damaged for qpdf to walk keeps what it holds: the pages still
  // change.
  template <typename Change>
  static void try_tree(Change change) {
    try {
      change();
    } catch (const std::exception&) {
    }
  }

  void prune_parent_tree(Handle root) {
    Handle tree = root.getKey("/ParentTree");
    if (!tree.isDictionary()) return;
    try_tree([&] {
      std::set<long long> dropped;
      const std::set<long long> kept_keys = keys_of(pdf_.getAllPages());
      for (long long key : keys_of(removed_page_list_))
        if (!kept_keys.count(key)) dropped.insert(key);

      QPDFNumberTreeObjectHelper entries(tree, pdf_);
      for (auto [key, value] : entries) {
        if (dropped.count(key)) continue;
        if (value.isArray()) {
          bool changed = false, left = false;
          for (int i = 0; i < value.getArrayNItems(); ++i) {
            Handle element = value.getArrayItem(i);
            if (is_one_of(element, removed_elements_)) {
              value.setArrayItem(i, Handle::newNull());
              changed = true;
            } else if (element.isDictionary()) {
              left = true;
            }
          }
          if (changed && !left) dropped.insert(key);
        } else if (is_one_of(value, removed_elements_)) {
          dropped.insert(key);
        }
      }
      for (long long key : dropped) entries.remove(key);
    });
  }

  void prune_id_tree(Handle root) {
    Handle tree = root.getKey("/IDTree");
    if (!tree.isDictionary() || removed_elements_.empty()) return;
    try_tree([&] {
      QPDFNameTreeObjectHelper ids(tree, pdf_);
      std::vector<std::string> dropped;
      for (auto [id, element] : ids)
        if (is_one_of(element, removed_elements_)) dropped.push_back(id);
      for (const std::string& id : dropped) ids.remove(id);
    });
  }

  QPDF& pdf_;
  const std::vector<Handle>& removed_page_list_;
  ObjectSet removed_pages_;
  const ObjectSet& removed_objects_;
  ObjectSet removed_elements_;
};

// Takes the structure keys off copied pages and what they draw.
class StructureDetacher {
 public:
  void page(Handle page) {
    if (!page.isDictionary()) return;
    page.removeKey("/StructParents");
    Handle annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
      Handle annot = annots.getArrayItem(i);
      if (!annot.isDictionary()) continue;
      annot.removeKey("/StructParent");
      appearances(annot.getKey("/AP"));
    }
    resources(page.getKey("/Resources"));
  }

  // The XObjects met so far, and those they draw in turn (no recursion).
  void finish() {
    while (!streams_.empty()) {
      Handle dictionary = streams_.back().getDict();
      streams_.pop_back();
      dictionary.removeKey("/StructParent");
      dictionary.removeKey("/StructParents");
      resources(dictionary.getKey("/Resources"));
    }
  }

 private:
  void add(Handle stream) {
    if (stream.isStream() && (!stream.isIndirect() || visited_.insert(stream.getObjGen()).second))
      streams_.push_back(stream);
  }

  void resources(Handle resources) {
    Handle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : Handle::newNull();
    if (!xobjects.isDictionary()) return;
    for (const std::string& name : xobjects.getKeys()) add(xobjects.getKey(name));
  }

  // An annotation's appearances: /N, /R and /D, each a form XObject or a dictionary of them.
  void appearances(Handle ap) {
    if (!ap.isDictionary()) return;
    for (const std::string& kind : ap.getKeys()) {
      Handle entry = ap.getKey(kind);
      if (entry.isDictionary() && !entry.isStream()) {
        for (const std::string& state : entry.getKeys()) add(entry.getKey(state));
      } else {
        add(entry);
      }
    }
  }

  ObjectSet visited_;
  std::vector<Handle> streams_;  // still to look at
};

}  // namespace

std::set<QPDFObjGen> prune_structure(QPDF& pdf, const std::vector<QPDFObjectHandle>& removed_pages,
                                     const std::set<QPDFObjGen>& removed_objects) {
  if (removed_pages.empty()) return {};
  return StructurePruner(pdf, removed_pages, removed_objects).run();
}

void detach_structure(const std::vector<QPDFObjectHandle>& copies) {
  StructureDetacher detacher;
  for (const Handle& page : copies) detacher.page(page);
  detacher.finish();
}

}  // namespace qv
