#include "pdf/qpdf_file.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

#include "pdf/ui_language.hpp"

namespace qv {

namespace {

// The end of qpdf's output: appends everything to a byte vector (no buffer in between).
class BytesPipeline final : public Pipeline {
 public:
  explicit BytesPipeline(Bytes& out) : Pipeline("bytes", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t length) override { out_.insert(out_.end(), data, data + length); }
  void finish() override {}

 private:
  Bytes& out_;
};

bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The password forms worth trying: as typed (UTF-8, what AES-256 files use), then, for a
// non-ASCII password, its PDFDocEncoding form, which the older security handlers compare
// against (PDFium converts the same way when it opens such a file).
std::vector<std::string> password_forms(const std::string& password) {
  std::vector<std::string> forms{password};
  if (!is_ascii(password)) {
    std::string pdf_doc;
    if (QUtil::utf8_to_pdf_doc(password, pdf_doc) && pdf_doc != password) forms.push_back(std::move(pdf_doc));
  }
  return forms;
}

// Whether the object, or a direct object inside it, is a string.
bool holds_string(QPDFObjectHandle object) {
  if (object.isString()) return true;
  if (object.isIndirect()) return false;
  if (object.isArray())
    for (QPDFObjectHandle item : object.getArrayAsVector())
      if (holds_string(item)) return true;
  if (object.isDictionary())
    for (auto [key, value] : object.ditems())
      if (holds_string(value)) return true;
  return false;
}

// The offset the file's last `startxref` gives, when the file ends with one.
std::optional<std::size_t> last_xref_offset(std::string_view file) {
  const std::size_t at = file.rfind("startxref", file.size());
  if (at == std::string_view::npos || file.size() - at > 64) return std::nullopt;
  std::size_t i = at + 9;
  while (i < file.size() && (file[i] == ' ' || file[i] == '\r' || file[i] == '\n')) ++i;
  std::size_t offset = 0;
  const auto [end, error] = std::from_chars(file.data() + i, file.data() + file.size(), offset);
  if (error != std::errc() || end == file.data() + i) return std::nullopt;
  return offset;
}

}  // namespace

std::string library_error_text(const std::exception& e) {
  return std::string(tr("PDF library error: ", "Fehler der PDF-Bibliothek: ")) + e.what();
}

std::unique_ptr<QPDF> open_qpdf(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  const std::vector<std::string> forms = password_forms(password.value_or(""));
  for (std::size_t i = 0;; ++i) {
    auto pdf = std::make_unique<QPDF>();  // a QPDF reads one file: a fresh one for each try
    pdf->setSuppressWarnings(true);
    try {
      pdf->processMemoryFile("PDF", reinterpret_cast<const char*>(bytes.data()), bytes.size(), forms[i].c_str());
      return pdf;
    } catch (const QPDFExc& e) {
      if (e.getErrorCode() != qpdf_e_password || i + 1 == forms.size()) throw;
    }
  }
}

Bytes write_qpdf(QPDF& pdf, const QpdfWriteOptions& options) {
  // qpdf writes the trailer's /Size only where the trailer has one, which a file whose
  // cross-reference table had to be rebuilt may lack; without it readers call the file damaged.
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  Bytes out;
  out.reserve(options.expected_size + options.expected_size / 16 + 4096);
  BytesPipeline pipeline(out);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  for (QPDF* source : options.sources)
    writer.setMinimumPDFVersion(source->getPDFVersion(), source->getExtensionLevel());
  writer.write();
  return out;
}

std::optional<Bytes> append_update(std::span<const std::uint8_t> bytes, QPDF& pdf,
                                   const std::vector<QPDFObjGen>& changed) {
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::optional<std::size_t> previous = last_xref_offset(file);
  if (!previous || *previous >= file.size() || file.substr(*previous, 4) != "xref") return std::nullopt;
  std::vector<QPDFObjGen> ids(changed);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<QPDFObjectHandle> objects;
  for (const QPDFObjGen& id : ids) {
    QPDFObjectHandle object = pdf.getObjectByObjGen(id);
    // An object is written from its value, which for a stream leaves out its data.
    if (object.isStream() || (pdf.isEncrypted() && holds_string(object))) return std::nullopt;
    objects.push_back(object);
  }

  std::string update = file.empty() || file.back() == '\n' || file.back() == '\r' ? "" : "\n";
  std::vector<std::size_t> offsets;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    offsets.push_back(file.size() + update.size());
    update += std::to_string(ids[k].getObj()) + " " + std::to_string(ids[k].getGen()) + " obj\n" +
              objects[k].unparseResolved() + "\nendobj\n";
  }
  const std::size_t xref = file.size() + update.size();
  update += "xref\n";
  char entry[32];
  for (std::size_t k = 0; k < ids.size(); ++k) {
    update += std::to_string(ids[k].getObj()) + " 1\n";
    std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", offsets[k], ids[k].getGen());
    update += entry;
  }
  QPDFObjectHandle trailer = pdf.getTrailer().shallowCopy();
  trailer.removeKey("/Prev");
  trailer.removeKey("/XRefStm");
  long long size = trailer.getKey("/Size").isInteger() ? trailer.getKey("/Size").getIntValue() : 0;
  for (const QPDFObjGen& id : ids) size = std::max<long long>(size, id.getObj() + 1LL);
  trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
  trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(static_cast<long long>(*previous)));
  update += "trailer\n" + trailer.unparse() + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

  Bytes out;
  out.reserve(bytes.size() + update.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), update.begin(), update.end());
  return out;
}

}  // namespace qv
