// Page operations on real documents, the results read back through qpdf and pdftotext.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/page_operations.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/write_elements.hpp"

namespace qv {
namespace {

using PageOperations = test::PdfiumTest;

// `count` A4 pages labelled "Page 1" ... "Page <count>".
Bytes labelled_pages(int count) {
  // One size pair is repeated `count` times, so all pages measure 595 by 842 points; a count of 3
  // gives "Page 1" to "Page 3".
  return test::sized_pages_pdf(std::vector<std::pair<double, double>>(count, {595, 842}));
}

// The text of each page as pdftotext reads it, trimmed.
std::vector<std::string> page_texts(const Bytes& pdf, const std::optional<std::string>& password = std::nullopt) {
  // The PDF goes to a temporary folder because pdftotext reads a file; the "-" at the end of the
  // arguments sends the text to standard output, where it is split into pages.
  test::TempDir dir;
  const auto file = dir.write("in.pdf", pdf);
  std::vector<std::string> argv{"pdftotext", "-enc", "UTF-8"};
  if (password) argv.insert(argv.end(), {"-upw", *password});
  argv.insert(argv.end(), {file.string(), "-"});
  const test::CommandResult r = test::run_command(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> pages;
  std::string current;
  for (char c : r.out) {
    // pdftotext ends each page with a form feed, so a page is stored when its form feed arrives. A
    // page without text still yields an empty string, which keeps the indexes of the result equal
    // to the page indexes.
    if (c == '\f') {
      pages.push_back(current);
      current.clear();
    } else if (c != '\n' && c != ' ') {
      // Spaces and line breaks are dropped so that the layout of the text does not matter: "Page
      // 1" is stored as "Page1", and the expected values in the tests are spelled that way.
      current += c;
    }
  }
  return pages;
}

// Builds the expected result of page_texts from page numbers counted from 1. The label has no
// space because page_texts removes it: labels({3, 1}) is "Page3", "Page1".
std::vector<std::string> labels(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back("Page" + std::to_string(n));
  return out;
}

// qpdf's answer to --requires-password: 0 needs a password, 2 not encrypted.
int qpdf_requires_password(const Bytes& pdf) {
  test::TempDir dir;
  return test::run_command({"qpdf", "--requires-password", dir.write("in.pdf", pdf).string()}).exit_code;
}

// Lets qpdf count the pages, as a check on the count that PDFium and the Document report. For a
// protected file the password has to be given, or qpdf exits with an error and the expectation on
// the exit code fails.
int qpdf_page_count(const Bytes& pdf, const std::optional<std::string>& password = std::nullopt) {
  test::TempDir dir;
  std::vector<std::string> argv{"qpdf"};
  if (password) argv.push_back("--password=" + *password);
  argv.insert(argv.end(), {"--show-npages", dir.write("in.pdf", pdf).string()});
  const test::CommandResult r = test::run_command(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // atoi stops at the line break after the number, and gives 0 if qpdf printed no number.
  return std::atoi(r.out.c_str());
}

// The page's rotation in clockwise quarter turns, 0 to 3, as PDFium reports it from the open
// document. A page that does not load gives -1, which equals no valid rotation, so a comparison
// with an expected value fails instead of passing by chance.
int rotation_of(const Document& document, int index) {
  ScopedPage page = load_page(document.pdf.get(), index);
  return page ? pdfium::FPDFPage_GetRotation(page.get()) : -1;
}

// The bytes a save writes for the document (no marks): its bytes as they are.
Bytes saved(const Document& document) { return *document.bytes; }


// Rotation adds a quarter turn to what the page shows now and wraps at a full turn: 270 clockwise
// is 360, so 0, and 0 counterclockwise is 270, so 3 quarter turns. The second half checks that the
// page list works as a set.
TEST_F(PageOperations, RotationTurnsByQuarterTurnsAndListedTwiceTurnsOnce) {
  struct Case {
    // `stored` is the /Rotate value in degrees put into the fixture, while `expected` counts
    // quarter turns. Stored 450 shows as 90, and one turn clockwise makes 180, so 2 is expected.
    int stored, expected;
    bool clockwise;
  };
  // Stored values beyond 0..270 turn from where PDFium shows them (450 as 90, -90 as 270, 135 as 90).
  for (const Case c : {Case{270, 0, true}, Case{0, 3, false}, Case{90, 2, true}, Case{180, 1, false},
                       Case{450, 2, true}, Case{-90, 0, true}, Case{135, 2, true}}) {
    Document doc = test::open_fixture(test::build_pdf({{.rotate = c.stored}}));
    ASSERT_TRUE(rotate_pages(doc, {0}, c.clockwise));
    EXPECT_EQ(rotation_of(doc, 0), c.expected) << c.stored;
  }
  Document doc = test::open_fixture(labelled_pages(2));
  // Index 1 stands twice in the list. Turning once per entry would give 180 degrees and leave the
  // width at 595; one turn gives rotation 1 and swaps the sides to 842 by 595.
  ASSERT_TRUE(rotate_pages(doc, {1, 1}, true));
  EXPECT_EQ(rotation_of(doc, 0), 0);
  EXPECT_EQ(rotation_of(doc, 1), 1);
  EXPECT_FLOAT_EQ(doc.pages[1].width, 842);
  EXPECT_FLOAT_EQ(doc.pages[1].height, 595);
}

// Every page operation on a protected document leaves it protected with the same password.
TEST_F(PageOperations, ProtectionSurvivesEveryOperation) {
  // The file to insert or import from is unprotected, so these operations also show that
  // unprotected pages take on the protection of the document they go into.
  const Bytes other = labelled_pages(2);
  // The operations run on three-page documents, so indexes 0 to 2 exist and a blank page at 3 goes
  // to the end. They share one signature to fit in a single table.
  const std::vector<std::pair<const char*, std::function<std::expected<void, std::string>(Document&)>>> operations = {
      {"rotate", [](Document& d) { return rotate_pages(d, {0, 2}, true); }},
      {"delete", [](Document& d) { return delete_page(d, 1); }},
      {"insert pdf",
       [&](Document& d) -> std::expected<void, std::string> {
         // insert_pdf answers with a number of pages, the other operations with nothing; the
         // wrapper keeps the error and drops the number so that the result type matches the table.
         auto n = insert_pdf(d, other, 1);
         if (!n) return std::unexpected(n.error());
         return {};
       }},
      {"insert blank page", [](Document& d) { return insert_blank_page(d, 3); }},
      {"reorder", [](Document& d) { return reorder_pages(d, {2, 0, 1}); }},
      {"import pages", [&](Document& d) { return import_pages_into(d, other, std::nullopt, {1}, 0); }},
  };
  struct Protected {
    const char* name;
    Bytes bytes;
    std::string password;
  };
  const std::string secret = test::PROTECTED_PASSWORD;
  const std::vector<Protected> files = {
      {"AES-256", test::encrypt_aes256(labelled_pages(3), secret, secret), secret},
      // qpdf has to be given this password in the older handler's encoding
      {"AES-128, non-ASCII password", test::encrypt_aes128(labelled_pages(3), "Schlüssel"), "Schlüssel"},
  };
  for (const Protected& file : files) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(fmt::format("{}: {}", file.name, name));
      // Each combination opens the file afresh, since an operation changes the document in place
      // and a page deleted by one would be missing for the next.
      Document doc = test::open_fixture(file.bytes, file.password);
      const SharedBytes before = doc.bytes;
      ASSERT_TRUE(doc.encrypted);
      auto done = operation(doc);
      ASSERT_TRUE(done) << done.error();
      // The bytes must differ from those before, or the checks below would only look at the
      // protected input file again.
      EXPECT_NE(doc.bytes, before);
      EXPECT_TRUE(doc.encrypted);
      EXPECT_EQ(doc.password, file.password);
      EXPECT_EQ(qpdf_requires_password(*doc.bytes), 0);
      // The count is compared with the document's own page list and not with a fixed number,
      // because the operations leave different counts: 2 pages after the delete, 5 after the
      // insert of a two-page PDF.
      EXPECT_EQ(qpdf_page_count(*doc.bytes, file.password), static_cast<int>(doc.pages.size()));
      auto reopened = load_pdf_bytes(*doc.bytes, std::nullopt);
      // Opening without a password must fail, and fail for want of the password. A damaged file
      // would be refused too, so the reason is checked, and the next load shows that the old
      // password opens it.
      ASSERT_FALSE(reopened);
      EXPECT_TRUE(reopened.error().password_required());
      EXPECT_TRUE(load_pdf_bytes(*doc.bytes, file.password));
      EXPECT_EQ(test::reader_complaints(*doc.bytes, file.password), "");
      EXPECT_EQ(test::reader_complaints(saved(doc), file.password), "");
    }
  }
}

// Entry i of the order is the old index of the page that goes to place i, so {2, 0, 1} on pages 1,
// 2, 3 gives 3, 1, 2. An order is accepted only if it names each page exactly once.
TEST_F(PageOperations, ReorderPutsThePagesInTheNewOrderAndRefusesBadOrders) {
  Document doc = test::open_fixture(labelled_pages(3));
  ASSERT_TRUE(reorder_pages(doc, {2, 0, 1}));
  EXPECT_EQ(page_texts(*doc.bytes), labels({3, 1, 2}));
  EXPECT_EQ(doc.pages.size(), 3u);

  // Taken after the first reorder, so the comparisons below are against the already reordered
  // document.
  const SharedBytes before = doc.bytes;
  ASSERT_TRUE(reorder_pages(doc, {0, 1, 2}));  // the identity changes nothing
  EXPECT_EQ(doc.bytes, before);
  for (const std::vector<std::uint64_t>& bad :
       {std::vector<std::uint64_t>{0, 0, 1}, {0, 1}, {0, 1, 2, 3}, {0, 1, 3}, {}}) {
    // The bad orders are, in turn, a page listed twice, too few entries, too many, an index past
    // the last page and an empty list. All get the same message and leave the bytes as they were.
    auto refused = reorder_pages(doc, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The new page order is not valid.");
    EXPECT_EQ(doc.bytes, before);
  }
}

// Deleting a page must remove its content from the file and not just its entry in the page tree.
// The page carries a marker text that is searched for before and after.
TEST_F(PageOperations, DeletedPageIsGoneFromTheFile) {
  std::vector<test::PageSpec> pages(3);
  // The percent sign makes the marker a comment in the page's content stream: it is stored with
  // the page but draws nothing.
  pages[1].extra_content = "% doomed-page-marker\n";
  Document doc = test::open_fixture(test::build_pdf(pages));
  // Content streams may be compressed and objects packed, which would hide the marker from a plain
  // byte search. qpdf therefore writes an unpacked copy first, and the search runs over that copy.
  const auto uncompressed_contains_marker = [](const Bytes& pdf) {
    test::TempDir dir;
    const auto out = dir.path() / "out.pdf";
    const test::CommandResult r = test::run_command(
        {"qpdf", "--stream-data=uncompress", "--object-streams=disable", dir.write("in.pdf", pdf).string(), out.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const Bytes plain = test::read_file(out);
    const std::string marker = "doomed-page-marker";
    return std::search(plain.begin(), plain.end(), marker.begin(), marker.end()) != plain.end();
  };
  // Shows that the search finds the marker while the page is there; without this, the last check
  // could pass because the search itself does not work.
  ASSERT_TRUE(uncompressed_contains_marker(*doc.bytes));
  ASSERT_TRUE(rotate_pages(doc, {1}, true));  // a PDFium save in between
  ASSERT_TRUE(delete_page(doc, 1));
  EXPECT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(qpdf_page_count(*doc.bytes), 2);
  EXPECT_FALSE(uncompressed_contains_marker(*doc.bytes));
}

// Refused operations leave the document as it was. Indexes count from 0 but the messages count
// from 1, so deleting index 2 of two pages reports "Page 3".
TEST_F(PageOperations, DeleteRefusesTheLastPageAndMissingPages) {
  Document one = test::open_fixture(labelled_pages(1));
  auto refused = delete_page(one, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The last page cannot be deleted.");
  Document two = test::open_fixture(labelled_pages(2));
  const SharedBytes before = two.bytes;
  auto missing = delete_page(two, 2);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Page 3 does not exist.");
  EXPECT_EQ(two.bytes, before);
  // The list mixes an existing page with a missing one. The whole call is refused, and page 0 must
  // not have been turned before index 5 was found to be missing.
  auto rotate_missing = rotate_pages(two, {0, 5}, true);
  ASSERT_FALSE(rotate_missing);
  EXPECT_EQ(rotation_of(two, 0), 0);
  EXPECT_EQ(two.bytes, before);
}

// insert_pdf puts all pages of the source before the page at the given index and returns how many
// it inserted. The test covers a normal place, one past the end, a source without pages, and
// sources that are refused.
TEST_F(PageOperations, InsertPdfPlacesAllPagesAndRefusesProtectedOrDamagedFiles) {
  Document doc = test::open_fixture(labelled_pages(2));
  auto inserted = insert_pdf(doc, test::text_pdf({"Inserted A"}), 1);
  ASSERT_TRUE(inserted) << inserted.error();
  EXPECT_EQ(*inserted, 1u);
  // A position beyond the last page appends: the document has three pages by now, and 99 puts the
  // new page fourth.
  auto at_end = insert_pdf(doc, test::text_pdf({"Inserted B"}), 99);
  ASSERT_TRUE(at_end) << at_end.error();
  EXPECT_EQ(page_texts(*doc.bytes), (std::vector<std::string>{"Page1", "InsertedA", "Page2", "InsertedB"}));

  const SharedBytes before = doc.bytes;
  // A source without pages is no error: the result is 0 and the document's bytes stay untouched.
  auto empty = insert_pdf(doc, test::build_pdf({}), 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, 0u);
  EXPECT_EQ(doc.bytes, before);

  auto protected_file = insert_pdf(doc, test::protected_pdf(), 0);
  ASSERT_FALSE(protected_file);
  EXPECT_EQ(protected_file.error(), "The PDF to insert is password protected.");
  // A PDF header followed by two stray bytes, with no object or trailer to load.
  const Bytes damaged{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x', 'y'};
  auto broken = insert_pdf(doc, damaged, 0);
  ASSERT_FALSE(broken);
  // Only a part of the message is compared, so the test does not depend on the detail that follows
  // it.
  EXPECT_NE(broken.error().find("PDFium error"), std::string::npos) << broken.error();
  EXPECT_EQ(doc.bytes, before);
}

// The new page copies the size of its predecessor as displayed. At index 0 there is no predecessor
// and the first page's size is taken; in a document without pages it is A4.
TEST_F(PageOperations, BlankPageTakesTheSizeOfThePageBeforeIt) {
  Document letter = test::open_fixture(test::sized_pages_pdf({{612, 792}, {300, 400}}));
  ASSERT_TRUE(insert_blank_page(letter, 0));
  EXPECT_FLOAT_EQ(letter.pages[0].width, 612);
  EXPECT_FLOAT_EQ(letter.pages[0].height, 792);
  // The document now holds the blank page, the 612 by 792 page and the 300 by 400 page, so index 3
  // is the end and the page before it is 300 wide.
  ASSERT_TRUE(insert_blank_page(letter, 3));
  ASSERT_EQ(letter.pages.size(), 4u);
  EXPECT_FLOAT_EQ(letter.pages[3].width, 300);

  Document turned = test::open_fixture(test::rotated_pdf());
  ASSERT_TRUE(insert_blank_page(turned, 1));
  // The page before is shown turned, 842 by 595. The blank page gets these sides directly and has
  // rotation 0; copying the unturned size would give an upright page next to a sideways one.
  EXPECT_FLOAT_EQ(turned.pages[1].width, 842);
  EXPECT_FLOAT_EQ(turned.pages[1].height, 595);
  EXPECT_EQ(rotation_of(turned, 1), 0);

  Document empty = test::open_fixture(test::build_pdf({}));
  ASSERT_TRUE(empty.pages.empty());
  ASSERT_TRUE(insert_blank_page(empty, 0));
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_FLOAT_EQ(empty.pages[0].width, 595);
  EXPECT_FLOAT_EQ(empty.pages[0].height, 842);
}

// Readers find nothing wrong with a blank page (an encrypted string or stream cannot be empty:
// it carries at least its 16-byte IV), as the page operation leaves it and as a save writes it.
TEST_F(PageOperations, ABlankPageReadsCleanlyPlainAndProtected) {
  const std::string password = test::PROTECTED_PASSWORD;
  // No password means the plain file, a password the encrypted one; the same optional is passed on
  // to the readers, so both variants run through the same checks.
  for (const std::optional<std::string>& locked : {std::optional<std::string>(), std::optional(password)}) {
    SCOPED_TRACE(locked ? "protected" : "plain");
    const Bytes file = locked ? test::encrypt_aes256(labelled_pages(2), password, password) : labelled_pages(2);
    Document doc = test::open_fixture(file, locked);
    ASSERT_TRUE(insert_blank_page(doc, 1));
    for (const Bytes& bytes : {*doc.bytes, saved(doc)}) {
      EXPECT_EQ(test::reader_complaints(bytes, locked), "");
      // The empty string between the labels is the blank page itself: pdftotext still ends it with
      // a form feed.
      EXPECT_EQ(page_texts(bytes, locked), (std::vector<std::string>{"Page1", "", "Page2"}));
    }
    // A mark written onto the blank page lands there.
    auto marked = write_elements(*doc.bytes, locked, {{.page = 1, .kind = FlatMark::Text{.text = "Marked", .pos = {72, 100}}}});
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(test::reader_complaints(*marked, locked), "");
    EXPECT_EQ(page_texts(*marked, locked), (std::vector<std::string>{"Page1", "Marked", "Page2"}));
  }
}

TEST_F(PageOperations, ABlankPageGoesIntoADamagedPageTreeWithoutACrash) {
  // The page tree's first entry is not a page at all (what is left of a damaged file).
  const std::string text =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n3 0 obj null endobj\n"
      "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  // Position 0 is in front of the entry that is no page, position 1 directly behind it, so the
  // neighbour whose size could be copied is missing or unusable in different ways.
  for (std::uint64_t at : {0u, 1u}) {
    auto loaded = load_document(share_bytes(Bytes(text.begin(), text.end())), std::nullopt, std::nullopt);
    ASSERT_TRUE(loaded);
    Document& doc = *loaded;
    auto done = insert_blank_page(doc, at);
    if (!done) continue;  // refusing is fine; the document must still be whole
    // After an accepted insert there must be at least one page, and the changed bytes must load
    // again.
    ASSERT_FALSE(doc.pages.empty()) << at;
    EXPECT_TRUE(load_pdf_bytes(*doc.bytes, std::nullopt)) << at;
  }
}

// The list gives both the choice and the order of the pages: {2, 0} at position 1 puts page 3 and
// then page 1 behind the target's only page. The source's protection is not carried over to the
// unprotected target.
TEST_F(PageOperations, ImportCopiesListedPagesInOrder) {
  Document doc = test::open_fixture(test::text_pdf({"Target"}));
  const std::string password = test::PROTECTED_PASSWORD;
  const Bytes source = test::encrypt_aes256(labelled_pages(3), password, password);
  ASSERT_TRUE(import_pages_into(doc, source, password, {2, 0}, 1));
  EXPECT_EQ(page_texts(*doc.bytes), (std::vector<std::string>{"Target", "Page3", "Page1"}));
  EXPECT_FALSE(doc.encrypted);

  const SharedBytes before = doc.bytes;
  // A wrong password and a missing page are both refused as a whole. In the second call page 0
  // exists, yet it must not be copied, because index 3 is past the source's three pages.
  auto wrong_password = import_pages_into(doc, source, std::string("wrong"), {0}, 0);
  ASSERT_FALSE(wrong_password);
  EXPECT_EQ(wrong_password.error(), "Copy failed");
  auto missing = import_pages_into(doc, source, password, {0, 3}, 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Page 4 does not exist.");
  EXPECT_EQ(doc.bytes, before);
  EXPECT_EQ(page_texts(*doc.bytes).size(), 3u);
}

// The extracted file follows the order of the list, so {4, 0} gives page 5 and then page 1. It
// needs no password although its source did, but the source's password is required to make it.
TEST_F(PageOperations, ExtractGivesAnUnprotectedFileOfTheListedPages) {
  const std::string password = test::PROTECTED_PASSWORD;
  const Bytes source = test::encrypt_aes256(labelled_pages(5), password, password);
  auto extracted = extract_pages(source, password, {4, 0});
  ASSERT_TRUE(extracted) << extracted.error();
  EXPECT_EQ(qpdf_requires_password(*extracted), 2);
  EXPECT_EQ(qpdf_page_count(*extracted), 2);
  EXPECT_EQ(page_texts(*extracted), labels({5, 1}));

  auto without_password = extract_pages(source, std::nullopt, {0});
  ASSERT_FALSE(without_password);
  EXPECT_EQ(without_password.error(), "Copy failed");
  // Five pages have indexes 0 to 4, so 5 is the first index that must be refused.
  EXPECT_FALSE(extract_pages(source, password, {5}));
}

// A field belongs to the document's form as well as to its page, so copying the page alone could
// lose it. qpdf lists the form of the result, and the field's full name must be there.
TEST_F(PageOperations, ExtractKeepsFormFields) {
  auto extracted = extract_pages(test::form_field_pdf(), std::nullopt, {0});
  ASSERT_TRUE(extracted) << extracted.error();
  test::TempDir dir;
  const test::CommandResult r =
      test::run_command({"qpdf", "--json", "--json-key=acroform", dir.write("out.pdf", *extracted).string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"fullname\": \"field1\""), std::string::npos) << r.out;
}

// The order of the list decides, not the file names: "b.pdf" comes before "a.pdf" in the result.
// The same bytes given twice appear twice, so 1 + 2 + 1 pages make 4.
TEST_F(PageOperations, MergeAppendsAllInputsInOrder) {
  const Bytes two = labelled_pages(2);
  const Bytes alpha = test::text_pdf({"Alpha"});
  auto merged = merge_documents({{"b.pdf", alpha}, {"a.pdf", two}, {"c.pdf", alpha}});
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(qpdf_page_count(*merged), 4);
  EXPECT_EQ(qpdf_requires_password(*merged), 2);
  EXPECT_EQ(page_texts(*merged), (std::vector<std::string>{"Alpha", "Page1", "Page2", "Alpha"}));
}

// With several inputs the user has to know which one failed, so the message starts with that
// input's name. A good file comes first in each merge, so naming simply the first input would fail
// the test.
TEST_F(PageOperations, MergeNamesTheInputThatFails) {
  const Bytes good = labelled_pages(1);
  const Bytes protected_file = test::protected_pdf();
  const Bytes no_pages = test::build_pdf({});
  const Bytes garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'};
  struct Case {
    // Points to one of the byte vectors above, which live until the end of the test. The input's
    // name is in `names` at the same index.
    const Bytes* input;
    std::string prefix;
  };
  const Case cases[] = {
      {&protected_file, "locked.pdf: password protected – open it on its own first and save it without a password."},
      {&no_pages, "empty.pdf: The PDF has no pages."},
      {&garbage, "junk.pdf: PDFium error"},
  };
  const char* names[] = {"locked.pdf", "empty.pdf", "junk.pdf"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto merged = merge_documents({{"fine.pdf", good}, {names[i], *cases[i].input}});
    ASSERT_FALSE(merged) << names[i];
    // rfind with position 0 matches only at the very start, so this checks that the message begins
    // with the prefix.
    EXPECT_EQ(merged.error().rfind(cases[i].prefix, 0), 0u) << merged.error();
  }
}

// ---- Links, outlines and form fields through page changes ----

// What independent readers find in a PDF: the page labels (pdftotext), the outline entries and
// the links with their targets as page labels (MuPDF), the form fields (qpdf), and which of the
// markers in content and annotation appearance streams are still anywhere in the file.
struct Reading {
  // As page_texts gives them, without spaces. These texts also serve as the names of the pages in
  // `outline` and `links`.
  std::vector<std::string> pages;
  std::vector<std::string> outline;  // "title -> label", or "title -> none" without a destination
  std::vector<std::string> links;    // "label -> label" in page order (MuPDF leaves out a link without a target)
  std::vector<std::string> fields;   // full names
  std::vector<std::string> markers;  // of MARKERS, those left in the file
  // Compares the members one after another, and the order inside the lists counts: the same links
  // found in another page order are a mismatch.
  friend bool operator==(const Reading&, const Reading&) = default;
};

// GoogleTest uses this operator to print both values when a comparison fails; without it a Reading
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
  auto list = [&](const char* name, const std::vector<std::string>& items) {
    out << name << " [";
    for (const std::string& item : items) out << item << "; ";
    out << "] ";
  };
  list("pages", r.pages), list("outline", r.outline), list("links", r.links), list("fields", r.fields);
  list("markers", r.markers);
  return out;
}

// book_pdf writes these same texts into its pages. The last character has to be the page number,
// since markers_except chooses by it, and the order here is the order of Reading::markers.
const std::vector<std::string> MARKERS = {"content-of-page-1", "square-of-page-1", "content-of-page-2",
                                          "square-of-page-2",  "content-of-page-3", "square-of-page-3"};

// Prints "outline <title> <page or none>" and "link <page> <page or none>" lines.
constexpr const char* MUTOOL_READER = R"(
var doc = new Document(scriptArgs[0]);
function target(uri) { return uri && uri.charAt(0) == "#" ? "" + doc.resolveLink(uri).page : "none"; }
function walk(items) {
  for (var i = 0; i < items.length; ++i) {
    print("outline\t" + items[i].title + "\t" + target(items[i].uri));
    if (items[i].down) walk(items[i].down);
  }
}
walk(doc.loadOutline() || []);
for (var p = 0; p < doc.countPages(); ++p) {
  var links = doc.loadPage(p).getLinks();
  for (var k = 0; k < links.length; ++k) print("link\t" + p + "\t" + target(links[k].uri));
}
)";

// Empty parts between two separators are kept, so an outline entry with an empty title still has
// three parts. Nothing is added for a separator at the end of the line, and an empty line gives no
// parts.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// Collects a Reading by running separate tools over one temporary copy of the PDF. The page texts
// come first because the links and outline entries are named by them.
Reading read_back(const Bytes& pdf) {
  Reading r;
  r.pages = page_texts(pdf);
  test::TempDir dir;
  const std::string file = dir.write("in.pdf", pdf).string();
  const test::CommandResult check = test::run_command({"qpdf", "--check", file});
  // qpdf's check exits with a value other than 0 for warnings as well as errors, so a file that
  // qpdf has to repair while reading fails here.
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

  // The script is passed to mutool as a file; strlen leaves out the literal's closing zero byte.
  const std::string script = dir.write("read.js", Bytes(MUTOOL_READER, MUTOOL_READER + std::strlen(MUTOOL_READER))).string();
  const test::CommandResult mutool = test::run_command({"mutool", "run", script, file});
  EXPECT_EQ(mutool.exit_code, 0) << mutool.err;
  // Turns mutool's page index, counted from 0, into that page's text, so an expected link reads
  // "Page1 -> Page3" and stays true when pages move. An index outside the page list becomes for
  // example "page 7", which shows up in the failure message.
  auto label = [&](const std::string& page) {
    if (page == "none") return page;
    const std::size_t index = std::stoul(page);
    return index < r.pages.size() ? r.pages[index] : "page " + page;
  };
  for (const std::string& line : split(mutool.out, '\n')) {
    const std::vector<std::string> parts = split(line, '\t');
    // Skips lines that the script did not print in its three-part form.
    if (parts.size() != 3) continue;
    if (parts[0] == "outline") r.outline.push_back(parts[1] + " -> " + label(parts[2]));
    if (parts[0] == "link") r.links.push_back(label(parts[1]) + " -> " + label(parts[2]));
  }

  const test::CommandResult json = test::run_command({"qpdf", "--json", "--json-key=acroform", file});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  const std::string key = "\"fullname\": \"";
  // Searches qpdf's output as text for each occurrence of the key and takes what stands up to the
  // next quotation mark: "fullname": "field1" gives field1. The key must match the spacing qpdf
  // writes. Going on from at + 1 moves past the current match.
  for (std::size_t at = json.out.find(key); at != std::string::npos; at = json.out.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    r.fields.push_back(json.out.substr(start, json.out.find('"', start) - start));
  }

  const auto plain = dir.path() / "plain.pdf";
  // qpdf normally leaves out objects that nothing refers to. Keeping them here means that a
  // deleted page's stream still lying in the file is found, although no page leads to it any more.
  const test::CommandResult uncompressed = test::run_command(
      {"qpdf", "--stream-data=uncompress", "--object-streams=disable", "--preserve-unreferenced", file, plain.string()});
  EXPECT_EQ(uncompressed.exit_code, 0) << uncompressed.err;
  const Bytes bytes = test::read_file(plain);
  // Searched as one string over the whole file, so it does not matter which object holds a marker.
  const std::string text(bytes.begin(), bytes.end());
  for (const std::string& marker : MARKERS)
    if (text.find(marker) != std::string::npos) r.markers.push_back(marker);
  return r;
}

// Three pages "Page 1" to "Page 3", each with a marker in its content and a square annotation
// whose appearance holds another; a form field on page 1; links 1 -> 3 (/Dest), 2 -> 1 (GoTo),
// 2 -> 3 and 3 -> 2 (named); an outline One -> 1, Two -> 2 (GoTo), Three -> 3.
Bytes book_pdf() {
  using Link = test::LinkSpec;
  std::vector<test::PageSpec> pages(3);
  // Labels and markers count from 1, while page indexes, also in the links and the outline below,
  // count from 0: to_page 2 is "Page 3".
  for (int i = 0; i < 3; ++i) {
    pages[i].texts.push_back({.text = fmt::format("Page {}", i + 1), .x = 10, .y = 421});
    pages[i].extra_content = fmt::format("% content-of-page-{}\n", i + 1);
    pages[i].squares.push_back({.marker = fmt::format("square-of-page-{}", i + 1)});
  }
  pages[0].form_field = test::FormField{};
  pages[0].links = {{.to_page = 2}};
  // Page 2 has two links of different kinds; the second gets its own y to stand at another place
  // on the page.
  pages[1].links = {{.to_page = 0, .kind = Link::Kind::GoTo}, {.to_page = 2, .kind = Link::Kind::Named, .y = 120}};
  pages[2].links = {{.to_page = 1, .kind = Link::Kind::Named}};
  return test::build_pdf(pages, {.outline = {{"One", 0}, {"Two", 1, true}, {"Three", 2}}});
}

// Two pages "Base A" and "Base B", a link A -> B and an outline entry to B.
Bytes base_pdf() {
  std::vector<test::PageSpec> pages(2);
  pages[0].texts.push_back({.text = "Base A", .x = 10, .y = 421});
  pages[1].texts.push_back({.text = "Base B", .x = 10, .y = 421});
  pages[0].links = {{.to_page = 1}};
  return test::build_pdf(pages, {.outline = {{"To B", 1}}});
}

// Runs each operation on documents whose pages refer to one another, and compares the complete
// Reading. References must follow pages that move, and those whose target is gone must not remain
// or point at some other page.
TEST_F(PageOperations, LinksOutlinesAndFieldsStaySoundThroughPageChanges) {
  const Bytes book = book_pdf();
  const Bytes base = base_pdf();
  using Run = std::function<Bytes()>;
  // Wraps an operation as a Run that opens a new copy of the book, changes it and returns the
  // bytes to save. The operation is captured by value because the parameter ends with this call;
  // the book is captured by reference and lives as long as the test.
  auto on_book = [&](std::function<std::expected<void, std::string>(Document&)> operation) -> Run {
    return [&book, operation] {
      Document doc = test::open_fixture(book);
      auto done = operation(doc);
      // A Run can only return bytes, so an error is thrown; GoogleTest reports the exception as a
      // failure of the test.
      if (!done) throw std::runtime_error(done.error());
      return saved(doc);
    };
  };
  const std::vector<std::string> all_markers = MARKERS;
  auto markers_except = [&](int page) {
    std::vector<std::string> out;
    for (const std::string& m : MARKERS)
      if (m.back() != '0' + page) out.push_back(m);
    return out;
  };
  struct Case {
    const char* name;
    Run run;
    Reading expected;
  };
  // The expected values stand in the order of Reading's members. The first case changes nothing
  // and so proves the reader itself. When a page goes, outline entries to it stay as "-> none",
  // while links from or to it, its form field and its markers disappear.
  const std::vector<Case> cases = {
      {"the book as it is", on_book([](Document&) -> std::expected<void, std::string> { return {}; }),
       {labels({1, 2, 3}),
        {"One -> Page1", "Two -> Page2", "Three -> Page3"},
        {"Page1 -> Page3", "Page2 -> Page1", "Page2 -> Page3", "Page3 -> Page2"},
        {"field1"},
        all_markers}},
      {"delete page 1", on_book([](Document& d) { return delete_page(d, 0); }),
       {labels({2, 3}),
        {"One -> none", "Two -> Page2", "Three -> Page3"},
        {"Page2 -> Page3", "Page3 -> Page2"},
        {},
        markers_except(1)}},
      {"delete pages 3 and 2", on_book([](Document& d) { return delete_pages(d, {2, 1}); }),
       {labels({1}), {"One -> Page1", "Two -> none", "Three -> none"}, {}, {"field1"},
        {"content-of-page-1", "square-of-page-1"}}},
      {"reorder 3 1 2", on_book([](Document& d) { return reorder_pages(d, {2, 0, 1}); }),
       {labels({3, 1, 2}),
        {"One -> Page1", "Two -> Page2", "Three -> Page3"},
        {"Page3 -> Page2", "Page1 -> Page3", "Page2 -> Page1", "Page2 -> Page3"},
        {"field1"},
        all_markers}},
      {"insert the book into another file",
       [&] {
         // The book goes between Base A and Base B. Base B moves from index 1 to 4, and the link
         // and outline entry to it must follow. The book's links and field come along, but its
         // outline does not.
         Document doc = test::open_fixture(base);
         auto n = insert_pdf(doc, book, 1);
         if (!n) throw std::runtime_error(n.error());
         return saved(doc);
       },
       {{"BaseA", "Page1", "Page2", "Page3", "BaseB"},
        {"To B -> BaseB"},
        {"BaseA -> BaseB", "Page1 -> Page3", "Page2 -> Page1", "Page2 -> Page3", "Page3 -> Page2"},
        {"field1"},
        all_markers}},
      {"import pages 3 and 1 into another file",
       [&] {
         // Pages 3 and 1 arrive without page 2. Only the link from 1 to 3 has both ends among
         // them; the link from 3 to 2 is dropped, and nothing of page 2 may have been copied along
         // with it.
         Document doc = test::open_fixture(base);
         auto done = import_pages_into(doc, book, std::nullopt, {2, 0}, 1);
         if (!done) throw std::runtime_error(done.error());
         return saved(doc);
       },
       {{"BaseA", "Page3", "Page1", "BaseB"},
        {"To B -> BaseB"},
        {"BaseA -> BaseB", "Page1 -> Page3"},
        {"field1"},
        markers_except(2)}},
      {"merge another file and the book",
       [&] {
         // The merged file keeps the links inside each input, shifted to the new places, and the
         // form field, but it has no outline from either input.
         auto merged = merge_documents({{"base.pdf", base}, {"book.pdf", book}});
         if (!merged) throw std::runtime_error(merged.error());
         return *merged;
       },
       {{"BaseA", "BaseB", "Page1", "Page2", "Page3"},
        {},
        {"BaseA -> BaseB", "Page1 -> Page3", "Page2 -> Page1", "Page2 -> Page3", "Page3 -> Page2"},
        {"field1"},
        all_markers}},
      {"extract pages 3 and 2",
       [&] {
         // Pages 3 and 2 link to each other, and both links survive in the new order. The link
         // from 2 to 1 goes, as does the field, which sits on page 1. The outline is not taken
         // over.
         auto extracted = extract_pages(book, std::nullopt, {2, 1});
         if (!extracted) throw std::runtime_error(extracted.error());
         return *extracted;
       },
       {labels({3, 2}), {}, {"Page3 -> Page2", "Page2 -> Page3"}, {}, markers_except(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operation runs here, inside the trace, so a failure in it or in read_back is reported
    // with the name of the case.
    EXPECT_EQ(read_back(c.run()), c.expected);
  }
}

// A page tree whose /Count says more or fewer pages than it holds, and a file whose
// cross-reference table and trailer /Size are missing: every page operation works, the result's
// counts are true (PDFium, which believes /Count, sees what qpdf sees) and qpdf finds it sound.
TEST_F(PageOperations, FilesWithLyingCountsOrNoCrossReferencesCanBeChanged) {
  // The single-page file that the insert and import operations take their page from, and that also
  // serves as the target when the file under test is inserted.
  const Bytes one = labelled_pages(1);
  struct Operation {
    const char* name;
    std::function<std::expected<void, std::string>(Document&, const Bytes& file)> run;
    // Added to the true number of pages in File::pages to get the expected count: a delete is -1,
    // and operations that keep all pages are 0.
    int added;  // pages more than the file really holds
  };
  const std::vector<Operation> operations = {
      {"rotate", [](Document& d, const Bytes&) { return rotate_pages(d, {0}, true); }, 0},
      {"delete", [](Document& d, const Bytes&) { return delete_page(d, 0); }, -1},
      {"reorder", [](Document& d, const Bytes&) { return reorder_pages(d, {1, 0}); }, 0},
      {"blank page", [](Document& d, const Bytes&) { return insert_blank_page(d, 1); }, 1},
      {"insert pdf",
       [&](Document& d, const Bytes&) -> std::expected<void, std::string> {
         if (auto n = insert_pdf(d, one, 1); !n) return std::unexpected(n.error());
         return {};
       },
       1},
      {"import pages", [&](Document& d, const Bytes&) { return import_pages_into(d, one, std::nullopt, {0}, 0); }, 1},
      {"insert the file itself",
       [&](Document& d, const Bytes& file) -> std::expected<void, std::string> {
         // Here the file under test is the source, so the opened document is replaced by the
         // one-page one. All the source's real pages plus that page are expected, hence 1 added: 3
         // + 1 = 4 for the file that counts 3 pages as 2.
         d = test::open_fixture(one);
         if (auto n = insert_pdf(d, file, 0); !n) return std::unexpected(n.error());
         return {};
       },
       1},
  };
  // Two pages of different shape, with the objects written one after another. There are no offsets
  // to find them by, so a reader has to search the text for them.
  const std::string unindexed =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj\n"
      "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >> endobj\n"
      "trailer << /Root 1 0 R >>\n%%EOF\n";
  struct File {
    const char* name;
    Bytes bytes;
    int pages;  // really in the page tree
  };
  const std::vector<File> files = {
      {"2 pages counted as 5", test::build_pdf(std::vector<test::PageSpec>(2), {.page_count_override = 5}), 2},
      {"3 pages counted as 2", test::build_pdf(std::vector<test::PageSpec>(3), {.page_count_override = 2}), 3},
      {"2 pages without cross-references", Bytes(unindexed.begin(), unindexed.end()), 2},
  };
  for (const File& file : files) {
    for (const Operation& operation : operations) {
      SCOPED_TRACE(fmt::format("{} on {}", operation.name, file.name));
      Document doc = test::open_fixture(file.bytes);
      // The file counted as 5 holds only 2 pages, and the one counted as 2 hides its third, so all
      // three files open with 2 pages. That is why the reorder can list just {1, 0}.
      ASSERT_EQ(doc.pages.size(), 2u);  // what PDFium shows of each file
      auto done = operation.run(doc, file.bytes);
      ASSERT_TRUE(done) << done.error();
      // Counted from the pages really in the tree, not from the 2 shown on opening. For 3 pages
      // counted as 2, a rotation must leave 3 and a delete 2: the hidden page comes to light and
      // is not lost.
      const int expected = file.pages + operation.added;
      EXPECT_EQ(static_cast<int>(doc.pages.size()), expected);
      // The line above checks what the reloaded document shows, this one what qpdf finds in the
      // bytes; a wrong /Count left in the result would make the two disagree.
      EXPECT_EQ(qpdf_page_count(*doc.bytes), expected);
      test::TempDir dir;
      const test::CommandResult check = test::run_command({"qpdf", "--check", dir.write("out.pdf", *doc.bytes).string()});
      EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
  }
}

}  // namespace
}  // namespace qv
