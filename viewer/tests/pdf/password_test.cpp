// Setting, changing and removing passwords, checked through PDFium (who can open the result)
// and qpdf (what security handler the result carries).

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <memory>
#include <optional>
#include <string>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/password.hpp"

namespace qv {
namespace {

using PasswordTest = test::PdfiumTest;
using OptText = std::optional<std::string>;

// The security handler as qpdf reads it with `password`.
struct Handler {
  // The defaults describe an unprotected file: read_handler returns them untouched when there is
  // no encryption, so the other fields mean something only when this is true.
  bool encrypted = false;
  int v = 0, r = 0;
  long long p = 0;
  std::string cfm, stmf, strf;
  bool encrypt_metadata = false;
  // Which of the two roles the opening password fits. Both can be true at once.
  bool user_matched = false, owner_matched = false;
  // The file's encryption key as raw bytes, kept to check its length and to compare two outputs.
  std::string key;
};

// Throws if the bytes can't be parsed or the password doesn't fit, so call it only with a password
// known to open the file. QPDF reads from the caller's buffer without copying it, which works
// because `bytes` outlives the local QPDF.
Handler read_handler(const Bytes& bytes, const std::string& password) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("out", reinterpret_cast<const char*>(bytes.data()), bytes.size(), password.c_str());
  Handler h;
  h.encrypted = pdf.isEncrypted();
  // The lookups below need an /Encrypt dictionary, which a plain file doesn't have.
  if (!h.encrypted) return h;
  QPDFObjectHandle enc = pdf.getTrailer().getKey("/Encrypt");
  h.v = enc.getKey("/V").getIntValueAsInt();
  h.r = enc.getKey("/R").getIntValueAsInt();
  h.p = enc.getKey("/P").getIntValue();
  // Named crypt filters came with V4, so this path suits AES files but not older RC4 ones.
  h.cfm = enc.getKey("/CF").getKey("/StdCF").getKey("/CFM").getName();
  h.stmf = enc.getKey("/StmF").getName();
  h.strf = enc.getKey("/StrF").getName();
  QPDFObjectHandle em = enc.getKey("/EncryptMetadata");
  h.encrypt_metadata = em.isNull() || em.getBoolValue();  // absent means true
  h.user_matched = pdf.userPasswordMatched();
  h.owner_matched = pdf.ownerPasswordMatched();
  h.key = pdf.getEncryptionKey();
  return h;
}

// Returns void because ASSERT_TRUE requires it. A failed ASSERT leaves just this helper, and the
// calling test goes on.
void expect_aes256_handler(const Bytes& bytes, const std::string& password, const std::string& what) {
  const Handler h = read_handler(bytes, password);
  ASSERT_TRUE(h.encrypted) << what;
  // V 5 with R 6 is the AES-256 scheme of PDF 2.0. The /AESV3 filter must then be named for both
  // streams and strings, or one of them would be left outside the encryption.
  EXPECT_EQ(h.v, 5) << what;
  EXPECT_EQ(h.r, 6) << what;
  // -4 has all bits set except the lowest two, which the PDF standard reserves as zero, so no
  // permission is withheld.
  EXPECT_EQ(h.p, -4) << what;
  EXPECT_EQ(h.cfm, "/AESV3") << what;
  EXPECT_EQ(h.stmf, "/StdCF") << what;
  EXPECT_EQ(h.strf, "/StdCF") << what;
  EXPECT_TRUE(h.encrypt_metadata) << what;
  // user = owner password: the one password matches both
  EXPECT_TRUE(h.user_matched) << what;
  EXPECT_TRUE(h.owner_matched) << what;
  // 32 bytes are the 256 bits of the key.
  EXPECT_EQ(h.key.size(), 32u) << what;
}

bool opens_with(const Bytes& bytes, const OptText& password) { return load_pdf_bytes(bytes, password).has_value(); }

// True only when loading without a password fails for the password's sake. Damaged bytes give
// false as well, and the && keeps error() from being read after a success.
bool needs_password(const Bytes& bytes) {
  auto opened = load_pdf_bytes(bytes, std::nullopt);
  return !opened && opened.error().password_required();
}

// The text poppler reads from the PDF, opened with `password` (an independent reader).
std::string pdftotext_with(const Bytes& bytes, const std::string& password) {
  // Must live until the command has run, as the file is in this directory.
  test::TempDir dir;
  const auto path = dir.write("in.pdf", bytes);
  // "-upw" passes the user password and the final "-" sends the text to standard output. For an
  // unprotected file the password is empty.
  const auto result = test::run_command({"pdftotext", "-upw", password, path.string(), "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

TEST_F(PasswordTest, RewriteTable) {
  const Bytes plain = test::text_pdf({"Hello"});
  const Bytes protected_bytes = test::protected_pdf();
  struct Case {
    const char* name;
    // A reference, not a copy: the content check below compares its address with that of `plain`
    // to choose the expected text. With a copy the addresses would never match.
    const Bytes& input;
    OptText old_password, new_password;
  };
  const Case cases[] = {
      {"set", plain, std::nullopt, "neu-1"},
      {"change", protected_bytes, test::PROTECTED_PASSWORD, "anders-2"},
      {"non-ASCII password", plain, std::nullopt, "päss€Ł"},
      {"remove with none", protected_bytes, test::PROTECTED_PASSWORD, std::nullopt},
      {"remove with empty", protected_bytes, test::PROTECTED_PASSWORD, ""},
      {"plain stays plain", plain, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto out = rewrite_with_password(c.input, c.old_password, c.new_password);
    // The message is evaluated only when the assertion fails, so error() isn't called on a result
    // that holds a value.
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    // An empty new password means the same as none: the output is unprotected. "remove with empty"
    // takes this path.
    const bool protect = c.new_password && !c.new_password->empty();
    if (protect) {
      EXPECT_TRUE(needs_password(*out)) << c.name;
      EXPECT_TRUE(opens_with(*out, c.new_password)) << c.name;
      // Present only when a protected file changes its password. The old one must stop working,
      // not merely be joined by the new one.
      if (c.old_password) {
        EXPECT_FALSE(opens_with(*out, c.old_password)) << c.name;
      }
      expect_aes256_handler(*out, *c.new_password, c.name);
    } else {
      // Checked twice, since PDFium opening the file without a password doesn't prove it is
      // unencrypted: a file with an empty user password would open too.
      EXPECT_TRUE(opens_with(*out, std::nullopt)) << c.name;
      EXPECT_FALSE(read_handler(*out, "").encrypted) << c.name;
    }
    // the content survives
    const std::string text = pdftotext_with(*out, protect ? *c.new_password : "");
    EXPECT_NE(text.find(&c.input == &plain ? "Hello" : test::PROTECTED_TEXT), std::string::npos) << c.name;
  }
}

TEST_F(PasswordTest, EveryRewriteDrawsAFreshKey) {
  const Bytes plain = test::text_pdf({"Hello"});
  const Bytes a = rewrite_with_password(plain, {}, "same").value();
  const Bytes b = rewrite_with_password(plain, {}, "same").value();
  // Input and password are equal, so a difference can only come from fresh random data. In the R6
  // scheme the password wraps a random file key instead of producing it.
  EXPECT_NE(read_handler(a, "same").key, read_handler(b, "same").key);
}

TEST_F(PasswordTest, WrongOldPasswordGivesTheLibrarysTextAndChangesNothing) {
  auto out = rewrite_with_password(test::protected_pdf(), std::string("falsch"), std::string("neu"));
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().find("invalid password"), std::string::npos) << out.error();

  // Opened with the right password first, so that the document is valid and only the stored
  // password is wrong when apply_password runs.
  Document doc = test::open_fixture(test::protected_pdf(), test::PROTECTED_PASSWORD);
  doc.password = "falsch";  // as if the stored password no longer fit the bytes
  // Taken before the failing call. Bytes, password and encrypted flag must all stay as they were,
  // so a failure can't leave the document half changed.
  const SharedBytes before = doc.bytes;
  auto applied = apply_password(doc, std::string("neu"));
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().find("invalid password"), std::string::npos) << applied.error();
  EXPECT_EQ(doc.bytes, before);
  EXPECT_EQ(doc.password, "falsch");
  EXPECT_TRUE(doc.encrypted);
}

TEST_F(PasswordTest, DamagedBytesGiveTheLibrarysText) {
  // Six bytes without any PDF structure. The failure has to arrive as an error value with text,
  // not as an exception.
  const Bytes garbage{'n', 'o', ' ', 'p', 'd', 'f'};
  auto out = rewrite_with_password(garbage, {}, std::string("x"));
  ASSERT_FALSE(out);
  EXPECT_FALSE(out.error().empty());
}

TEST_F(PasswordTest, ApplyPasswordReloadsTheDocument) {
  Document doc = test::open_fixture(test::text_pdf({"Hello"}));
  // Success replaces the bytes and updates the flag, password and page list together. The checks
  // below cover each of them, because stale pages or a stale password would no longer fit the new
  // bytes.
  ASSERT_TRUE(apply_password(doc, std::string("geheim")));
  EXPECT_TRUE(doc.encrypted);
  EXPECT_EQ(doc.password, "geheim");
  EXPECT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(needs_password(*doc.bytes));
  expect_aes256_handler(*doc.bytes, "geheim", "apply");

  // Keeps the protected version past the next call. It must still open with its password at the
  // end, so removing the protection may not alter bytes that someone else holds.
  const SharedBytes protected_bytes = doc.bytes;
  ASSERT_TRUE(apply_password(doc, std::string("")));  // empty counts as none
  EXPECT_FALSE(doc.encrypted);
  EXPECT_EQ(doc.password, std::nullopt);
  EXPECT_TRUE(opens_with(*doc.bytes, std::nullopt));
  EXPECT_TRUE(opens_with(*protected_bytes, std::string("geheim")));
}

TEST_F(PasswordTest, OlderHandlerWithNonAsciiPasswordOpensWithTheTypedText) {
  // AES-128 (R4) compares passwords in PDFDocEncoding; the user types UTF-8.
  const std::string typed = "Schlüssel";
  const Bytes plain = test::text_pdf({"Hello"});
  QPDF source;
  // QPDF reads objects on demand, so `plain` must stay alive until the writer has finished.
  source.processMemoryFile("in", reinterpret_cast<const char*>(plain.data()), plain.size());
  QPDFWriter writer(source);
  writer.setOutputMemory();
  // The ü is two bytes in UTF-8 but one in PDFDocEncoding, so the file is keyed with different
  // bytes from those the user types.
  const std::string pdf_doc = QUtil::utf8_to_pdf_doc(typed);
  // The first six flags grant permissions. After the print level come metadata encryption and AES,
  // and with the last one false the file would use RC4.
  writer.setR4EncryptionParametersInsecure(pdf_doc.c_str(), pdf_doc.c_str(), true, true, true, true, true, true,
                                           qpdf_r3p_full, true, true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  // Copies the result out of the writer's buffer, which is available only after write().
  const Bytes r4(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  // Proves the premise before the real check: the file opens with the typed text in PDFium, so a
  // failure below lies in the rewrite.
  ASSERT_TRUE(opens_with(r4, typed));  // PDFium accepts the typed text

  // The rewrite gets the UTF-8 text and has to find the older encoding by itself.
  auto out = rewrite_with_password(r4, typed, std::nullopt);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(opens_with(*out, std::nullopt));
}

TEST_F(PasswordTest, DecryptDocumentBytes) {
  const Bytes plain = test::text_pdf({"Hello"});
  auto same = decrypt_document_bytes(plain, std::nullopt);
  ASSERT_TRUE(same) << same.error();
  // An unprotected document comes back byte for byte, not merely with equal content, and a
  // password given for it is ignored.
  EXPECT_EQ(*same, plain);
  auto same_with_password = decrypt_document_bytes(plain, std::string("unused"));
  ASSERT_TRUE(same_with_password);
  EXPECT_EQ(*same_with_password, plain);

  auto opened = decrypt_document_bytes(test::protected_pdf(), std::string(test::PROTECTED_PASSWORD));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opens_with(*opened, std::nullopt));
  EXPECT_FALSE(read_handler(*opened, "").encrypted);
  EXPECT_NE(test::pdftotext(*opened).find(test::PROTECTED_TEXT), std::string::npos);

  // Decryption reports a wrong password in the same words as the rewrite does.
  auto wrong = decrypt_document_bytes(test::protected_pdf(), std::string("falsch"));
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("invalid password"), std::string::npos) << wrong.error();
}

}  // namespace
}  // namespace qv
