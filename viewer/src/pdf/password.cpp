/*
 * Both entry points below lead to rewrite_with_password, which parses the bytes with qpdf and
 * writes them to memory. One passes a document's current bytes on and reloads the document from
 * the result; the other first asks PDFium whether a rewrite is needed. Failures come back as text
 * in std::expected.
 */
#include "pdf/password.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <utility>

#include "pdf/pdfium.hpp"
#include "pdf/qpdf_file.hpp"

namespace qv {
namespace {

Bytes buffer_bytes(const std::shared_ptr<Buffer>& buffer) {
  // Copied out, because the memory belongs to the Buffer and goes with its last shared pointer.
  const unsigned char* data = buffer->getBuffer();
  return Bytes(data, data + buffer->getSize());
}

}  // namespace

std::expected<Bytes, std::string> rewrite_with_password(std::span<const std::uint8_t> bytes,
                                                        const std::optional<std::string>& old_password,
                                                        const std::optional<std::string>& new_password) {
  try {
    std::unique_ptr<QPDF> pdf = open_qpdf(bytes, old_password);
    QPDFWriter writer(*pdf);
    writer.setOutputMemory();
    if (new_password && !new_password->empty()) {
      // qpdf draws the file key and the /ID from the system's secure random source.
      writer.setR6EncryptionParameters(new_password->c_str(), new_password->c_str(), /*accessibility*/ true,
                                       /*extract*/ true, /*assemble*/ true, /*annotate and form*/ true,
                                       /*form filling*/ true, /*modify other*/ true, qpdf_r3p_full,
                                       /*encrypt metadata*/ true);
    } else {
      // QPDFWriter keeps the input's encryption by default, so without this call the old password
      // would stay in force.
      writer.setPreserveEncryption(false);
    }
    writer.write();
    return buffer_bytes(writer.getBufferSharedPointer());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<void, std::string> apply_password(Document& document, std::optional<std::string> new_password) {
  // An empty string becomes no password here, so the reload is told the same as the writer, which
  // leaves such output unencrypted.
  if (new_password && new_password->empty()) new_password.reset();
  const Bytes empty;
  auto rewritten = rewrite_with_password(document.bytes ? *document.bytes : empty, document.password, new_password);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  return reload_with_password(document, share_bytes(std::move(*rewritten)), std::move(new_password));
}

std::expected<Bytes, std::string> decrypt_document_bytes(Bytes bytes, const std::optional<std::string>& password) {
  {
    // Revision -1 is PDFium's answer for an unprotected document. Bytes PDFium cannot open also go
    // on to the rewrite, where qpdf supplies the error text.
    auto opened = load_pdf_bytes(bytes, password);
    if (opened && pdfium::FPDF_GetSecurityHandlerRevision(opened->get()) == -1) return bytes;
  }
  return rewrite_with_password(bytes, password, std::nullopt);
}

}  // namespace qv
