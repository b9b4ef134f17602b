// A thumbnail library with no libpdfium.so beside it, loaded into this process from a copy.
// This program does not link the library, so the copy is the only one here.
#include "test_support.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace qv::thumbs::test {
namespace {

namespace fs = std::filesystem;

TEST(ThumbsMissingPdfium, EveryThumbnailOfTheProcessFailsUntilItRestarts) {
  TempDir dir;
  const fs::path library = dir.path() / "libquillvane_thumbs.so";
  const fs::path host = dir.path() / "quillvane-thumbnailer";
  fs::copy_file(QV_THUMBS_LIBRARY, library);
  fs::copy_file(QV_THUMBNAILER, host);
  const fs::path pdf = dir.path() / "in.pdf";
  write_file(pdf, page_pdf(595, 842));
  const fs::path out = dir.path() / "out.png";

  // A libpdfium.so in the working folder is no stand-in for one beside the library.
  TempDir elsewhere;
  fs::create_symlink(QV_SYSTEM_PDFIUM_PATH, elsewhere.path() / "libpdfium.so");
  const ProgramResult without = run_program({host.string(), "-s", "96", pdf.string(), out.string()},
                                            {}, elsewhere.path());
  EXPECT_NE(without.exit_status, 0);
  EXPECT_NE(without.error_output.find("libpdfium.so"), std::string::npos) << without.error_output;
  EXPECT_FALSE(fs::exists(out));

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto get_class_object = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle, "DllGetClassObject"));
  ASSERT_NE(get_class_object, nullptr);

  Provider first(get_class_object);
  ASSERT_EQ(first.initialize(page_pdf(595, 842)), S_OK);
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha{};
  EXPECT_EQ(first.thumbnail(96, &bitmap, &alpha), E_FAIL);
  EXPECT_EQ(bitmap, nullptr);

  // Putting the library there later changes nothing for this process...
  fs::create_symlink(QV_SYSTEM_PDFIUM_PATH, dir.path() / "libpdfium.so");
  EXPECT_EQ(first.thumbnail(96, &bitmap, &alpha), E_FAIL);
  Provider second(get_class_object);
  ASSERT_EQ(second.initialize(page_pdf(595, 842)), S_OK);
  EXPECT_EQ(second.thumbnail(96, &bitmap, &alpha), E_FAIL);
  EXPECT_EQ(bitmap, nullptr);

  // ...but a new process finds it.
  const ProgramResult with = run_program({host.string(), "-s", "96", pdf.string(), out.string()});
  EXPECT_EQ(with.exit_status, 0) << with.error_output;
  EXPECT_TRUE(fs::exists(out));
}

} // namespace
} // namespace qv::thumbs::test
