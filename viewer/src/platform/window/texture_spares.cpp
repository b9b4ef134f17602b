/*
 * Keeps spares in the order they were given, so the size limit and expiry work from the front and
 * reuse searches from the back. Times passed in must not go backwards, or that order breaks. Names
 * handed out have left the list and are the caller's to use or delete.
 */
#include "platform/window/texture_spares.hpp"

#include <algorithm>
#include <iterator>

namespace qv {

std::vector<std::uint32_t> TextureSpares::give(std::uint32_t texture, std::uint32_t width, std::uint32_t height,
                                               Clock::time_point now) {
  spares_.push_back({texture, width, height, now});
  std::vector<std::uint32_t> dropped;
  while (spares_.size() > MAX_SPARES) {
    dropped.push_back(spares_.front().texture);
    spares_.erase(spares_.begin());
  }
  return dropped;
}

std::optional<std::uint32_t> TextureSpares::take(std::uint32_t width, std::uint32_t height) {
  // The newest first: it is the one least likely to expire soon.
  const auto found = std::ranges::find_if(spares_.rbegin(), spares_.rend(),
                                          [&](const Spare& s) { return s.width == width && s.height == height; });
  if (found == spares_.rend()) return std::nullopt;
  const std::uint32_t texture = found->texture;
  // base() points one past the reverse iterator's element, hence the step: for the newest spare,
  // found.base() is end().
  spares_.erase(std::next(found).base());
  return texture;
}

std::vector<std::uint32_t> TextureSpares::expired(Clock::time_point now) {
  std::vector<std::uint32_t> dropped;
  // A spare given at 0 ms goes at exactly 1000 ms, the moment next_expiry() names.
  while (!spares_.empty() && now - spares_.front().since >= SPARE_LIFETIME) {
    dropped.push_back(spares_.front().texture);
    spares_.erase(spares_.begin());
  }
  return dropped;
}

std::vector<std::uint32_t> TextureSpares::take_all() {
  std::vector<std::uint32_t> all;
  for (const Spare& s : spares_) all.push_back(s.texture);
  spares_.clear();
  return all;
}

std::optional<TextureSpares::Clock::time_point> TextureSpares::next_expiry() const {
  if (spares_.empty()) return std::nullopt;
  return spares_.front().since + SPARE_LIFETIME;
}

}  // namespace qv
