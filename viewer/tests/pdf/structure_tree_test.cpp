// The structure tree of tagged PDFs through page changes, checked by walking the result with
// qpdf: every page a structure element names exists, no two pages share a /StructParents key,
// every piece of marked content belongs to exactly one element of its own page, and the
// ParentTree maps each key to the elements of the page or object that has it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/qpdf_file.hpp"

namespace qv {
namespace {

using Handle = QPDFObjectHandle;
using StructureTree = test::PdfiumTest;

// What is wrong with the structure of a PDF, one line per fault; none for a sound file.
class StructureCheck {
 public:
  explicit StructureCheck(const Bytes& bytes) : pdf_(open_qpdf(bytes, std::nullopt)) {
    const std::vector<Handle> pages = pdf_->getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) read_page(pages[i], static_cast<int>(i) + 1);
    Handle root = pdf_->getRoot().getKey("/StructTreeRoot");
    if (!root.isDictionary()) return;
    walk(root);
    check_parent_tree(root);
    check_content();
  }

  const std::vector<std::string>& faults() const { return faults_; }
  int elements() const { return static_cast<int>(elements_.size()); }

 private:
  struct Owner {
    std::string name;  // "page 2", "annotation on page 1", ...
    int page = 0;      // for a page: its number, else 0
    QPDFObjGen object;
  };

  void fault(std::string text) { faults_.push_back(std::move(text)); }

  void own_key(Handle holder, const std::string& key_name, Owner owner) {
    Handle dictionary = holder.isStream() ? holder.getDict() : holder;
    Handle key = dictionary.getKey(key_name);
    if (!key.isInteger()) return;
    if (owner.page > 0) keyed_pages_.insert(owner.page);
    const auto [it, added] = keys_.emplace(key.getIntValue(), owner);
    if (!added) fault(fmt::format("{} and {} share the key {}", it->second.name, owner.name, key.getIntValue()));
  }

  void read_page(Handle page, int number) {
    page_numbers_[page.getObjGen()] = number;
    own_key(page, "/StructParents", {fmt::format("page {}", number), number, page.getObjGen()});
    Handle annots = page.getKey("/Annots");
    for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i)
      own_key(annots.getArrayItem(i), "/StructParent",
              {fmt::format("annotation on page {}", number), 0, annots.getArrayItem(i).getObjGen()});
    Handle xobjects = page.getKey("/Resources").getKey("/XObject");
    if (xobjects.isDictionary())
      for (const auto& [name, xobject] : xobjects.ditems())
        if (seen_xobjects_.insert(xobject.getObjGen()).second)
          own_key(xobject, "/StructParent", {fmt::format("image on page {}", number), 0, xobject.getObjGen()});
    // The MCIDs of the page's own content, in content order.
    std::string content;
    Handle contents = page.getKey("/Contents");
    std::vector<Handle> streams = contents.isArray() ? contents.getArrayAsVector() : std::vector<Handle>{contents};
    for (Handle stream : streams) {
      if (!stream.isStream()) continue;
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
      content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    const std::regex mcid(R"(/MCID\s+(\d+))");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), mcid); it != std::sregex_iterator(); ++it)
      content_mcids_[number].insert(std::stoi((*it)[1]));
  }

  int page_number(Handle page) const {
    if (!page.isIndirect()) return 0;
    const auto found = page_numbers_.find(page.getObjGen());
    return found == page_numbers_.end() ? 0 : found->second;
  }

  // Where a /Pg leads: a page number, 0 for none, -1 for something that is no page.
  int pg(Handle holder, int inherited) {
    if (!holder.hasKey("/Pg")) return inherited;
    const int number = page_number(holder.getKey("/Pg"));
    return number == 0 ? -1 : number;
  }

  void walk(Handle root) {
    std::vector<std::pair<Handle, int>> work;  // element, inherited page
    auto add_kids = [&](Handle holder, int page) {
      Handle kids = holder.getKey("/K");
      std::vector<Handle> list = kids.isArray() ? kids.getArrayAsVector() : std::vector<Handle>{kids};
      for (Handle kid : list) {
        if (kid.isNull()) continue;
        if (kid.isInteger()) {
          attribute(page, static_cast<int>(kid.getIntValue()), holder);
        } else if (kid.getKey("/Type").isNameAndEquals("/MCR")) {
          attribute(pg(kid, page), kid.getKey("/MCID").getIntValueAsInt(), holder);
        } else if (kid.getKey("/Type").isNameAndEquals("/OBJR")) {
          if (pg(kid, page) <= 0) fault(fmt::format("an object reference of {} names no page", label(holder)));
          objects_[kid.getKey("/Obj").getObjGen()] = holder.getObjGen();
        } else if (kid.isDictionary()) {
          work.emplace_back(kid, page);
        }
      }
    };
    add_kids(root, 0);
    while (!work.empty()) {
      auto [element, inherited] = work.back();
      work.pop_back();
      if (!elements_.insert(element.getObjGen()).second) continue;
      const int page = pg(element, inherited);
      if (page < 0) fault(fmt::format("{} names a page that is not in the document", label(element)));
      Handle kids = element.getKey("/K");
      if (kids.isNull() || (kids.isArray() && kids.getArrayNItems() == 0))
        fault(fmt::format("{} is left without content", label(element)));
      add_kids(element, page);
    }
  }

  std::string label(Handle element) const {
    return fmt::format("{} {}", element.getKey("/S").isName() ? element.getKey("/S").getName() : "?",
                       element.getObjGen().unparse(' '));
  }

  void attribute(int page, int mcid, Handle element) {
    if (page <= 0) {
      fault(fmt::format("{} marks content on no page", label(element)));
      return;
    }
    ++attributed_[{page, mcid}];
    owner_of_[{page, mcid}] = element.getObjGen();
  }

  void check_parent_tree(Handle root) {
    Handle tree = root.getKey("/ParentTree");
    long long highest = -1;
    if (tree.isDictionary()) {
      for (auto [key, value] : QPDFNumberTreeObjectHelper(tree, *pdf_)) {
        highest = std::max(highest, key);
        const auto owner = keys_.find(key);
        if (owner == keys_.end()) {
          fault(fmt::format("the ParentTree maps the key {}, which nothing has", key));
          continue;
        }
        if (owner->second.page > 0) {
          if (!value.isArray()) {
            fault(fmt::format("the ParentTree entry of {} is no array", owner->second.name));
            continue;
          }
          for (int mcid = 0; mcid < value.getArrayNItems(); ++mcid) {
            Handle element = value.getArrayItem(mcid);
            if (element.isNull() && !content_mcids_[owner->second.page].count(mcid)) continue;
            const auto found = owner_of_.find({owner->second.page, mcid});
            if (found == owner_of_.end() || found->second != element.getObjGen())
              fault(fmt::format("the ParentTree maps MCID {} of {} to {}", mcid, owner->second.name,
                                element.isNull() ? "null" : element.getObjGen().unparse(' ')));
          }
        } else {
          const auto found = objects_.find(owner->second.object);
          if (found == objects_.end() || found->second != value.getObjGen())
            fault(fmt::format("the ParentTree maps {} to an element that does not hold it", owner->second.name));
        }
      }
    }
    for (const auto& [key, owner] : keys_)
      if (!tree.isDictionary() || !QPDFNumberTreeObjectHelper(tree, *pdf_).hasIndex(key))
        fault(fmt::format("the ParentTree lacks the key {} of {}", key, owner.name));
    Handle next = root.getKey("/ParentTreeNextKey");
    if (next.isInteger() && next.getIntValue() <= highest)
      fault(fmt::format("/ParentTreeNextKey {} is not above the key {}", next.getIntValue(), highest));
  }

  // Every MCID in the content of a page with a /StructParents key belongs to exactly one
  // element (on a page without one, to none), and no element claims anything else.
  void check_content() {
    for (const auto& [page, mcids] : content_mcids_) {
      const int wanted = keyed_pages_.count(page) ? 1 : 0;
      for (int mcid : mcids)
        if (attributed_[{page, mcid}] != wanted)
          fault(fmt::format("MCID {} of page {} belongs to {} elements", mcid, page, attributed_[{page, mcid}]));
    }
    for (const auto& [where, count] : attributed_)
      if (count > 0 && !content_mcids_[where.first].count(where.second))
        fault(fmt::format("an element claims MCID {} of page {}, which its content lacks", where.second, where.first));
  }

  std::unique_ptr<QPDF> pdf_;
  std::vector<std::string> faults_;
  std::map<QPDFObjGen, int> page_numbers_;
  std::map<long long, Owner> keys_;
  std::set<QPDFObjGen> seen_xobjects_;
  std::set<int> keyed_pages_;
  std::map<int, std::set<int>> content_mcids_;
  std::map<std::pair<int, int>, int> attributed_;
  std::map<std::pair<int, int>, QPDFObjGen> owner_of_;
  std::map<QPDFObjGen, QPDFObjGen> objects_;  // an annotation or XObject -> its element
  std::set<QPDFObjGen> elements_;
};

std::vector<std::string> structure_faults(const Bytes& pdf) { return StructureCheck(pdf).faults(); }

// Three tagged pages: page 1 two paragraphs and a link to page 3; page 2 a paragraph, an image
// and a paragraph that goes on at the top of page 3; page 3 its own paragraph after that.
Bytes tagged_book(const std::string& name) {
  std::vector<test::PageSpec> pages(3);
  pages[0].texts = {{.text = name + " one a", .y = 700}, {.text = name + " one b", .y = 680}};
  pages[0].links = {{.to_page = 2}};
  pages[1].texts = {{.text = name + " two a", .y = 700}, {.text = name + " two b", .y = 80}};
  pages[1].images = {{.x = 100, .y = 300}};
  pages[2].texts = {{.text = name + " three a", .y = 760, .continues = true}, {.text = name + " three b", .y = 700}};
  return test::build_pdf(pages, {.tagged = true});
}

TEST_F(StructureTree, TheFixtureIsSound) {
  const Bytes book = tagged_book("Book");
  EXPECT_EQ(structure_faults(book), std::vector<std::string>{});
  EXPECT_EQ(StructureCheck(book).elements(), 1 + 5 + 1 + 1);  // Document, 5 paragraphs, Link, Figure
}

// The bytes a save writes for the document (no marks): its bytes as they are.
Bytes saved(const Document& document) { return *document.bytes; }

TEST_F(StructureTree, StaysSoundThroughEveryPageChange) {
  const Bytes book = tagged_book("Book");
  const Bytes other = tagged_book("Other");
  using Operation = std::function<std::expected<void, std::string>(Document&)>;
  auto inserted = [](const Bytes& file, std::uint64_t at) -> Operation {
    return [&file, at](Document& d) -> std::expected<void, std::string> {
      if (auto n = insert_pdf(d, file, at); !n) return std::unexpected(n.error());
      return {};
    };
  };
  struct Case {
    const char* name;
    Operation run;
    int elements;  // what is left of the structure
  };
  const std::vector<Case> cases = {
      {"delete page 1 (the Document element's page, the link)", [](Document& d) { return delete_page(d, 0); }, 5},
      {"delete page 2 (the image, half of a paragraph)", [](Document& d) { return delete_page(d, 1); }, 6},
      {"delete page 3 (the other half, the link's target)", [](Document& d) { return delete_page(d, 2); }, 7},
      {"delete pages 2 and 3", [](Document& d) { return delete_pages(d, {1, 2}); }, 4},
      {"reorder 3 1 2", [](Document& d) { return reorder_pages(d, {2, 0, 1}); }, 8},
      {"reverse", [](Document& d) { return reorder_pages(d, {2, 1, 0}); }, 8},
      {"rotate", [](Document& d) { return rotate_pages(d, {0, 1}, true); }, 8},
      {"blank page", [](Document& d) { return insert_blank_page(d, 1); }, 8},
      {"insert another tagged file", inserted(other, 1), 8},
      {"insert the file itself", inserted(book, 3), 8},
      {"import pages 3 and 1 of another tagged file",
       [&](Document& d) { return import_pages_into(d, other, std::nullopt, {2, 0}, 0); }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = test::open_fixture(book);
    auto done = c.run(doc);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(structure_faults(*doc.bytes), std::vector<std::string>{});
    EXPECT_EQ(StructureCheck(*doc.bytes).elements(), c.elements);
    const Bytes file = saved(doc);
    EXPECT_EQ(structure_faults(file), std::vector<std::string>{});
    EXPECT_EQ(test::reader_complaints(file), "");
  }

  // Files made of pages of tagged files carry no structure: no two pages share a key.
  auto merged = merge_documents({{"book.pdf", book}, {"other.pdf", other}});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(structure_faults(*merged), std::vector<std::string>{});
  auto extracted = extract_pages(book, std::nullopt, {2, 0, 2});
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_EQ(structure_faults(*extracted), std::vector<std::string>{});
}

// A structure tree that loops back on itself and holds things that are neither content nor
// elements: a delete does not hang, takes a chain of elements whose only content was on the
// page (each left empty when the one below it goes), and leaves a file qpdf finds sound.
TEST_F(StructureTree, ALoopingTreeIsPrunedAndAnEmptiedChainGoes) {
  const Bytes book = tagged_book("Book");
  QPDF pdf;
  pdf.processMemoryFile("book", reinterpret_cast<const char*>(book.data()), book.size());
  Handle root = pdf.getRoot().getKey("/StructTreeRoot");
  Handle document = root.getKey("/K").getArrayItem(0);
  Handle kids = document.getKey("/K");
  kids.appendItem(root);      // the root as a child
  kids.appendItem(document);  // the element as its own child
  kids.appendItem(Handle::newString("not a kid"));
  kids.appendItem(Handle::newReal(1.5, 1));
  Handle odd = pdf.makeIndirectObject(Handle::parse("<< /Type /StructElem /S /P /Pg 7 /K [0 (x)] >>"));
  kids.appendItem(odd);
  Handle chain = kids;
  const Handle second_page = pdf.getAllPages()[1];
  constexpr int CHAIN = 50;
  for (int depth = 0; depth < CHAIN; ++depth) {
    Handle element = pdf.makeIndirectObject(Handle::parse("<< /Type /StructElem /S /Span >>"));
    element.replaceKey("/K", Handle::newArray());
    chain.appendItem(element);
    chain = element.getKey("/K");
  }
  Handle mcr = Handle::parse("<< /Type /MCR /MCID 0 >>");
  mcr.replaceKey("/Pg", second_page);
  chain.appendItem(mcr);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  const Bytes hostile(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());

  Document doc = test::open_fixture(hostile);
  const int before = StructureCheck(hostile).elements();
  auto deleted = delete_page(doc, 1);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(StructureCheck(*doc.bytes).elements(), before - CHAIN - 2);  // the chain, P and Figure of page 2
  test::TempDir dir;
  const test::CommandResult check = test::run_command({"qpdf", "--check", dir.write("out.pdf", *doc.bytes).string()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace qv
