// Opening documents, passwords, page geometry and the reload operations, on PDFs built by the
// fixtures and read back through qpdf where the result is a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/document.hpp"
#include "pdf/page_render.hpp"
#include "pdf/pdfium_handles.hpp"

namespace qv {
namespace {

using test::PageSpec;

using DocumentTest = test::PdfiumTest;


// Compares the matrices number by number with a slack of 1/16, so one derived from a loaded page
// need not match to the last bit. The index in the message tells which of the six is off.
void expect_affine(const Affine& actual, const Affine& expected, const char* what) {
  const auto a = actual.coefficients(), e = expected.coefficients();
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], e[i], 1.0 / 16) << what << " coefficient " << i;
}

// Each row builds a one-page PDF and checks two ways of getting its size against the same numbers:
// the list filled when the document opens, and the geometry computed from the loaded page.
TEST_F(DocumentTest, PageGeometryTable) {
  struct Case {
    const char* name;
    PageSpec page;
    // The size as shown, after cropping and turning: 595 x 842 turned by 90 is 842 x 595, and a
    // crop box from (100, 200) to (400, 600) leaves 300 x 400.
    float width, height;
    // Takes page points, with y upwards, to view points, with y downwards from the top left
    // corner. On A4, y becomes 842 - y, so (0, 842) lands on (0, 0). With the crop box and a turn
    // of 90, x' = y - 200 and y' = x - 100, so the corner (100, 200) lands on (0, 0) and (400,
    // 600) on (400, 300).
    Affine to_view;
  };
  const Case cases[] = {
      {"A4", {}, 595, 842, {1, 0, 0, -1, 0, 842}},
      {"landscape", {.width = 842, .height = 595}, 842, 595, {1, 0, 0, -1, 0, 595}},
      {"rotate 90", {.rotate = 90}, 842, 595, {0, 1, 1, 0, 0, 0}},
      {"rotate 180", {.rotate = 180}, 595, 842, {-1, 0, 0, 1, 595, 0}},
      {"rotate 270", {.rotate = 270}, 842, 595, {0, -1, -1, 0, 842, 595}},
      {"offset crop box", {.crop_box = std::array<double, 4>{100, 200, 400, 600}}, 300, 400, {1, 0, 0, -1, -100, 600}},
      {"crop box and rotate 90", {.rotate = 90, .crop_box = std::array<double, 4>{100, 200, 400, 600}}, 400, 300,
       {0, 1, 1, 0, -200, -100}},
  };
  for (const Case& c : cases) {
    Document doc = test::open_fixture(test::build_pdf({c.page}));
    ASSERT_EQ(doc.pages.size(), 1u) << c.name;
    // The size read without loading the page agrees with the loaded page's geometry.
    const PageInfo& size = doc.pages[0];
    EXPECT_FLOAT_EQ(size.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(size.height, c.height) << c.name;
    const std::optional<PageGeometry> info = load_page_geometry(doc.pdf, 0);
    ASSERT_TRUE(info) << c.name;
    EXPECT_FLOAT_EQ(info->width, c.width) << c.name;
    EXPECT_FLOAT_EQ(info->height, c.height) << c.name;
    expect_affine(info->to_view, c.to_view, c.name);
    // Checked against the inverse of the expected matrix, not of the computed one, so a mistake in
    // to_view cannot hide a matching mistake in to_page.
    expect_affine(info->to_page, c.to_view.inverse(), c.name);
  }
}

// A quarter turn clockwise brings the lower left corner of the page, the PDF origin, to the top
// left of the view. The "rotate 90" row above says the same with its translation of 0, 0; the
// other turns in that table send the origin elsewhere, for instance to (595, 0) at 180.
TEST_F(DocumentTest, RotatedPageMapsTheOriginToTheTopLeftCorner) {
  Document doc = test::open_fixture(test::rotated_pdf());
  const Point origin = load_page_geometry(doc.pdf, 0)->to_view.apply({0, 0});
  EXPECT_NEAR(origin.x, 0, 1.0 / 16);
  EXPECT_NEAR(origin.y, 0, 1.0 / 16);
}

TEST_F(DocumentTest, OpensWithPathNameAndEncryptionFlag) {
  auto plain = load_document(share_bytes(test::text_pdf({"Hello"})), std::string("unused"),
                             std::filesystem::path("/home/anna/Bericht.pdf"));
  ASSERT_TRUE(plain) << plain.error().text;
  // The name is the last component of the path; without a path, as in the second half, there is
  // none.
  EXPECT_EQ(plain->name, "Bericht.pdf");
  EXPECT_EQ(plain->password, "unused");  // a password for an unprotected file is kept
  EXPECT_FALSE(plain->encrypted);
  EXPECT_EQ(plain->pages.size(), 1u);
  EXPECT_EQ(plain->pdf.form(), nullptr);

  auto protected_doc = load_document(share_bytes(test::protected_pdf()), test::PROTECTED_PASSWORD, std::nullopt);
  ASSERT_TRUE(protected_doc) << protected_doc.error().text;
  EXPECT_TRUE(protected_doc->encrypted);
  EXPECT_EQ(protected_doc->name, std::nullopt);
  EXPECT_EQ(protected_doc->pages.size(), 1u);
}

TEST_F(DocumentTest, TheBytesAreHeldOnceAndLiveWithThePdfiumDocument) {
  SharedBytes bytes = share_bytes(test::text_pdf({"Hello"}));
  // A plain pointer remembers the address without counting as a holder, which would upset the use
  // counts checked below.
  const Bytes* file = bytes.get();
  // The pointer is moved in, so the test keeps no share of its own and the count of 2 covers just
  // the Document and its PDFium document.
  auto doc = load_document(std::move(bytes), std::nullopt, std::nullopt);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->bytes.get(), file);
  // The Document and its PDFium document hold the same buffer; nobody holds a copy.
  EXPECT_EQ(doc->bytes.use_count(), 2);

  // A reload shares the new buffer the same way and lets the old one go.
  std::weak_ptr<const Bytes> old = doc->bytes;
  ASSERT_TRUE(commit_document(*doc));
  // The weak pointer does not keep the old buffer alive. It expires only if both the Document and
  // the replaced PDFium document have dropped their shares; a leaked PDFium handle would show up
  // as a failure.
  EXPECT_TRUE(old.expired());
  EXPECT_EQ(doc->bytes.use_count(), 2);

  // The PDFium document keeps reading its bytes after every other holder let them go.
  Document alone = std::move(*doc);
  // Drops the Document's share, so the buffer now lives only through the PDFium document.
  // Rendering afterwards has to read the page content from it.
  alone.bytes.reset();
  const auto image = render_page_texture(alone, 0, 600, true);
  ASSERT_TRUE(image);
  // An opaque white page has 255 in each channel, so a value below 200 has to come from something
  // dark drawn on it.
  EXPECT_TRUE(std::any_of(image->pixels.begin(), image->pixels.end(), [](std::uint8_t v) { return v < 200; }))
      << "the text was drawn";
}

// A missing, a wrong and an empty password all have to end in the same error, recognisable both by
// its flag and by the word in its text.
TEST_F(DocumentTest, PasswordRequiredForMissingWrongOrEmptyPassword) {
  const Bytes bytes = test::protected_pdf();
  for (const std::optional<std::string>& password :
       {std::optional<std::string>{}, std::optional<std::string>{"wrong"}, std::optional<std::string>{""}}) {
    auto result = load_document(share_bytes(bytes), password, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().password_required()) << result.error().text;
    EXPECT_NE(result.error().text.find("Password"), std::string::npos);
  }
}

TEST_F(DocumentTest, BadInputFailsWithAnEngineTextAndNeverCrashes) {
  const Bytes good = test::text_pdf({"Hello", "World"});
  // The fixed seed gives the same noise on every run, since the standard fixes the output of
  // mt19937, so a failure can be repeated.
  std::mt19937 random(20240531);
  Bytes noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  // With a valid header in front, the noise gets past a check of the first bytes and has to be
  // refused further on.
  Bytes pdf_header_then_noise = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
  pdf_header_then_noise.insert(pdf_header_then_noise.end(), noise.begin(), noise.end());
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"%PDF alone", {'%', 'P', 'D', 'F'}},
      {"random bytes", noise},
      {"PDF header then random bytes", pdf_header_then_noise},
      {"text file", {'H', 'e', 'l', 'l', 'o', '\n'}},
  };
  for (const auto& c : cases) {
    auto result = load_pdf_bytes(c.bytes, std::nullopt);
    ASSERT_FALSE(result) << c.name;
    // Damage must not be taken for a missing password: neither the flag nor the text may point to
    // one, or the two failures could not be told apart.
    EXPECT_FALSE(result.error().password_required()) << c.name;
    EXPECT_FALSE(result.error().text.empty()) << c.name;
    EXPECT_EQ(result.error().text.find("Password"), std::string::npos) << c.name;
  }

  // A file cut short: PDFium may repair what is left; either way it opens or fails cleanly.
  for (std::size_t length : {good.size() / 2, good.size() - 20, std::size_t{40}}) {
    // The fixture has to be at least 40 bytes long, because 40 bytes are copied from it and size()
    // - 20 would wrap around for a file shorter than 20.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    auto result = load_document(share_bytes(cut), std::nullopt, std::nullopt);
    if (result) {
      EXPECT_LE(result->pages.size(), 1u);
      // The result is thrown away on purpose: a page of a repaired file may or may not render, but
      // trying must not crash.
      for (std::size_t i = 0; i < result->pages.size(); ++i) (void)render_page_texture(*result, i, 50, true);
    } else {
      EXPECT_FALSE(result.error().text.empty());
      EXPECT_FALSE(result.error().password_required());
    }
  }
}

TEST_F(DocumentTest, DegenerateDocumentsOpen) {
  // no pages at all
  Document empty = test::open_fixture(test::build_pdf({}));
  EXPECT_TRUE(empty.pages.empty());

  // a /Count that claims more pages than there are
  Document lying = test::open_fixture(test::build_pdf({PageSpec{}, PageSpec{}}, {.page_count_override = 7}));
  // The false count is already corrected on opening, because both pages fall within the first
  // batch of sizes. A longer document keeps the claimed count until its pages are read, as a later
  // test shows.
  EXPECT_EQ(lying.pages.size(), 2u);
  // Index 5 lies below the claimed 7 but beyond the 2 real pages, so rendering has to go by the
  // pages found.
  EXPECT_FALSE(render_page_texture(lying, 5, 100, true));

  // a page tree whose only kid is not a page
  const std::string raw =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n3 0 obj 42 endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  // The text has no cross-reference table, so the parser must find the objects by scanning. Object
  // 3, the only kid, is the number 42.
  auto broken = load_document(share_bytes(Bytes(raw.begin(), raw.end())), std::nullopt, std::nullopt);
  // Both outcomes are accepted. What is ruled out is a page made from the number, or an error that
  // asks for a password.
  if (broken) {
    EXPECT_TRUE(broken->pages.empty());
  } else {
    EXPECT_FALSE(broken.error().password_required());
  }

  // pages of zero and inverted size count as at least one point each way
  PageSpec zero{.width = 0, .height = 0};
  PageSpec tiny{.width = 0.2, .height = 500};
  Document odd = test::open_fixture(test::build_pdf({zero, tiny}));
  // Page 0 is 0 by 0 and page 1 is 0.2 wide. In both, each side below one point has to come out as
  // at least 1, while the height of 500 is already above it.
  for (std::size_t i = 0; i < odd.pages.size(); ++i) {
    EXPECT_GE(odd.pages[i].width, 1);
    EXPECT_GE(odd.pages[i].height, 1);
    const std::optional<PageGeometry> info = load_page_geometry(odd.pdf, i);
    ASSERT_TRUE(info);
    // Compared exactly: the listed size and the loaded page's geometry must apply the same
    // minimum, or layout and rendering would disagree about the page.
    EXPECT_EQ(info->width, odd.pages[i].width);
    EXPECT_EQ(info->height, odd.pages[i].height);
    EXPECT_TRUE(info->to_view.is_finite());
    EXPECT_TRUE(info->to_page.is_finite());
  }
  for (std::size_t i = 0; i < odd.pages.size(); ++i) (void)render_page_texture(odd, i, 100, true);
}

TEST_F(DocumentTest, ALongDocumentOpensWithItsFirstPageSizesAndReadsTheRestLater) {
  // 100 pages, each of its own size, so a stand-in size shows.
  std::vector<std::pair<double, double>> sizes;
  // Page i measures 200 + i by 300 + 2i, from 200 x 300 up to 299 x 498. All are whole numbers
  // that a float holds exactly, which allows the exact comparisons below.
  for (int i = 0; i < 100; ++i) sizes.emplace_back(200 + i, 300 + 2 * i);
  Document doc = test::open_fixture(test::sized_pages_pdf(sizes, false));
  ASSERT_EQ(doc.pages.size(), 100u);
  ASSERT_EQ(doc.pages_unread, 100 - PAGE_INFOS_AT_ONCE);
  EXPECT_FALSE(page_infos_complete(doc));
  // Taken by value, since later reads write into doc.pages. Pages not yet read borrow the size of
  // the last page that was.
  const PageInfo last_read = doc.pages[PAGE_INFOS_AT_ONCE - 1];
  for (std::size_t i = PAGE_INFOS_AT_ONCE; i < 100; ++i) {
    EXPECT_EQ(doc.pages[i].width, last_read.width) << i;
    EXPECT_EQ(doc.pages[i].height, last_read.height) << i;
  }

  // No time to spend still reads a few more; then the rest.
  EXPECT_FALSE(read_page_infos(doc, std::chrono::steady_clock::duration::zero()));
  EXPECT_LT(doc.pages_unread, 100 - PAGE_INFOS_AT_ONCE);
  EXPECT_TRUE(read_page_infos(doc, std::chrono::hours(1)));
  ASSERT_EQ(doc.pages.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(doc.pages[i].width, static_cast<float>(sizes[i].first)) << i;
    EXPECT_EQ(doc.pages[i].height, static_cast<float>(sizes[i].second)) << i;
  }

  // A reload starts over; finishing reads everything at once.
  ASSERT_TRUE(commit_document(doc));
  // A commit installs a newly opened document, so sizes read before it no longer count and only
  // the first batch is known again.
  EXPECT_EQ(doc.pages_unread, 100 - PAGE_INFOS_AT_ONCE);
  finish_page_infos(doc);
  EXPECT_TRUE(page_infos_complete(doc));
  EXPECT_EQ(doc.pages[99].width, 299.0f);
}

TEST_F(DocumentTest, ACountThatLiesBeyondThePagesReadAtOnceEndsWhenThePagesAreRead) {
  // Eight real pages beyond the first batch, so opening does not reach the end of the document and
  // the false count of 1000 is found out only by the later read.
  const std::vector<PageSpec> pages(PAGE_INFOS_AT_ONCE + 8, PageSpec{});
  Document doc = test::open_fixture(test::build_pdf(pages, {.page_count_override = 1000}));
  EXPECT_EQ(doc.pages.size(), 1000u);  // what the file claims, until its pages are read
  EXPECT_TRUE(read_page_infos(doc, std::chrono::hours(1)));
  // The list shrinks from 1000 to the pages that exist, so an index taken before the read may be
  // out of range after it.
  EXPECT_EQ(doc.pages.size(), PAGE_INFOS_AT_ONCE + 8);
  EXPECT_TRUE(page_infos_complete(doc));
}

TEST_F(DocumentTest, FailedReloadChangesNothing) {
  Document doc = test::open_fixture(test::text_pdf({"Hello"}));
  const auto* pdf_before = doc.pdf.get();
  // Holding a share keeps the old buffer alive, so its address cannot be reused and the comparison
  // at the end is meaningful.
  const SharedBytes bytes_before = doc.bytes;

  // The document was opened without a password, so there is none to try on the protected bytes.
  auto needs_password = load_document_bytes(doc, share_bytes(test::protected_pdf()));
  ASSERT_FALSE(needs_password);
  EXPECT_EQ(needs_password.error(), "Password required");
  auto garbage = load_document_bytes(doc, share_bytes({'n', 'o', 'p', 'e'}));
  ASSERT_FALSE(garbage);
  EXPECT_NE(garbage.error(), "Password required");

  // Checks for the very same PDFium handle, not an equivalent one: a failed reload must leave the
  // open document in place.
  EXPECT_EQ(doc.pdf.get(), pdf_before);
  EXPECT_EQ(doc.bytes, bytes_before);
  EXPECT_EQ(doc.pages.size(), 1u);
  EXPECT_FALSE(doc.encrypted);
  EXPECT_EQ(doc.password, std::nullopt);
}

TEST_F(DocumentTest, LoadDocumentBytesInstallsNewBytesAndKeepsPathNameAndPassword) {
  auto doc = load_document(share_bytes(test::text_pdf({"One"})), std::nullopt, std::filesystem::path("/x/One.pdf"));
  ASSERT_TRUE(doc);
  SharedBytes three_pages = share_bytes(test::sized_pages_pdf({{595, 842}, {842, 595}, {300, 300}}));
  ASSERT_TRUE(load_document_bytes(*doc, three_pages));
  // The buffer handed in is the one installed, not a copy of it.
  EXPECT_EQ(doc->bytes, three_pages);
  ASSERT_EQ(doc->pages.size(), 3u);
  EXPECT_FLOAT_EQ(doc->pages[1].width, 842);
  EXPECT_EQ(doc->name, "One.pdf");
  EXPECT_EQ(doc->path, std::filesystem::path("/x/One.pdf"));
}

TEST_F(DocumentTest, ReloadWithPasswordKeepsTheOldPasswordOnFailure) {
  // The file needs no password, but the one given is stored all the same, which gives the failed
  // reload something to lose.
  Document doc = test::open_fixture(test::text_pdf({"Hello"}), std::string("old"));
  const SharedBytes protected_bytes = share_bytes(test::protected_pdf());

  auto wrong = reload_with_password(doc, protected_bytes, std::string("wrong"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Password required");
  // The new password may replace the stored one only once the bytes have opened with it.
  EXPECT_EQ(doc.password, "old");
  EXPECT_FALSE(doc.encrypted);

  ASSERT_TRUE(reload_with_password(doc, protected_bytes, std::string(test::PROTECTED_PASSWORD)));
  EXPECT_EQ(doc.password, test::PROTECTED_PASSWORD);
  EXPECT_TRUE(doc.encrypted);
  EXPECT_EQ(doc.bytes, protected_bytes);
}

TEST_F(DocumentTest, CommitOfAProtectedDocumentStaysProtected) {
  Document doc = test::open_fixture(test::protected_pdf(), std::string(test::PROTECTED_PASSWORD));
  const SharedBytes before = doc.bytes;
  ASSERT_TRUE(commit_document(doc));
  // Compares the pointers: the commit has to produce a new buffer even though nothing was edited.
  EXPECT_NE(doc.bytes, before);
  EXPECT_TRUE(doc.encrypted);
  EXPECT_EQ(doc.pages.size(), 1u);

  // Opens the written bytes afresh, which proves that the encryption is in the file itself and not
  // just in the Document's flag.
  auto without = load_pdf_bytes(*doc.bytes, std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_TRUE(without.error().password_required());
  EXPECT_TRUE(load_pdf_bytes(*doc.bytes, std::string(test::PROTECTED_PASSWORD)));

  // an independent reader agrees
  test::TempDir dir;
  const auto file = dir.write("committed.pdf", *doc.bytes);
  // With --requires-password, qpdf exits with 0 if a password is needed to open the file, so 0
  // means protected here, not merely that the command ran.
  EXPECT_EQ(test::run_command({"qpdf", "--requires-password", file.string()}).exit_code, 0);
  const auto text = test::run_command({"pdftotext", "-upw", test::PROTECTED_PASSWORD, file.string(), "-"});
  EXPECT_NE(text.out.find(test::PROTECTED_TEXT), std::string::npos) << text.err;
}

TEST_F(DocumentTest, CommitWritesAFullCopyThatKeepsPageEdits) {
  Document doc = test::open_fixture(test::sized_pages_pdf({{595, 842}, {595, 842}}));
  {
    // The inner block closes the page before the commit, so no page handle is left open when the
    // PDFium document is replaced.
    ScopedPage page = load_page(doc.pdf.get(), 1);
    ASSERT_TRUE(page);
    // PDFium counts rotation in quarter turns clockwise, so 1 means 90 degrees and the 595 wide
    // page comes back 842 wide.
    pdfium::FPDFPage_SetRotation(page.get(), 1);
  }
  ASSERT_TRUE(commit_document(doc));
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_FLOAT_EQ(doc.pages[1].width, 842);

  test::TempDir dir;
  const auto file = dir.write("committed.pdf", *doc.bytes);
  // An exit code of 0 from --check means that qpdf found neither errors nor warnings.
  const auto check = test::run_command({"qpdf", "--check", file.string()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  const auto text = test::pdftotext(*doc.bytes);
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_NE(text.find("Page 2"), std::string::npos);
}

// The form handle exists only for a document with form fields, so code using it has to expect
// null.
TEST_F(DocumentTest, FormEnvironmentStaysOnlyForDocumentsWithAForm) {
  Document form = test::open_fixture(test::form_field_pdf());
  EXPECT_NE(form.pdf.form(), nullptr);
  Document plain = test::open_fixture(test::text_pdf({"no form"}));
  EXPECT_EQ(plain.pdf.form(), nullptr);
}

}  // namespace
}  // namespace qv
