#pragma once
// Textures kept for reuse after they were freed. The pages of a document mostly share one size,
// so while pages pass through the view a texture given up for one page is taken again for the
// next: the texture memory is neither released nor allocated (and touched afresh) page by page.
// A spare not taken again within SPARE_LIFETIME goes for good, and never more than MAX_SPARES are
// kept, so an idle window holds none for long. Texture names only: no GL calls here.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

class TextureSpares {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t MAX_SPARES = 4;
  static constexpr std::chrono::milliseconds SPARE_LIFETIME{1000};

  // Keeps a freed texture of that size; returns the textures to delete now (the oldest spares
  // beyond MAX_SPARES).
  std::vector<std::uint32_t> give(std::uint32_t texture, std::uint32_t width, std::uint32_t height, Clock::time_point now);
  // A spare of exactly that size, which is no longer kept.
  std::optional<std::uint32_t> take(std::uint32_t width, std::uint32_t height);
  // The spares older than SPARE_LIFETIME, which are no longer kept.
  std::vector<std::uint32_t> expired(Clock::time_point now);
  // Every spare, which are no longer kept.
  std::vector<std::uint32_t> take_all();
  // When the oldest spare expires; none without spares.
  std::optional<Clock::time_point> next_expiry() const;

 private:
  struct Spare {
    std::uint32_t texture, width, height;
    Clock::time_point since;
  };
  std::vector<Spare> spares_;  // oldest first
};

}  // namespace qv
