#pragma once
// Points, rectangles and affine maps in 32-bit floats, as the engine and the marks use them.
// A page's view space has its origin at the top-left of the displayed page, y downwards;
// PDF page space is the page's user space, y upwards (PageInfo converts between them).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {

// Rounds to the nearest integer, halves away from zero, saturating into the signed 32-bit
// range; not a number gives 0.
inline std::int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle by its minimum and maximum corners. The empty rectangle has minimum +inf and
// maximum -inf, so uniting with it changes nothing.
struct Rect {
  Point min;
  Point max;

  static constexpr Rect empty() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  // The smallest rectangle holding both points, in any order.
  static Rect spanning(Point a, Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  }

  bool is_empty() const { return !(min.x <= max.x && min.y <= max.y); }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Point center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  // Edges included.
  bool contains(Point p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }

  Rect united(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)}, {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  Rect united(Point p) const { return united(Rect{p, p}); }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a·x + c·y + e, y' = b·x + d·y + f
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  float determinant() const { return a * d - b * c; }
  // The inverse map; not finite when the map is singular.
  Affine inverse() const {
    const float det = determinant();
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.e = -(r.a * e + r.c * f);
    r.f = -(r.b * e + r.d * f);
    return r;
  }
  // The bounding rectangle of the four mapped corners of `r`.
  Rect map_rect(const Rect& r) const {
    return Rect::spanning(apply(r.min), apply(r.max))
        .united(apply({r.min.x, r.max.y}))
        .united(apply({r.max.x, r.min.y}));
  }
  bool is_finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
  }
  std::array<float, 6> coefficients() const { return {a, b, c, d, e, f}; }

  friend bool operator==(const Affine&, const Affine&) = default;
};

}  // namespace qv
