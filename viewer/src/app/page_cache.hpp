#pragma once
// What the per-page caches share: once a cache keyed by page index holds more than it may, the
// entry of the page farthest from where the user is goes first.

#include <cstdint>

namespace qv {

// The entry of `cache` (a map keyed by page index) farthest from page `center`, leaving out page
// `keep`; end() when there is no other.
template <class Map>
typename Map::iterator farthest_page(Map& cache, std::uint64_t center, std::uint64_t keep) {
  const auto distance = [center](std::uint64_t p) { return p > center ? p - center : center - p; };
  auto farthest = cache.end();
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (it->first != keep && (farthest == cache.end() || distance(it->first) > distance(farthest->first))) farthest = it;
  return farthest;
}

}  // namespace qv
