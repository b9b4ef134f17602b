#include <gtest/gtest.h>

#include <filesystem>

#include "app/editing.hpp"
#include "app/open_documents.hpp"
#include "app/settings.hpp"
#include "app/tabs.hpp"
#include "app_fakes.hpp"
#include "export/image_encode.hpp"
#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "fixtures/test_files.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::png;
using test::titles;


LoadedFile file(std::string name, Bytes bytes, std::optional<std::filesystem::path> path = std::nullopt) {
  return LoadedFile{std::move(name), std::move(bytes), std::move(path)};
}


class OpenDocuments : public test::PdfiumTest {
 protected:
  void SetUp() override {
    PdfiumTest::SetUp();
    set_ui_language(Lang::En);
  }
  AppHarness h;
  test::TempDir dir;
};

TEST_F(OpenDocuments, AMixedBatchIsRoutedByKind) {
  std::vector<LoadedFile> batch;
  batch.push_back(file("a.pdf", test::text_pdf({"first"}), dir.path() / "a.pdf"));
  batch.push_back(file("secret.pdf", test::protected_pdf(), dir.path() / "secret.pdf"));
  batch.push_back(file("photo.jpg.png", png(40, 30)));
  batch.push_back(file("report.docx", Bytes{'P', 'K', 3, 4}));
  batch.push_back(file("second", png(10, 10)));
  batch.push_back(file("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'}));

  open_loaded_files(h.app, std::move(batch));
  // The images are converted in the background, together.
  EXPECT_EQ(h.jobs.image_conversions, 1);
  EXPECT_EQ(h.app.status, "2 images are being converted to PDF …");
  EXPECT_EQ(h.app.running_conversions, 2u);
  EXPECT_EQ(titles(h.app), (std::vector<std::string>{"a.pdf"}));
  h.frame();

  // The PDF filled the empty tab, the two images became one new modified tab after it.
  EXPECT_EQ(titles(h.app), (std::vector<std::string>{"a.pdf", "photo.jpg.pdf"}));
  EXPECT_EQ(h.app.active_tab, 1u);
  ASSERT_TRUE(h.app.document);
  EXPECT_EQ(h.app.document->pages.size(), 2u);
  EXPECT_FALSE(h.app.document->path);
  EXPECT_TRUE(h.app.modified);
  EXPECT_EQ(h.app.status, "2 images converted to PDF – not saved yet");
  // The protected file waits for its password, asked without "wrong password".
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_EQ(h.app.password_prompt->name, "secret.pdf");
  EXPECT_EQ(h.app.password_prompt->path, dir.path() / "secret.pdf");
  EXPECT_FALSE(h.app.password_prompt->tried);
  // The Word file went to a conversion of its own, without starting a converter here.
  ASSERT_EQ(h.jobs.conversions.size(), 1u);
  EXPECT_EQ(h.jobs.conversions[0].name, "report.docx");
  EXPECT_EQ(h.jobs.conversions[0].bytes, (Bytes{'P', 'K', 3, 4}));
  EXPECT_EQ(h.app.running_conversions, 1u);
  // The rest was tried as a PDF and reported.
  ASSERT_TRUE(h.app.error);
  EXPECT_TRUE(h.app.error->starts_with("notes.txt\nis not a valid PDF file or is damaged.\n(")) << *h.app.error;
  // Only the file opened from a path is remembered.
  EXPECT_EQ(h.app.settings.recent.size(), 1u);
}

TEST_F(OpenDocuments, OneImageCountsInTheSingularAndThreeBytesOfPdfAreNoPdf) {
  std::vector<LoadedFile> batch;
  batch.push_back(file("scan", png(8, 8)));
  batch.push_back(file("short.pdf", Bytes{'%', 'P', 'D'}));
  open_loaded_files(h.app, std::move(batch));
  EXPECT_EQ(h.app.status, "1 image is being converted to PDF …");
  h.frame();
  EXPECT_EQ(titles(h.app), std::vector<std::string>{"scan.pdf"});
  EXPECT_EQ(h.app.status, "1 image converted to PDF – not saved yet");
  ASSERT_TRUE(h.app.error);
  EXPECT_TRUE(h.app.error->starts_with("short.pdf\nis not a valid PDF file")) << *h.app.error;
}

TEST_F(OpenDocuments, PasswordRetry) {
  const SharedBytes bytes = share_bytes(test::protected_pdf());
  open_document(h.app, bytes, std::nullopt, dir.path() / "s.pdf", "s.pdf");
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_FALSE(h.app.password_prompt->tried);
  EXPECT_EQ(h.app.password_prompt->bytes, bytes);  // shared, not copied
  EXPECT_FALSE(h.app.document);

  // What the dialog does: take the prompt out, try again with the typed password.
  PendingPassword prompt = std::move(*h.app.password_prompt);
  h.app.password_prompt.reset();
  open_document(h.app, prompt.bytes, "wrong", prompt.path, prompt.name);
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_TRUE(h.app.password_prompt->tried);
  EXPECT_FALSE(h.app.document);

  prompt = std::move(*h.app.password_prompt);
  h.app.password_prompt.reset();
  open_document(h.app, prompt.bytes, test::PROTECTED_PASSWORD, prompt.path, prompt.name);
  EXPECT_FALSE(h.app.password_prompt);
  ASSERT_TRUE(h.app.document);
  EXPECT_EQ(h.app.document->password, test::PROTECTED_PASSWORD);
  EXPECT_EQ(h.app.status, "Document opened");

  // An empty password counts as given.
  h.app.document.reset();
  open_document(h.app, bytes, "", std::nullopt, "s.pdf");
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_TRUE(h.app.password_prompt->tried);
}

TEST_F(OpenDocuments, TwoProtectedFilesInOneBatchAreBothAsked) {
  FilesLoaded loaded{LoadPurpose::open(), {}};
  loaded.files.push_back(file("one.pdf", test::protected_pdf(), "/x/one.pdf"));
  loaded.files.push_back(file("plain.pdf", test::text_pdf({"plain"}), "/x/plain.pdf"));
  loaded.files.push_back(file("two.pdf", test::protected_pdf(), "/x/two.pdf"));
  post_ui_message(std::move(loaded));
  h.frame();
  // A plain file opening in between does not drop the prompt that is shown.
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_EQ(h.app.password_prompt->name, "one.pdf");
  EXPECT_EQ(titles(h.app), std::vector<std::string>{"plain.pdf"});

  h.app.password_prompt.reset();  // the dialog's Cancel
  h.frame();
  ASSERT_TRUE(h.app.password_prompt);
  EXPECT_EQ(h.app.password_prompt->name, "two.pdf");

  PendingPassword prompt = std::move(*h.app.password_prompt);
  h.app.password_prompt.reset();
  open_document(h.app, prompt.bytes, test::PROTECTED_PASSWORD, prompt.path, prompt.name);
  h.frame();
  EXPECT_FALSE(h.app.password_prompt);
  EXPECT_EQ(titles(h.app), (std::vector<std::string>{"plain.pdf", "two.pdf"}));
}

TEST_F(OpenDocuments, TheSameFileTwiceGivesOneTab) {
  const Bytes pdf = test::text_pdf({"same"});
  const std::filesystem::path a = dir.write("a.pdf", pdf);
  dir.write("A.pdf", pdf);
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink(a, dir.path() / "link.pdf");

  open_pdf_file(h.app, file("a.pdf", pdf, a.string()));
  open_pdf_file(h.app, file("b.pdf", test::text_pdf({"other"}), (dir.path() / "b.pdf").string()));
  EXPECT_EQ(h.app.active_tab, 1u);
  h.app.status = "kept";

  // Another spelling of the same file, and a link to it, activate its tab without reloading.
  for (const std::filesystem::path& same : {dir.path() / "sub" / ".." / "a.pdf", dir.path() / "link.pdf"}) {
    switch_tab(h.app, 1);
    open_pdf_file(h.app, file("x.pdf", pdf, same.string()));
    EXPECT_EQ(h.app.tabs.size(), 2u) << same;
    EXPECT_EQ(h.app.active_tab, 0u) << same;
    EXPECT_EQ(h.app.status, "kept");
  }
  // File names are case-sensitive here: A.pdf is another file.
  open_pdf_file(h.app, file("A.pdf", pdf, (dir.path() / "A.pdf").string()));
  EXPECT_EQ(titles(h.app), (std::vector<std::string>{"a.pdf", "b.pdf", "A.pdf"}));
  // Program-made documents have no path and never match.
  open_pdf_file(h.app, file("a.pdf", pdf));
  EXPECT_EQ(h.app.tabs.size(), 4u);
}

TEST_F(OpenDocuments, OpeningBesideADocumentParksItAndStartsFresh) {
  open_document(h.app, share_bytes(test::text_pdf({"one"})), std::nullopt, std::nullopt, "one.pdf");
  h.app.zoom = 2.0f;
  h.app.fit_width = false;
  h.app.current_page = 0;
  h.app.elements.push_back(Element{5, 0, Element::Cover{}});
  open_document(h.app, share_bytes(test::text_pdf({"two"})), std::nullopt, std::nullopt, "two.pdf");
  EXPECT_EQ(h.app.active_tab, 1u);
  EXPECT_EQ(h.app.zoom, 1.0f);
  EXPECT_TRUE(h.app.fit_width && h.app.refit_pending);
  EXPECT_TRUE(h.app.elements.empty());
  ASSERT_TRUE(h.app.tabs[0]);
  EXPECT_EQ(h.app.tabs[0]->zoom, 2.0f);
  EXPECT_EQ(h.app.tabs[0]->elements.size(), 1u);
}

TEST_F(OpenDocuments, ProgramMadeBytesThatFailLeaveTheOpenTabAlone) {
  open_document(h.app, share_bytes(test::text_pdf({"one"})), std::nullopt, std::nullopt, "one.pdf");
  h.app.modified = false;
  h.app.status = "before";
  open_unsaved_document(h.app, Bytes{'x'}, "made.pdf", "made it");
  EXPECT_EQ(h.app.tabs.size(), 1u);
  EXPECT_FALSE(h.app.modified);
  EXPECT_EQ(h.app.status, "before");
  EXPECT_TRUE(h.app.error);

  open_unsaved_document(h.app, test::protected_pdf(), "locked.pdf", "made it");
  EXPECT_FALSE(h.app.modified);
  EXPECT_EQ(h.app.status, "before");
}

TEST_F(OpenDocuments, ANameThatIsNotUtf8IsSavedInPlaceAndRemembered) {
  // The name is bytes: shown with a replacement character, but opened, saved and remembered
  // as it is, never as its display text.
  const std::filesystem::path odd = dir.path() / "n\xFF" "e.pdf";
  test::write_file(odd, test::text_pdf({"first"}));
  std::expected<LoadedFile, std::string> read = read_document_file(odd);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "n\xEF\xBF\xBD" "e.pdf");
  std::vector<LoadedFile> batch;
  batch.push_back(std::move(*read));
  open_loaded_files(h.app, std::move(batch));
  ASSERT_TRUE(h.app.document);
  EXPECT_EQ(h.app.document->path, odd);

  const Bytes before = test::read_file(odd);
  add_text_element(h.app, 0, 10, 10, "mark", false);
  ASSERT_TRUE(h.app.modified);
  h.input.keys = {test::key(Key::S, true)};
  h.frame();
  EXPECT_FALSE(h.app.modified);
  EXPECT_FALSE(h.app.error) << *h.app.error;
  EXPECT_NE(test::read_file(odd), before) << "the file itself was not written";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "a file was written beside it";
  EXPECT_EQ(h.app.document->path, odd);

  // The recent list names it, also once the settings were written out and read back.
  ASSERT_EQ(h.app.settings.recent.size(), 1u);
  EXPECT_EQ(h.app.settings.recent.front(), std::filesystem::canonical(odd));
  std::optional<Settings> stored = parse_settings_text(settings_text(h.app.settings));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->recent, h.app.settings.recent);

  // Opened from there again, it is found in its tab.
  open_path(stored->recent.front(), LoadPurpose::open());
  h.frame();
  EXPECT_FALSE(h.app.error);
  EXPECT_EQ(h.app.tabs.size(), 1u);
}

}  // namespace
}  // namespace qv
