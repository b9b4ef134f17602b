/*
 * Checks a pool that keeps freed textures for reuse at exactly the same width and height, limited
 * both in number and in age. The tests pass in their own times, counted from a fixed t0, so expiry
 * is checked to the millisecond without waiting.
 */
#include "platform/window/texture_spares.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Clock = TextureSpares::Clock;
using Textures = std::vector<std::uint32_t>;

TEST(TextureSpares, AFreedTextureIsTakenAgainOnlyAtItsOwnSize) {
  TextureSpares spares;
  const Clock::time_point t0{};
  EXPECT_TRUE(spares.give(7, 800, 1000, t0).empty());
  EXPECT_TRUE(spares.give(8, 800, 1000, t0).empty());
  EXPECT_EQ(spares.take(800, 1001), std::nullopt);
  EXPECT_EQ(spares.take(1000, 800), std::nullopt);
  EXPECT_EQ(spares.take(800, 1000), 8u);  // the newest of that size
  EXPECT_EQ(spares.take(800, 1000), 7u);
  EXPECT_EQ(spares.take(800, 1000), std::nullopt);  // each is handed out once
  EXPECT_EQ(spares.next_expiry(), std::nullopt);
}

TEST(TextureSpares, SparesAreFewAndGoOnceTheyAreOld) {
  TextureSpares spares;
  const Clock::time_point t0{};
  for (std::uint32_t t = 1; t <= TextureSpares::MAX_SPARES; ++t) EXPECT_TRUE(spares.give(t, 10, 10, t0).empty());
  // One more than the limit pushes out the oldest.
  EXPECT_EQ(spares.give(99, 10, 10, t0 + std::chrono::milliseconds(500)), Textures{1});
  EXPECT_EQ(spares.next_expiry(), t0 + TextureSpares::SPARE_LIFETIME);

  EXPECT_TRUE(spares.expired(t0 + TextureSpares::SPARE_LIFETIME - std::chrono::milliseconds(1)).empty());
  // The list {2, 3, 4} holds only while MAX_SPARES is 4: ids 1 to 4 went in at t0, 99 pushed out
  // 1, and 99 itself is 500 ms younger, so it stays.
  EXPECT_EQ(spares.expired(t0 + TextureSpares::SPARE_LIFETIME), (Textures{2, 3, 4}));
  EXPECT_EQ(spares.next_expiry(), t0 + std::chrono::milliseconds(500) + TextureSpares::SPARE_LIFETIME);
  EXPECT_EQ(spares.take_all(), Textures{99});
  EXPECT_EQ(spares.take(10, 10), std::nullopt);
}

}  // namespace
}  // namespace qv
