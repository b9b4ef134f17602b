// Every input kept in regressions/<target>/ (each once made a target fail) and every seed the
// build made goes through its target's entry again, as the fuzzer ran it. An input that fails
// a check or trips a sanitizer stops this test program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/hostile_pdfs.hpp"
#include "fixtures/test_files.hpp"
#include "fuzz/fuzz_entries.hpp"

namespace qv::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzRegressions : public ::testing::TestWithParam<Entry> {};

TEST_P(FuzzRegressions, KeptInputsAndSeedsRunClean) {
  const Entry& entry = GetParam();
  // The PDF seeds include pages that ask for gigabytes: with this process's address space
  // limited, reading such a page here instead of in the page helper would fail the run.
  if (entry.name == "pdf") (void)test::limit_own_address_space(std::size_t{1} << 30);
  const std::vector<fs::path> seeds = files_in(fs::path(QV_FUZZ_SEEDS) / entry.name);
  ASSERT_FALSE(seeds.empty()) << "the build made no seeds for " << entry.name;
  std::vector<fs::path> inputs = files_in(fs::path(QV_FUZZ_REGRESSIONS) / entry.name);
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  for (const fs::path& file : inputs) {
    SCOPED_TRACE(file.string());
    const Bytes bytes = test::read_file(file);
    entry.run(bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(entries().begin(), entries().end()),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::fuzz
