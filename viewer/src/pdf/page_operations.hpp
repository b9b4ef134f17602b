#pragma once
// Changing the page structure of a PDF: turning, deleting and inserting pages, putting them in
// a new order, copying pages into an open document, making a PDF of listed pages, and merging
// several PDFs into one.
//
// The operations on a Document end by installing new bytes: its `bytes` and `pages` then describe
// the new state, and a protected document stays protected with the same password. When one
// fails, the Document is as it was before. Results are success or an error text in the interface
// language.
//
// Whatever changes pages keeps the file sound: a page tree whose counts lie is repaired first, a
// deleted page leaves nothing pointing at it (outline entries keep their titles without a
// destination; a tagged file's structure lets go of its content), links between copied pages
// lead to the same pages as in their own file, and copied pages bring no structure keys along
// (their file's structure, like its outline, is not carried over).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/document.hpp"

namespace qv {

// Turns each listed page by 90 degrees clockwise or counter-clockwise; a page listed twice
// turns once, and a list naming a missing page changes nothing. The rotation is read as PDFium
// shows it: the page's own or inherited /Rotate in whole quarter turns (135 counts as 90).
std::expected<void, std::string> rotate_pages(Document& document, const std::vector<std::uint64_t>& pages,
                                              bool clockwise);

// Deletes one page; refuses to delete the last one ("The last page cannot be deleted.").
std::expected<void, std::string> delete_page(Document& document, std::uint64_t index);

// Deletes the listed pages (any order, repeats allowed) in one rewrite: all of them or, on a
// failure, none. Refused when they are every page of the document ("The last page cannot be
// deleted.") or when one is missing; an empty list changes nothing.
std::expected<void, std::string> delete_pages(Document& document, std::vector<std::uint64_t> pages);

// Inserts all pages of another (unprotected) PDF before position `at` (beyond the end: at the
// end); the result is the number of pages inserted. A PDF without pages inserts nothing and
// leaves the document untouched.
std::expected<std::uint64_t, std::string> insert_pdf(Document& document, std::span<const std::uint8_t> bytes,
                                                     std::uint64_t at);

// Inserts an empty page at position `at`, as large as the page before it as displayed (page 0
// for position 0; 595 × 842 when there is no such page), with rotation 0.
std::expected<void, std::string> insert_blank_page(Document& document, std::uint64_t at);

// Puts the pages in a new order: position k receives the page that was at order[k]. An order
// that is not a permutation of all pages is refused; the identity changes nothing.
std::expected<void, std::string> reorder_pages(Document& document, const std::vector<std::uint64_t>& order);


// Copies the listed pages of another PDF (opened with `password`) into the document, the k-th
// listed page going to position at + k.
std::expected<void, std::string> import_pages_into(Document& document, std::span<const std::uint8_t> bytes,
                                                   const std::optional<std::string>& password,
                                                   const std::vector<std::uint64_t>& pages, std::uint64_t at);

// A new, unprotected PDF of the listed pages of `bytes` (opened with `password`), in list order.
std::expected<Bytes, std::string> extract_pages(std::span<const std::uint8_t> bytes,
                                                const std::optional<std::string>& password,
                                                const std::vector<std::uint64_t>& pages);

// One input of merge_documents: its display name and a view of its PDF bytes, which the
// caller keeps alive during the call.
struct MergeInput {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// A new, unprotected PDF holding all pages of each input in order. Each input is opened without
// a password; an input that needs one, does not open or has no pages fails with its name in
// front of the reason.
std::expected<Bytes, std::string> merge_documents(const std::vector<MergeInput>& inputs);

}  // namespace qv
