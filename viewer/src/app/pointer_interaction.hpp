#pragma once
// The page view's pointer state kept between frames, and where the last secondary click was.

#include <cstdint>
#include <variant>
#include <vector>

#include "pdf/element.hpp"
#include "pdf/geometry.hpp"

namespace qv {

namespace pointer {

struct Idle {};
// A text selection is being dragged; its cursor end lives in the App's text_selection.
struct SelectingText {
  std::uint64_t page = 0;
  std::uint64_t anchor = 0;
};
// The element follows the pointer.
struct MovingElement {
  std::uint64_t id = 0;
  Point last;  // view space
};
// The lower-right handle of a cover, text or image element is dragged.
struct ResizingElement {
  Element element;  // as it was at the press
  std::uint64_t id = 0;
  Rect bounds;  // its measured bounds at the press
  Point start;  // press position
};
struct DrawingStroke {
  std::vector<Point> points;  // view space
  std::uint64_t page = 0;
};
struct DraggingRect {
  std::uint64_t page = 0;
  Point start;
  Point current;
  bool highlight = false;  // true for the Highlight tool, false for Cover
};

}  // namespace pointer

using PointerInteraction = std::variant<pointer::Idle, pointer::SelectingText, pointer::MovingElement,
                                        pointer::ResizingElement, pointer::DrawingStroke, pointer::DraggingRect>;

inline bool pointer_idle(const PointerInteraction& p) { return std::holds_alternative<pointer::Idle>(p); }

// Where the last secondary click on the page view happened.
struct ContextTarget {
  bool on_page = false;
  std::uint64_t page = 0;
  Point position;  // view space of that page
};

}  // namespace qv
