// Initialize: how the provider reads its stream.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::thumbs::test {
namespace {

constexpr ULONG kChunk = 262'144;
constexpr uint64_t kMaxBytes = 268'435'456;

// A scripted Read: each step reports (hr, bytes); after the last step the stream is at its end.
struct Step {
  HRESULT hr;
  ULONG read;
};

struct ReadRow {
  const char* name;
  std::vector<Step> steps;
  HRESULT expected;
  int reads; // how many Read calls Initialize makes
};

TEST(ThumbsInitialize, NullStreamGivesEPointer) {
  Provider provider(DllGetClassObject);
  EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), nullptr, 0), E_POINTER);
  EXPECT_EQ(provider.release(), 0u);
}

TEST(ThumbsInitialize, ReadTable) {
  const std::vector<ReadRow> rows = {
      {"empty stream", {}, E_FAIL, 1},
      {"one short read", {{S_FALSE, 100}}, S_OK, 2},
      {"full chunks then end", {{S_OK, kChunk}, {S_OK, kChunk}}, S_OK, 3},
      {"S_FALSE with data is still data", {{S_FALSE, 10}, {S_FALSE, 20}, {S_OK, 30}}, S_OK, 4},
      {"failing first read", {{E_FAIL, 0}}, E_FAIL, 1},
      {"failure that reports bytes counts nothing", {{STG_E_READFAULT, 50}}, E_FAIL, 1},
      {"failure after data ends like the end", {{S_OK, kChunk}, {STG_E_READFAULT, 0}, {S_OK, 9}}, S_OK, 2},
      {"zero bytes with S_OK ends the stream", {{S_OK, 5}, {S_OK, 0}, {S_OK, 5}}, S_OK, 2},
      {"a stream claiming more than it was given room for", {{S_OK, kChunk + 1}}, E_FAIL, 1},
  };
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(row.name);
    Provider provider(DllGetClassObject);
    TestStream stream;
    size_t next = 0;
    std::vector<ULONG> asked;
    stream.set_read_hook([&](void* buffer, ULONG size) -> TestStream::ReadAnswer {
      asked.push_back(size);
      // The buffer comes zero-filled.
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; }));
      if (next == row.steps.size()) return {S_FALSE, 0};
      const Step step = row.steps[next++];
      return {step.hr, step.read};
    });
    EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), stream.iface(), 0),
              row.expected);
    EXPECT_EQ(stream.reads(), row.reads);
    for (ULONG size : asked) EXPECT_EQ(size, kChunk);
    EXPECT_EQ(stream.extra_references(), 0u); // the provider kept no reference to the stream
    EXPECT_EQ(provider.release(), 0u);
  }
}

// When the stream tells its size, the reads stop at it and the one that finds the end asks
// for a page, not a whole chunk; a stream that told wrong is still read to its real end.
TEST(ThumbsInitialize, ReadsKeepToTheToldSize) {
  struct Row {
    const char* name;
    uint64_t told;
    size_t length;
    std::vector<ULONG> asked;
  };
  const std::vector<Row> rows = {
      {"told right", 600'000, 600'000, {kChunk, kChunk, 600'000 - 2 * kChunk, 4096}},
      {"told right, a whole chunk", kChunk, kChunk, {kChunk, 4096}},
      {"told too little", 1'000, 10'000, {1'000, 4096, kChunk, kChunk}},
      {"told too much", 600'000, 100, {kChunk, kChunk}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Provider provider(DllGetClassObject);
    TestStream stream(Bytes(row.length, 7));
    stream.set_told_size(row.told);
    std::vector<ULONG> asked;
    stream.set_read_hook([&](void* buffer, ULONG size) -> TestStream::ReadAnswer {
      asked.push_back(size);
      const auto* bytes = static_cast<const uint8_t*>(buffer);
      const ULONG filled = static_cast<ULONG>(std::count(bytes, bytes + size, uint8_t{7}));
      return {filled == size ? S_OK : S_FALSE, filled};
    });
    EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), stream.iface(), 0), S_OK);
    EXPECT_EQ(asked, row.asked);
    EXPECT_EQ(provider.release(), 0u);
  }
}

// A stream of the given length whose bytes are the zeros already in the buffer: nothing of
// that size is allocated on this side.
void serve_zeros(TestStream& stream, uint64_t length) {
  auto left = std::make_shared<uint64_t>(length);
  stream.set_read_hook([left](void*, ULONG size) -> TestStream::ReadAnswer {
    const ULONG n = static_cast<ULONG>(std::min<uint64_t>(*left, size));
    *left -= n;
    return {n == size ? S_OK : S_FALSE, n};
  });
}

TEST(ThumbsInitialize, SizeBoundIsExact) {
  struct Row {
    const char* name;
    uint64_t length;
    HRESULT expected;
  };
  for (const Row& row : {Row{"exactly 256 MiB", kMaxBytes, S_OK},
                         Row{"one byte more", kMaxBytes + 1, E_FAIL}}) {
    SCOPED_TRACE(row.name);
    Provider provider(DllGetClassObject);
    TestStream stream;
    serve_zeros(stream, row.length);
    EXPECT_EQ(provider.initializer()->lpVtbl->Initialize(provider.initializer(), stream.iface(), 0),
              row.expected);
    EXPECT_EQ(provider.release(), 0u);
  }
}

} // namespace
} // namespace qv::thumbs::test
