#include "pdf/page_operations.hpp"

#include <fmt/format.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "pdf/page_tree.hpp"
#include "pdf/qpdf_file.hpp"
#include "pdf/structure_tree.hpp"
#include "pdf/ui_language.hpp"

// Every change of the page structure (turn, delete, insert, blank page, reorder, copy, extract,
// merge) runs through qpdf on the committed bytes and reloads the result: this PDFium has no
// page import, its page insertion crashes on damaged page trees, and loading pages to turn them
// parses their content. qpdf writes only what is still reached, so a deleted page is gone from
// the file once nothing points at it any more. qpdf keeps a protected file's encryption (same
// security handler and key) when it rewrites it. Before a change, the page tree's counts are
// made to match its pages, since qpdf refuses to change a tree whose counts lie.

namespace qv {

namespace {

using Result = std::expected<void, std::string>;

std::string last_page_text() {
  return tr("The last page cannot be deleted.", "Die letzte Seite kann nicht gelöscht werden.");
}
std::string copy_failed_text() { return tr("Copy failed", "Kopie fehlgeschlagen"); }
std::string page_missing_text(std::uint64_t index) {
  return fmt::format(fmt::runtime(tr("Page {} does not exist.", "Seite {} gibt es nicht.")), index + 1);
}
std::string no_pages_text() { return tr("The PDF has no pages.", "Die PDF hat keine Seiten."); }

// Writes the document's qpdf reading and installs the result as the document's new bytes.
Result commit_qpdf(Document& document, QPDF& pdf, const std::vector<QPDF*>& sources = {},
                   std::size_t added_size = 0) {
  const std::size_t size = (document.bytes ? document.bytes->size() : 0) + added_size;
  return load_document_bytes(document, share_bytes(write_qpdf(pdf, {.sources = sources, .expected_size = size})));
}

// Copies the pages `indices` of `source` into `target`, the k-th before position at + k (at the
// end when there is no page there), with their annotations and form fields made the target's
// own. The indices are valid pages of `source`. All pages are copied before their links are
// mended, since qpdf turns a link to a page it has not copied yet into null.
void copy_pages(QPDF& target, QPDF& source, const std::vector<std::uint64_t>& indices, std::uint64_t at) {
  repair_page_counts(target);
  repair_page_counts(source);
  QPDFPageDocumentHelper target_pages(target);
  QPDFPageDocumentHelper source_pages(source);
  target_pages.pushInheritedAttributesToPage();
  source_pages.pushInheritedAttributesToPage();
  const std::vector<QPDFPageObjectHelper> from = source_pages.getAllPages();

  std::vector<CopiedPage> copied;
  std::size_t position = std::min<std::uint64_t>(at, target.getAllPages().size());
  for (std::uint64_t index : indices) {
    QPDFPageObjectHelper page = from[index];
    const std::vector<QPDFObjectHandle>& now = target.getAllPages();
    if (position < now.size()) {
      QPDFPageObjectHelper before(now[position]);
      target_pages.addPageAt(page, true, before);
    } else {
      target_pages.addPage(page, false);
    }
    copied.emplace_back(page.getObjectHandle(), target.getAllPages()[position]);
    ++position;
  }
  std::vector<QPDFObjectHandle> copies;
  for (const auto& [from_page, to_page] : copied) copies.push_back(to_page);
  detach_structure(copies);
  relink_copied_pages(source, copied);

  QPDFAcroFormDocumentHelper source_forms(source);
  if (!source_forms.hasAcroForm()) return;
  QPDFAcroFormDocumentHelper target_forms(target);
  for (const auto& [from_page, to_page] : copied) target_forms.fixCopiedAnnotations(to_page, from_page, source_forms);
}

// The page's rotation in quarter turns clockwise, 0 to 3, read as PDFium reads it: the stored or
// inherited /Rotate divided by 90 without the remainder (so 135 counts as 90, 45 as 0).
int quarter_turns(QPDFObjectHandle page) {
  QPDFObjectHandle stored = QPDFPageObjectHelper(page).getAttribute("/Rotate", false);
  if (!stored.isNumber()) return 0;
  const double degrees = std::clamp(stored.getNumericValue(), -1e9, 1e9);
  const int quarters = static_cast<int>(static_cast<long long>(degrees) / 90 % 4);
  return quarters < 0 ? quarters + 4 : quarters;
}

int turned(int quarters, bool clockwise) { return clockwise ? (quarters + 1) % 4 : (quarters + 3) % 4; }

// The first listed index that is not a page of a document with `count` pages.
std::optional<std::uint64_t> missing_page(const std::vector<std::uint64_t>& indices, std::size_t count) {
  for (std::uint64_t index : indices)
    if (index >= count) return index;
  return std::nullopt;
}

}  // namespace

Result rotate_pages(Document& document, const std::vector<std::uint64_t>& pages, bool clockwise) {
  std::vector<std::uint64_t> once;
  for (std::uint64_t p : pages)
    if (std::find(once.begin(), once.end(), p) == once.end()) once.push_back(p);
  if (auto missing = missing_page(once, document.pages.size())) return std::unexpected(page_missing_text(*missing));
  if (once.empty()) return {};

  const SharedBytes bytes = document.bytes;
  try {
    auto pdf = open_qpdf(span_of(bytes), document.password);
    const std::vector<QPDFObjectHandle> all = repair_page_counts(*pdf);
    if (auto missing = missing_page(once, all.size())) return std::unexpected(page_missing_text(*missing));
    for (std::uint64_t p : once) {
      QPDFObjectHandle page = all[p];
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90 * turned(quarter_turns(page), clockwise)));
    }
    return commit_qpdf(document, *pdf);
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

Result insert_blank_page(Document& document, std::uint64_t at) {
  float width = 595, height = 842;  // A4 to the nearest point
  const std::uint64_t model = at == 0 ? 0 : at - 1;
  if (model < document.pages.size()) {
    width = document.pages[model].width;
    height = document.pages[model].height;
  }
  const std::uint64_t position = std::min<std::uint64_t>(at, document.pages.size());
  // Through qpdf like the other page-tree changes: PDFium's own page insertion walks the page
  // tree without checking its entries and crashes on a damaged one.
  const SharedBytes bytes = document.bytes;
  try {
    auto pdf = open_qpdf(span_of(bytes), document.password);
    repair_page_counts(*pdf);
    QPDFObjectHandle media_box = QPDFObjectHandle::newArray();
    for (double value : {0.0, 0.0, static_cast<double>(width), static_cast<double>(height)})
      media_box.appendItem(QPDFObjectHandle::newReal(value, 2, true));
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", media_box);
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // No /Contents: a page without one is empty. An empty stream would be written as Flate
    // data of no bytes, or as an encrypted stream without its IV, which readers take for damage.
    QPDFPageDocumentHelper tree(*pdf);
    const std::vector<QPDFPageObjectHelper> all = tree.getAllPages();
    QPDFPageObjectHelper blank(pdf->makeIndirectObject(page));
    if (position < all.size())
      tree.addPageAt(blank, true, all[position]);
    else
      tree.addPage(blank, false);
    return commit_qpdf(document, *pdf);
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

Result delete_page(Document& document, std::uint64_t index) { return delete_pages(document, {index}); }

Result delete_pages(Document& document, std::vector<std::uint64_t> pages) {
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  if (pages.empty()) return {};
  if (pages.size() >= document.pages.size()) return std::unexpected(last_page_text());
  if (pages.back() >= document.pages.size()) return std::unexpected(page_missing_text(pages.back()));
  const SharedBytes bytes = document.bytes;
  try {
    auto pdf = open_qpdf(span_of(bytes), document.password);
    const std::vector<QPDFObjectHandle> all = repair_page_counts(*pdf);
    if (pages.back() >= all.size()) return std::unexpected(page_missing_text(pages.back()));
    QPDFPageDocumentHelper tree(*pdf);
    std::vector<QPDFObjectHandle> removed;
    for (std::uint64_t index : pages) {
      tree.removePage(QPDFPageObjectHelper(all[index]));
      removed.push_back(all[index]);
    }
    drop_references(*pdf, removed);
    return commit_qpdf(document, *pdf);
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

std::expected<std::uint64_t, std::string> insert_pdf(Document& document, std::span<const std::uint8_t> bytes,
                                                     std::uint64_t at) {
  // PDFium decides whether the file is usable, so the reasons read as everywhere else.
  if (auto opened = load_pdf_bytes(bytes, std::nullopt); !opened) {
    if (opened.error().password_required())
      return std::unexpected(std::string(
          tr("The PDF to insert is password protected.", "Die einzufügende PDF ist passwortgeschützt.")));
    return std::unexpected(std::move(opened.error().text));
  }
  const SharedBytes target_bytes = document.bytes;
  try {
    auto source = open_qpdf(bytes, std::nullopt);
    const std::size_t count = source->getAllPages().size();
    if (count == 0) return 0;
    auto target = open_qpdf(span_of(target_bytes), document.password);
    std::vector<std::uint64_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    copy_pages(*target, *source, all, at);
    if (auto committed = commit_qpdf(document, *target, {source.get()}, bytes.size()); !committed)
      return std::unexpected(std::move(committed.error()));
    return count;
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

Result reorder_pages(Document& document, const std::vector<std::uint64_t>& order) {
  const std::size_t n = document.pages.size();
  std::vector<bool> seen(n, false);
  bool permutation = order.size() == n;
  for (std::size_t k = 0; permutation && k < n; ++k) {
    permutation = order[k] < n && !seen[order[k]];
    if (permutation) seen[order[k]] = true;
  }
  if (!permutation)
    return std::unexpected(std::string(tr("The new page order is not valid.", "Die neue Seitenreihenfolge ist ungültig.")));
  bool identity = true;
  for (std::size_t k = 0; k < n; ++k) identity = identity && order[k] == k;
  if (identity) return {};

  const SharedBytes bytes = document.bytes;
  try {
    auto pdf = open_qpdf(span_of(bytes), document.password);
    repair_page_counts(*pdf);
    QPDFPageDocumentHelper pages(*pdf);
    pages.pushInheritedAttributesToPage();
    const std::vector<QPDFPageObjectHelper> old = pages.getAllPages();
    if (old.size() < n) return std::unexpected(std::string(engine_error_text(pdfium::FPDF_ERR_PAGE)));
    // The pages the order covers leave the tree and come back in their new order, before any
    // pages PDFium could not load.
    for (std::size_t i = 0; i < n; ++i) pages.removePage(old[i]);
    for (std::size_t k = 0; k < n; ++k) {
      if (n < old.size()) {
        QPDFPageObjectHelper before(pdf->getAllPages()[k]);
        pages.addPageAt(old[order[k]], true, before);
      } else {
        pages.addPage(old[order[k]], false);
      }
    }
    return commit_qpdf(document, *pdf);
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

Result import_pages_into(Document& document, std::span<const std::uint8_t> bytes,
                         const std::optional<std::string>& password, const std::vector<std::uint64_t>& pages,
                         std::uint64_t at) {
  std::unique_ptr<QPDF> source;
  try {
    source = open_qpdf(bytes, password);
  } catch (const std::exception&) {
    return std::unexpected(copy_failed_text());
  }
  const SharedBytes target_bytes = document.bytes;
  try {
    if (auto missing = missing_page(pages, source->getAllPages().size()))
      return std::unexpected(page_missing_text(*missing));
    if (pages.empty()) return {};
    auto target = open_qpdf(span_of(target_bytes), document.password);
    copy_pages(*target, *source, pages, at);
    return commit_qpdf(document, *target, {source.get()}, bytes.size());
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

std::expected<Bytes, std::string> extract_pages(std::span<const std::uint8_t> bytes,
                                                const std::optional<std::string>& password,
                                                const std::vector<std::uint64_t>& pages) {
  std::unique_ptr<QPDF> source;
  try {
    source = open_qpdf(bytes, password);
  } catch (const std::exception&) {
    return std::unexpected(copy_failed_text());
  }
  try {
    if (auto missing = missing_page(pages, source->getAllPages().size()))
      return std::unexpected(page_missing_text(*missing));
    QPDF target;
    target.setSuppressWarnings(true);
    target.emptyPDF();
    copy_pages(target, *source, pages, 0);
    return write_qpdf(target, {.sources = {source.get()}});
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

std::expected<Bytes, std::string> merge_documents(const std::vector<MergeInput>& inputs) {
  auto failed = [](const MergeInput& input, const std::string& reason) {
    return std::unexpected(fmt::format("{}: {}", input.name, reason));
  };
  std::vector<std::unique_ptr<QPDF>> sources;  // alive until the target is written
  std::vector<QPDF*> source_list;
  try {
    QPDF target;
    target.setSuppressWarnings(true);
    target.emptyPDF();
    for (const MergeInput& input : inputs) {
      if (auto opened = load_pdf_bytes(input.bytes, std::nullopt); !opened) {
        if (opened.error().password_required())
          return failed(input, tr("password protected – open it on its own first and save it without a password.",
                                  "passwortgeschützt – bitte zuerst einzeln öffnen und ohne Passwort speichern."));
        return failed(input, opened.error().text);
      }
      std::unique_ptr<QPDF> source;
      try {
        source = open_qpdf(input.bytes, std::nullopt);
      } catch (const std::exception& e) {
        return failed(input, library_error_text(e));
      }
      const std::size_t count = source->getAllPages().size();
      if (count == 0) return failed(input, no_pages_text());
      std::vector<std::uint64_t> all(count);
      for (std::size_t i = 0; i < count; ++i) all[i] = i;
      try {
        copy_pages(target, *source, all, target.getAllPages().size());
      } catch (const std::exception& e) {
        return failed(input, library_error_text(e));
      }
      source_list.push_back(source.get());
      sources.push_back(std::move(source));
    }
    return write_qpdf(target, {.sources = source_list});
  } catch (const std::exception& e) {
    return std::unexpected(library_error_text(e));
  }
}

}  // namespace qv
