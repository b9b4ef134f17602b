// What a save writes: about as many bytes as the file had, its protection kept, sound for
// independent readers (qpdf, mutool, pdftotext).

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document_save.hpp"
#include "pdf/qpdf_file.hpp"
#include "pdf/text_layout.hpp"

namespace qv {
namespace {

// The marks saved here hold no text, so nothing is laid out.
struct NoTextLayouter final : TextLayouter {
  SharedLaidOutText layout(TextFont, std::string_view, float, Rgba) const override {
    ADD_FAILURE() << "text laid out for marks without text";
    return std::make_shared<const LaidOutText>();
  }
};

class SaveTest : public test::PdfiumTest {
 protected:
  // The bytes a save of the state writes over its file.
  Bytes save(DocumentState& state) {
    state.document->path = "/saved/here.pdf";
    Bytes written;
    SaveHooks hooks;
    hooks.write_file_atomic = [&](const std::filesystem::path&, std::span<const std::uint8_t> bytes) {
      written.assign(bytes.begin(), bytes.end());
      return std::expected<void, std::string>();
    };
    hooks.finish_save = [](const std::filesystem::path&, const std::string&) {};
    if (!save_marked_document(state, {.arial_loaded = true}, NoTextLayouter(), hooks))
      throw std::runtime_error(state.error.value_or("not saved"));
    return written;
  }
};

// `pdf` written by qpdf with its objects packed into object streams, as pdfTeX, dvipdfmx and
// other producers write theirs.
Bytes with_object_streams(const Bytes& pdf) {
  QPDF reading;
  reading.processMemoryFile("fixture", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  QPDFWriter writer(reading);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

struct FileShape {
  std::string version;  // the header's
  bool object_streams = false;
  int security_revision = 0;  // 0: not encrypted
};

FileShape shape_of(const Bytes& pdf, const std::optional<std::string>& password) {
  QPDF reading;
  reading.processMemoryFile("saved", reinterpret_cast<const char*>(pdf.data()), pdf.size(),
                            password ? password->c_str() : nullptr);
  FileShape shape{reading.getPDFVersion(), false, 0};
  for (const auto& [object, entry] : reading.getXRefTable()) shape.object_streams |= entry.getType() == 2;
  int revision = 0, permissions = 0;
  if (reading.isEncrypted(revision, permissions)) shape.security_revision = revision;
  return shape;
}

// Saving with nothing changed, or with marks only, gives a file at most 5 % larger than the
// original (plus what the marks themselves need) in the original's shape: packed objects stay
// packed from version 1.5 on (a version 1.4 file, as PDF/A-1 must be, gets no object streams),
// and a protected file keeps its security handler and password.
TEST_F(SaveTest, ASaveIsAboutAsLargeAsTheFileAndKeepsItsShape) {
  const std::string password = test::PROTECTED_PASSWORD;
  const Bytes text = with_object_streams(test::running_text_pdf(6));
  const Bytes labelled = with_object_streams(
      test::sized_pages_pdf(std::vector<std::pair<double, double>>(60, {595, 842})));
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
  };
  const std::vector<Case> cases = {
      {"running text, object streams", text, std::nullopt},
      {"60 short pages, object streams", labelled, std::nullopt},
      {"60 short pages, object streams, AES-256", test::encrypt_aes256(labelled, password, password), password},
      {"60 short pages, object streams, AES-128", test::encrypt_aes128(labelled, password), password},
      {"version 1.4, no object streams", test::sized_pages_pdf(std::vector<std::pair<double, double>>(60, {595, 842})),
       std::nullopt},
  };
  // A cover and a pen stroke: a few hundred bytes of content and a graphics state.
  constexpr std::size_t MARKS_BYTES = 2048;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileShape original = shape_of(c.bytes, c.password);
    const std::string original_text = c.password ? "" : test::pdftotext(c.bytes);
    for (bool marked : {false, true}) {
      SCOPED_TRACE(marked ? "with marks" : "no change");
      DocumentState state;
      state.document = test::open_fixture(c.bytes, c.password);
      if (marked) {
        state.elements = {{next_element_id(), 0, Element::Cover{{{60, 60}, {200, 90}}}},
                          {next_element_id(), 1, Element::Ink{{{10, 10}, {80, 40}, {120, 10}}, {0, 0, 255, 255}, 2}}};
      }
      const Bytes saved = save(state);
      const std::size_t allowed = c.bytes.size() + c.bytes.size() / 20 + (marked ? MARKS_BYTES : 0);
      EXPECT_LE(saved.size(), allowed) << "original " << c.bytes.size();
      const FileShape now = shape_of(saved, c.password);
      EXPECT_EQ(now.version, original.version);
      EXPECT_EQ(now.object_streams, original.object_streams);
      EXPECT_EQ(now.security_revision, original.security_revision);
      EXPECT_EQ(test::reader_complaints(saved, c.password), "");
      if (c.password) {
        auto without = load_pdf_bytes(saved, std::nullopt);
        ASSERT_FALSE(without);
        EXPECT_TRUE(without.error().password_required());
      } else {
        EXPECT_EQ(test::pdftotext(saved), original_text);
      }
    }
  }
}

// With no marks to write in, a save writes the document's bytes as they are: nothing is
// rewritten, so nothing can be lost or grow, and a large file saves at once.
TEST_F(SaveTest, ASaveWithoutMarksWritesTheDocumentsBytesAsTheyAre) {
  const std::string password = test::PROTECTED_PASSWORD;
  const Bytes plain = with_object_streams(test::running_text_pdf(3));
  for (const auto& [bytes, pw] : {std::pair{plain, std::optional<std::string>()},
                                  std::pair{test::encrypt_aes256(plain, password, password), std::optional(password)}}) {
    DocumentState state;
    state.document = test::open_fixture(bytes, pw);
    EXPECT_EQ(save(state), bytes);
  }
}

// An update appended to a file gives the changed objects their new values, with the file's own
// bytes before it as they were. A stream cannot go into an update that is written from the
// object's value alone (its data would be lost): then there is none, and the caller writes the
// file anew.
using AppendUpdateTest = test::PdfiumTest;
TEST_F(AppendUpdateTest, ChangedDictionariesReadBackAndAChangedStreamIsRefused) {
  const Bytes original = test::running_text_pdf(2);
  std::unique_ptr<QPDF> pdf = open_qpdf(original, std::nullopt);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
  const std::optional<Bytes> updated = append_update(original, *pdf, {page.getObjGen()});
  ASSERT_TRUE(updated);
  ASSERT_GT(updated->size(), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), updated->begin()));
  std::unique_ptr<QPDF> read_back = open_qpdf(*updated, std::nullopt);
  QPDFObjectHandle turned = read_back->getAllPages().at(0);
  EXPECT_EQ(turned.getKey("/Rotate").getIntValue(), 90);
  auto reread = load_document(share_bytes(*updated), std::nullopt, std::nullopt);
  ASSERT_TRUE(reread) << reread.error().text;
  EXPECT_GT(reread->pages[0].width, reread->pages[0].height);  // turned

  QPDFObjectHandle stream = QPDFPageObjectHelper(page).getPageContents().at(0);
  stream.replaceStreamData("0 0 1 rg 0 0 10 10 re f", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  EXPECT_FALSE(append_update(original, *pdf, {page.getObjGen(), stream.getObjGen()}));
}

}  // namespace
}  // namespace qv
