#pragma once
// Reading PDF bytes with qpdf and writing a qpdf document back into bytes, and telling its
// objects apart: what the page operations, the structure upkeep, the line edit and the marks
// writer share.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "pdf/bytes.hpp"

namespace qv {

// The bytes a shared buffer holds (none for none).
inline std::span<const std::uint8_t> span_of(const SharedBytes& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

// The text for an exception qpdf threw, in the interface language.
std::string library_error_text(const std::exception& e);

// Objects of one qpdf reading, by object number.
using ObjectSet = std::set<QPDFObjGen>;

// Whether `object` is an object of its own (not a direct value) listed in `set`.
inline bool is_one_of(const QPDFObjectHandle& object, const ObjectSet& set) {
  return object.isIndirect() && set.count(object.getObjGen()) > 0;
}

// A qpdf reading of bytes that stay alive (and unchanged) at least as long as it, opened with
// the password as typed (none: the empty password) or, for a non-ASCII password, in the
// PDFDocEncoding form that the older security handlers compare. Warnings are not printed;
// damaged files are recovered where qpdf can. Throws what qpdf throws (for the last form).
std::unique_ptr<QPDF> open_qpdf(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password);

struct QpdfWriteOptions {
  // The output's version is at least that of each of these readings.
  std::vector<QPDF*> sources;
  // What the output is likely to need, reserved up front.
  std::size_t expected_size = 0;
};

// Writes `pdf` into new bytes. A file read with encryption is written with the same security
// handler and key; a new file is written without. Object streams are kept as read; streams
// stored without a filter, or in an older one (LZW, ASCII hex and base-85), are compressed with
// Flate. Throws what qpdf throws.
Bytes write_qpdf(QPDF& pdf, const QpdfWriteOptions& options = {});

// `bytes` (which `pdf` was read from) with an incremental update appended that gives the
// indirect objects `changed` the values they now have in `pdf`: the file is not written anew,
// so this costs no more for a large file than for a small one. None when the file does not end
// with a cross-reference table (a stream one, say), when an object is a stream, or when an
// object holds a string and the file is encrypted (it would have to be encrypted too);
// write_qpdf then. Throws what qpdf throws.
std::optional<Bytes> append_update(std::span<const std::uint8_t> bytes, QPDF& pdf,
                                   const std::vector<QPDFObjGen>& changed);

}  // namespace qv
