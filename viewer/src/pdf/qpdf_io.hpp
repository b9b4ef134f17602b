#pragma once
// Reading PDF bytes into qpdf and writing them out again: the ground of every change made on
// the PDF's object model (page structure, content edits, the objects of fonts we embed).

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"

namespace qv {

// A qpdf reading of bytes that stay alive (and unchanged) at least as long as it. Warnings are
// not printed; damaged files are recovered where qpdf can. Throws what qpdf throws.
std::unique_ptr<QPDF> open_qpdf(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password);

// Writes `pdf` into new bytes, at least at the PDF versions of `sources`; `expected_size` is
// what the output is likely to need. A file read with encryption is written with the same
// encryption; a new file is written without. Throws what qpdf throws.
Bytes write_qpdf(QPDF& pdf, const std::vector<QPDF*>& sources = {}, std::size_t expected_size = 0);

// `bytes` (which `pdf` was read from) with an incremental update appended that gives the
// indirect objects `changed` the values they now have in `pdf`: the file is not written anew,
// so this costs no more for a large file than for a small one. None when the file does not end
// with a cross-reference table (a stream one, say), or when an object holds a string and the
// file is encrypted (it would have to be encrypted too); write_qpdf then. Throws what qpdf
// throws.
std::optional<Bytes> append_update(std::span<const std::uint8_t> bytes, QPDF& pdf,
                                   const std::vector<QPDFObjGen>& changed);

// The text for an exception qpdf threw, in the interface language.
std::string library_error_text(const std::exception& e);

inline std::span<const std::uint8_t> span_of(const SharedBytes& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

}  // namespace qv
