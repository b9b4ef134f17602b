#include "pdf/page_tree.hpp"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "pdf/qpdf_file.hpp"
#include "pdf/structure_tree.hpp"

namespace qv {

namespace {

using Handle = QPDFObjectHandle;

// The /Annots entries of a page that are objects of their own.
std::vector<Handle> page_annotations(Handle page) {
  std::vector<Handle> out;
  Handle annots = page.getKey("/Annots");
  if (!annots.isArray()) return out;
  for (int i = 0; i < annots.getArrayNItems(); ++i)
    if (Handle annot = annots.getArrayItem(i); annot.isIndirect()) out.push_back(annot);
  return out;
}

// A page-tree node is an entry with /Kids; every other entry counts as one page, as for qpdf.
long long repair_counts_below(Handle node, ObjectSet& seen) {
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return 0;
  long long count = 0;
  Handle kids = node.getKey("/Kids");
  for (int i = 0; kids.isArray() && i < kids.getArrayNItems(); ++i) {
    Handle kid = kids.getArrayItem(i);
    count += kid.isDictionary() && kid.hasKey("/Kids") ? repair_counts_below(kid, seen) : 1;
  }
  Handle stored = node.getKey("/Count");
  if (!stored.isInteger() || stored.getIntValue() != count) node.replaceKey("/Count", Handle::newInteger(count));
  return count;
}

// Takes out of a file everything that leads to the pages (and annotations) in `gone`.
class ReferenceDropper {
 public:
  ReferenceDropper(QPDF& pdf, ObjectSet pages, ObjectSet gone)
      : pdf_(pdf), pages_(std::move(pages)), gone_(std::move(gone)) {}

  void run() {
    drop_named_destinations();
    drop_form_fields();
    scrub_everything();
  }

 private:
  // A destination (explicit, by name, or a dictionary holding one in /D) to a removed page.
  bool dead_destination(Handle destination) const {
    if (destination.isArray())
      return destination.getArrayNItems() > 0 && is_one_of(destination.getArrayItem(0), pages_);
    if (destination.isDictionary()) {
      Handle inner = destination.getKey("/D");
      return inner.isArray() && dead_destination(inner);
    }
    if (destination.isString()) return dead_tree_names_.count(destination.getUTF8Value()) > 0;
    if (destination.isName()) return dead_dict_names_.count(destination.getName()) > 0;
    return false;
  }

  bool dead_action(Handle action) const {
    return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") &&
           dead_destination(action.getKey("/D"));
  }

  bool dead(Handle object) const { return is_one_of(object, gone_) || dead_action(object); }

  // Named destinations live in the catalog's /Names /Dests tree (string keys) and, in older
  // files, in the catalog's /Dests dictionary (name keys).
  void drop_named_destinations() {
    Handle root = pdf_.getRoot();
    Handle names = root.getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
      QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), pdf_);
      for (auto [key, value] : tree)
        if (dead_destination(value)) dead_tree_names_.insert(key);
      for (const std::string& key : dead_tree_names_) tree.remove(key);
    }
    Handle dests = root.getKey("/Dests");
    if (dests.isDictionary()) {
      for (const std::string& key : dests.getKeys())
        if (dead_destination(dests.getKey(key))) dead_dict_names_.insert(key);
      for (const std::string& key : dead_dict_names_) dests.removeKey(key);
    }
  }

  // Widgets of removed pages leave the field tree; a field left without widgets goes too.
  void drop_form_fields() {
    Handle form = pdf_.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return;
    ObjectSet visited;
    prune_fields(form.getKey("/Fields"), visited);
  }

  void prune_fields(Handle list, ObjectSet& visited) {
    if (!list.isArray()) return;
    for (int i = 0; i < list.getArrayNItems();) {
      Handle field = list.getArrayItem(i);
      if (is_one_of(field, gone_)) {
        list.eraseItem(i);
        continue;
      }
      Handle kids = field.isDictionary() ? field.getKey("/Kids") : Handle::newNull();
      if (kids.isArray() && kids.getArrayNItems() > 0 && (!field.isIndirect() || visited.insert(field.getObjGen()).second)) {
        prune_fields(kids, visited);
        if (kids.getArrayNItems() == 0) {
          if (field.isIndirect()) gone_.insert(field.getObjGen());
          list.eraseItem(i);
          continue;
        }
      }
      ++i;
    }
  }

  // Every object the file still reaches, from the trailer: entries that lead to what is gone
  // are removed (from dictionaries and from the lists below) or become null (in other arrays,
  // where positions matter).
  void scrub_everything() {
    struct Item {
      Handle object;
      bool list;
    };
    std::vector<Item> work;
    ObjectSet visited;
    auto visit = [&](Handle object, bool list) {
      if (object.isIndirect() && !visited.insert(object.getObjGen()).second) return;
      if (object.isDictionary() || object.isArray() || object.isStream()) work.push_back({object, list});
    };
    visit(pdf_.getTrailer(), false);
    while (!work.empty()) {
      auto [object, list] = work.back();
      work.pop_back();
      if (object.isArray()) {
        for (int i = 0; i < object.getArrayNItems();) {
          Handle item = object.getArrayItem(i);
          if (dead(item)) {
            if (list) {
              object.eraseItem(i);
              continue;
            }
            object.setArrayItem(i, Handle::newNull());
          } else {
            visit(item, false);
          }
          ++i;
        }
        continue;
      }
      Handle dictionary = object.isStream() ? object.getDict() : object;
      for (const std::string& key : dictionary.getKeys()) {
        Handle value = dictionary.getKey(key);
        const bool destination_key = key == "/Dest" || key == "/D" || key == "/OpenAction";
        if (dead(value) || (destination_key && dead_destination(value))) {
          dictionary.removeKey(key);
          continue;
        }
        visit(value, key == "/Annots" || key == "/Fields" || key == "/Kids" || key == "/CO");
      }
    }
  }

  QPDF& pdf_;
  const ObjectSet pages_;
  ObjectSet gone_;  // the pages, their own annotations, and fields dropped with them
  std::set<std::string> dead_tree_names_;
  std::set<std::string> dead_dict_names_;
};

// The explicit destination array of a destination of `source` (resolving names); null when it
// has none.
class SourceDestinations {
 public:
  explicit SourceDestinations(QPDF& source) : source_(source) {}

  Handle resolve(Handle destination) {
    if (destination.isName() || destination.isString()) {
      if (!outlines_) outlines_.emplace(source_);
      destination = outlines_->resolveNamedDest(destination);
    }
    if (destination.isDictionary()) destination = destination.getKey("/D");
    return destination.isArray() && destination.getArrayNItems() > 0 ? destination : Handle::newNull();
  }

 private:
  QPDF& source_;
  std::optional<QPDFOutlineDocumentHelper> outlines_;
};

}  // namespace

std::vector<QPDFObjectHandle> repair_page_counts(QPDF& pdf) {
  std::vector<Handle> pages = pdf.getAllPages();
  ObjectSet seen;
  Handle root = pdf.getRoot().getKey("/Pages");
  if (root.isDictionary()) repair_counts_below(root, seen);
  return pages;
}

void drop_references(QPDF& pdf, const std::vector<QPDFObjectHandle>& removed) {
  if (removed.empty()) return;
  ObjectSet pages, kept_annotations, gone;
  for (const Handle& page : removed) pages.insert(page.getObjGen());
  for (const Handle& page : pdf.getAllPages())
    for (const Handle& annot : page_annotations(page)) kept_annotations.insert(annot.getObjGen());
  gone = pages;
  for (const Handle& page : removed)
    for (const Handle& annot : page_annotations(page))
      if (!kept_annotations.count(annot.getObjGen())) gone.insert(annot.getObjGen());
  // The structure first: the references from it to the pages are what tell its elements apart.
  const ObjectSet elements = prune_structure(pdf, removed, gone);
  gone.insert(elements.begin(), elements.end());
  ReferenceDropper(pdf, std::move(pages), std::move(gone)).run();
}

void relink_copied_pages(QPDF& source, const std::vector<CopiedPage>& copied) {
  std::map<QPDFObjGen, Handle> copy_of;  // a source page -> its first copy
  for (const auto& [from, to] : copied) copy_of.try_emplace(from.getObjGen(), to);
  SourceDestinations destinations(source);

  // The destination of the copy `holder` (key `key`) made after `destination` of the source.
  auto relink = [&](Handle destination, Handle holder, const std::string& key) {
    Handle explicit_destination = destinations.resolve(destination);
    if (explicit_destination.isNull()) return false;
    Handle page = explicit_destination.getArrayItem(0);
    if (!page.isIndirect()) return true;  // a page number: leads elsewhere, nothing to do
    const auto found = copy_of.find(page.getObjGen());
    if (found == copy_of.end()) return false;
    Handle relinked = Handle::newArray();
    relinked.appendItem(found->second);
    for (int i = 1; i < explicit_destination.getArrayNItems(); ++i)
      relinked.appendItem(Handle::parse(explicit_destination.getArrayItem(i).unparseResolved()));
    holder.replaceKey(key, relinked);
    return true;
  };

  for (auto [from, to] : copied) {
    Handle from_annots = from.getKey("/Annots"), to_annots = to.getKey("/Annots");
    if (!from_annots.isArray() || !to_annots.isArray() || from_annots.getArrayNItems() != to_annots.getArrayNItems())
      continue;
    for (int i = 0; i < from_annots.getArrayNItems(); ++i) {
      Handle original = from_annots.getArrayItem(i), copy = to_annots.getArrayItem(i);
      if (!original.isDictionary() || !copy.isDictionary()) continue;
      if (original.hasKey("/Dest")) {
        if (!relink(original.getKey("/Dest"), copy, "/Dest")) copy.removeKey("/Dest");
        continue;
      }
      Handle action = original.getKey("/A"), copied_action = copy.getKey("/A");
      if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo") || !copied_action.isDictionary())
        continue;
      if (!relink(action.getKey("/D"), copied_action, "/D")) copy.removeKey("/A");
    }
  }
}

}  // namespace qv
