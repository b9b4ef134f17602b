#include "pdf/qpdf_io.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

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

}  // namespace

std::unique_ptr<QPDF> open_qpdf(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile("PDF", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                         password ? password->c_str() : nullptr);
  return pdf;
}

Bytes write_qpdf(QPDF& pdf, const std::vector<QPDF*>& sources, std::size_t expected_size) {
  // qpdf writes the trailer's /Size only where the trailer has one, which a file whose
  // cross-reference table had to be rebuilt may lack; without it readers call the file damaged.
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (!trailer.hasKey("/Size")) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  Bytes out;
  out.reserve(expected_size + expected_size / 16 + 4096);
  BytesPipeline pipeline(out);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  for (QPDF* source : sources) writer.setMinimumPDFVersion(source->getPDFVersion(), source->getExtensionLevel());
  writer.write();
  return out;
}

std::string library_error_text(const std::exception& e) {
  return std::string(tr("PDF library error: ", "Fehler der PDF-Bibliothek: ")) + e.what();
}

}  // namespace qv
