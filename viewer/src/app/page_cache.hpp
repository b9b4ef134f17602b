#pragma once
// What the per-page caches share: once a cache keyed by page index holds more than it may, the
// entry of the page farthest from where the user is goes first.

#include <cstdint>

namespace qv {

// The entry of `cache` (a map keyed by page index) whose page is the farthest by `distance`,
// among those at a distance above 0; end() when there is none.
template <class Map, class Distance>
typename Map::iterator farthest_entry(Map& cache, Distance distance) {
  auto farthest = cache.end();
  std::uint64_t most = 0;
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (const std::uint64_t d = distance(it->first); d > most) {
      most = d;
      farthest = it;
    }
  return farthest;
}

// The entry of `cache` farthest from page `center`, leaving out page `keep`; end() when there
// is no other.
template <class Map>
typename Map::iterator farthest_page(Map& cache, std::uint64_t center, std::uint64_t keep) {
  return farthest_entry(cache, [center, keep](std::uint64_t p) -> std::uint64_t {
    if (p == keep) return 0;
    return 1 + (p > center ? p - center : center - p);
  });
}

}  // namespace qv
