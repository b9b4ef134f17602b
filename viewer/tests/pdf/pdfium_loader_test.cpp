// The PDFium loader against fake libraries built with the tests. A process can load PDFium only
// once, so the failure cases come first and skip themselves once a library is in.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/pdfium.hpp"

namespace qv {
namespace {

const std::filesystem::path ROOT = QV_FAKE_PDFIUM_ROOT;
const std::filesystem::path EMPTY = ROOT / "empty";
const std::filesystem::path INCOMPLETE = ROOT / "incomplete";
const std::filesystem::path FIRST = ROOT / "first";
const std::filesystem::path SECOND = ROOT / "second";

// Whether the library in `folder` is loaded into this process (without loading it).
bool is_loaded(const std::filesystem::path& folder) {
  void* handle = dlopen((folder / "libpdfium.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

int init_calls(const std::filesystem::path& folder) {
  void* handle = dlopen((folder / "libpdfium.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return -1;
  const int calls = *static_cast<int*>(dlsym(handle, "qv_fake_init_calls"));
  dlclose(handle);
  return calls;
}

TEST(PdfiumLoader, CallingPdfiumBeforeItIsLoadedStopsTheProgram) {
  if (pdfium_loaded()) GTEST_SKIP() << "a library is already loaded in this process";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(pdfium::FPDF_GetPageCount(nullptr), "PDFium nicht initialisiert");
}

TEST(PdfiumLoader, FailureTextsNameTheStepAndTheLastFolder) {
  if (pdfium_loaded()) GTEST_SKIP() << "a library is already loaded in this process";

  auto none = load_pdfium_from_folders({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "libpdfium.so nicht gefunden");

  auto missing_file = load_pdfium_from_folders({EMPTY});
  ASSERT_FALSE(missing_file);
  EXPECT_NE(missing_file.error().find("dlopen"), std::string::npos) << missing_file.error();
  EXPECT_NE(missing_file.error().find((EMPTY / "libpdfium.so").string()), std::string::npos);

  // The library lacking a function is released again; the error is the last folder's.
  auto incomplete = load_pdfium_from_folders({EMPTY, INCOMPLETE});
  ASSERT_FALSE(incomplete);
  EXPECT_NE(incomplete.error().find("dlsym"), std::string::npos) << incomplete.error();
  EXPECT_NE(incomplete.error().find("FPDF_RenderPageBitmap"), std::string::npos) << incomplete.error();
  EXPECT_FALSE(is_loaded(INCOMPLETE));
  EXPECT_FALSE(pdfium_loaded());
}

TEST(PdfiumLoader, TakesTheFirstFolderThatBindsAndLoadsOnlyOnce) {
  if (pdfium_loaded()) GTEST_SKIP() << "a library is already loaded in this process";

  ASSERT_TRUE(load_pdfium_from_folders({EMPTY, INCOMPLETE, FIRST, SECOND}));
  EXPECT_TRUE(pdfium_loaded());
  EXPECT_EQ(pdfium::FPDF_GetPageCount(nullptr), 1);  // the first library's mark
  EXPECT_EQ(init_calls(FIRST), 1);
  EXPECT_FALSE(is_loaded(INCOMPLETE));
  EXPECT_FALSE(is_loaded(SECOND));

  // Loading again is a no-op: nothing else is opened and nothing is initialised twice.
  ASSERT_TRUE(load_pdfium_from_folders({SECOND}));
  ASSERT_TRUE(find_and_load_pdfium());
  EXPECT_EQ(pdfium::FPDF_GetPageCount(nullptr), 1);
  EXPECT_EQ(init_calls(FIRST), 1);
  EXPECT_FALSE(is_loaded(SECOND));
}

TEST(PdfiumLoader, SearchesBesideTheExecutableThenTheBuildFolderNeverTheCurrentOne) {
  const auto folders = pdfium_search_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(folders[1], std::filesystem::path(QV_TEST_PDFIUM_DEV_DIR));
  EXPECT_TRUE(std::none_of(folders.begin(), folders.end(), [](const auto& f) { return f == "." || f.empty(); }));
}

}  // namespace
}  // namespace qv
