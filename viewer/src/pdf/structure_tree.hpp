#pragma once
// Keeping the logical structure of a tagged PDF true while its pages change. The structure
// tree (the catalog's /StructTreeRoot) holds elements whose content items are marked content
// on a page (an MCID, on the page of the element's /Pg or of a marked-content reference's own),
// or whole objects (an annotation or XObject, through an object reference). A page's
// /StructParents key, and an annotation's or XObject's /StructParent key, find their elements
// again through the ParentTree, a number tree from key to elements.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <vector>

namespace qv {

// After the pages `removed_pages` left the page tree, and with them the objects
// `removed_objects` (their annotations): the structure no longer holds anything of them. Content
// items on those pages and object references to those objects leave their elements; an element
// left without content items goes too (also one whose own /Pg page went and that holds nothing
// else), and the ParentTree and the ID tree no longer lead to it. The ParentTree entries of the
// removed pages and objects are dropped, unless a page that stays (or one of its annotations)
// has the same key. Elements that stay lose a /Pg that names a removed page. Returns the
// elements that went, so that references to them can be dropped too. A file without a
// structure tree is left alone.
std::set<QPDFObjGen> prune_structure(QPDF& pdf, const std::vector<QPDFObjectHandle>& removed_pages,
                                     const std::set<QPDFObjGen>& removed_objects);

// Pages copied from another file do not bring its structure along: the copies, their
// annotations and the XObjects they draw (form XObjects inside them too, and annotation
// appearances) lose their /StructParents and /StructParent keys, which would otherwise find the
// elements of other pages in the file they were copied into.
void detach_structure(const std::vector<QPDFObjectHandle>& copies);

}  // namespace qv
