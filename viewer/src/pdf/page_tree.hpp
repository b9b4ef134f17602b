#pragma once
// Keeping a qpdf reading of a PDF sound while its pages change: page-tree counts that match the
// pages, nothing left pointing at a page that was taken out, and links between copied pages
// that still arrive where they did in their own file.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <utility>
#include <vector>

namespace qv {

// Sets the /Count of every node of the page tree to the number of pages below it, as qpdf finds
// them (a file whose counts lie cannot otherwise be changed through qpdf). Returns the pages.
std::vector<QPDFObjectHandle> repair_page_counts(QPDF& pdf);

// After `removed` left the page tree: drops everything that still points at those pages, so
// that they and their annotations are no longer written. Destinations (outline entries, links,
// GoTo actions, the open action) that lead to them lose their destination or action, named
// destinations of them are removed, form fields whose widgets were all on them leave the form,
// the structure tree lets go of their content (prune_structure), and any other reference to
// them, to their annotations or to the structure elements that went becomes null.
void drop_references(QPDF& pdf, const std::vector<QPDFObjectHandle>& removed);

// A page of `source` and its copy in the file being built.
using CopiedPage = std::pair<QPDFObjectHandle, QPDFObjectHandle>;

// After the pages of `source` were copied (all of them first: qpdf makes a link to a page it has
// not copied yet null): the links on the copies lead to the copies of their targets again, named
// destinations resolved in `source`. A link to a page that was not copied loses its destination.
void relink_copied_pages(QPDF& source, const std::vector<CopiedPage>& copied);

}  // namespace qv
