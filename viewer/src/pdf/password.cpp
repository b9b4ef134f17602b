#include "pdf/password.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "pdf/pdfium.hpp"

namespace qv {
namespace {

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

// Reads the file from memory with the first password form that opens it. qpdf's warnings
// (about damage it repairs) are not shown. Throws what qpdf throws for the last form. The
// bytes must outlive the result: qpdf reads from them.
std::unique_ptr<QPDF> read_with_password(std::span<const std::uint8_t> bytes, const std::string& password) {
  const std::vector<std::string> forms = password_forms(password);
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

Bytes buffer_bytes(const std::shared_ptr<Buffer>& buffer) {
  const unsigned char* data = buffer->getBuffer();
  return Bytes(data, data + buffer->getSize());
}

}  // namespace

std::expected<Bytes, std::string> rewrite_with_password(std::span<const std::uint8_t> bytes,
                                                        const std::optional<std::string>& old_password,
                                                        const std::optional<std::string>& new_password) {
  try {
    std::unique_ptr<QPDF> pdf = read_with_password(bytes, old_password.value_or(""));
    QPDFWriter writer(*pdf);
    writer.setOutputMemory();
    if (new_password && !new_password->empty()) {
      // qpdf draws the file key and the /ID from the system's secure random source.
      writer.setR6EncryptionParameters(new_password->c_str(), new_password->c_str(), /*accessibility*/ true,
                                       /*extract*/ true, /*assemble*/ true, /*annotate and form*/ true,
                                       /*form filling*/ true, /*modify other*/ true, qpdf_r3p_full,
                                       /*encrypt metadata*/ true);
    } else {
      writer.setPreserveEncryption(false);
    }
    writer.write();
    return buffer_bytes(writer.getBufferSharedPointer());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> apply_password(Document& document, std::optional<std::string> new_password) {
  if (new_password && new_password->empty()) new_password.reset();
  const Bytes empty;
  auto rewritten = rewrite_with_password(document.bytes ? *document.bytes : empty, document.password, new_password);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  return reload_with_password(document, share_bytes(std::move(*rewritten)), std::move(new_password));
}

std::expected<Bytes, std::string> decrypt_document_bytes(Bytes bytes, const std::optional<std::string>& password) {
  {
    auto opened = load_pdf_bytes(bytes, password);
    if (opened && pdfium::FPDF_GetSecurityHandlerRevision(opened->get()) == -1) return bytes;
  }
  return rewrite_with_password(bytes, password, std::nullopt);
}

}  // namespace qv
