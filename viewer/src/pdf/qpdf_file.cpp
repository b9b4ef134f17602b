#include "pdf/qpdf_file.hpp"

#include <qpdf/PDFVersion.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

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

// "major.minor" as a version; 0.0 for anything else.
PDFVersion parse_version(const std::string& text) {
  int major = 0, minor = 0;
  if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2) return PDFVersion(0, 0);
  return PDFVersion(major, minor);
}

// The version a file says it has: its header's, or its catalog's /Version when that is later.
PDFVersion stated_version(QPDF& pdf) {
  PDFVersion version = parse_version(pdf.getPDFVersion());
  QPDFObjectHandle catalog_version = pdf.getRoot().getKey("/Version");
  if (catalog_version.isName()) version.updateIfGreater(parse_version(catalog_version.getName().substr(1)));
  return version;
}

}  // namespace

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
  if (options.object_streams) writer.setObjectStreamMode(qpdf_o_generate);
  if (options.keep_stream_data) writer.setDecodeLevel(qpdf_dl_none);
  writer.write();
  return out;
}

Bytes compact_pdf_bytes(Bytes bytes, const std::optional<std::string>& password) {
  try {
    Bytes compact;
    {
      std::unique_ptr<QPDF> pdf = open_qpdf(bytes, password);
      // Object streams need version 1.5; an older file (PDF/A-1 forbids them) keeps its objects
      // on their own and only has its uncompressed streams compressed.
      const bool object_streams = !(stated_version(*pdf) < PDFVersion(1, 5));
      compact = write_qpdf(*pdf, {.expected_size = bytes.size(),
                                  .object_streams = object_streams,
                                  .keep_stream_data = true});
    }
    if (compact.size() < bytes.size()) return compact;
  } catch (const std::exception&) {
    // qpdf could not read or write what PDFium wrote: PDFium's bytes stand.
  }
  return bytes;
}

}  // namespace qv
