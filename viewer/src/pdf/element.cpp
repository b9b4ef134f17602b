/*
 * Builds shared pictures, then measures and moves marks by visiting the variant in `Element::kind`
 * with one lambda per kind. Bounds come in two grades: element_bounds works from the mark's own
 * data and estimates a text's size, while measured_element_bounds lays the text out first and
 * passes the size in. Text is laid out through layout_text_element for bounds and for
 * measure_text_scale alike, so both follow the same font choice. The shared state is the atomic id
 * counter, which needs no lock.
 */
#include "pdf/element.hpp"

#include <utility>

namespace qv {

std::atomic<std::uint64_t> NEXT_ELEMENT_ID{1};

std::uint64_t next_element_id() { return NEXT_ELEMENT_ID.fetch_add(1); }

SharedElementImage make_element_image(RgbaImage image) {
  auto made = std::make_shared<ElementImage>();
  // Either side over the limit is enough: 4097 × 10 gets a preview, 4096 × 4096 does not and
  // shown() falls back to the picture. The preview has to be made before the move below empties
  // `image`.
  if (image.width > ELEMENT_PREVIEW_SIDE || image.height > ELEMENT_PREVIEW_SIDE)
    made->preview = scaled_to_fit(image, ELEMENT_PREVIEW_SIDE);
  made->image = std::move(image);
  made->image_id = next_element_id();
  return made;
}

namespace {

// Joins several lambdas into one callable by inheriting their call operators, so std::visit picks
// the lambda by the mark's type. A kind added to the variant without a lambda here fails to
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

Point plus(Point p, Point by) { return {p.x + by.x, p.y + by.y}; }
Rect plus(const Rect& r, Point by) { return {plus(r.min, by), plus(r.max, by)}; }

}  // namespace

Rect element_bounds(const Element& element, std::optional<Point> measured) {
  return std::visit(
      Overloaded{
          [](const Element::Highlight& h) {
            // Starts from the inverted infinite rectangle, so the first union yields the first
            // rectangle itself, and an empty list returns the start value.
            Rect bounds = Rect::empty();
            for (const Rect& r : h.rects) bounds = bounds.united(r);
            return bounds;
          },
          [](const Element::Cover& c) { return c.rect; },
          [](const Element::Ink& ink) {
            if (ink.points.empty()) return Rect::empty();
            Rect bounds = Rect::empty();
            for (Point p : ink.points) bounds = bounds.united(p);
            // The points are the middle of the stroke, so half its width lies on either side. A
            // width of 4 grows the box by 3 each way, and a single dot gets a 6 × 6 box rather
            // than one without area.
            const float grow = ink.width * 0.5f + 1.0f;
            return Rect{{bounds.min.x - grow, bounds.min.y - grow}, {bounds.max.x + grow, bounds.max.y + grow}};
          },
          [&](const Element::Text& t) {
            // Without a measurement, a size 12 text counts as 48 × 14.4 whatever it says.
            const Point size = measured ? *measured : Point{4.0f * t.size, 1.2f * t.size};
            return Rect{t.pos, plus(t.pos, size)};
          },
          [](const Element::Image& image) { return image.rect; },
      },
      element.kind);
}

void element_translate(Element& element, Point by) {
  std::visit(Overloaded{
                 [&](Element::Highlight& h) {
                   for (Rect& r : h.rects) r = plus(r, by);
                 },
                 [&](Element::Cover& c) { c.rect = plus(c.rect, by); },
                 [&](Element::Ink& ink) {
                   for (Point& p : ink.points) p = plus(p, by);
                 },
                 [&](Element::Text& t) { t.pos = plus(t.pos, by); },
                 [&](Element::Image& image) { image.rect = plus(image.rect, by); },
             },
             element.kind);
}

TextFont text_font_file(bool arial_loaded, bool bold) {
  if (!arial_loaded) return TextFont::Interface;
  return bold ? TextFont::ArialBold : TextFont::Arial;
}

SharedLaidOutText layout_text_element(const TextLayouter& layouter, bool arial_loaded, std::string_view text,
                                      float size, Rgba color, bool bold) {
  return layouter.layout(text_font_file(arial_loaded, bold), text.empty() ? std::string_view(" ") : text, size,
                         color);
}

Rect measured_element_bounds(const TextLayouter& layouter, bool arial_loaded, const Element& element) {
  const auto* text = std::get_if<Element::Text>(&element.kind);
  if (!text) return element_bounds(element);
  const SharedLaidOutText laid_out = layout_text_element(layouter, arial_loaded, text->text, text->size, text->color,
                                                         text->bold);
  // Only the layout's width and height are used; the box is anchored at the mark's `pos`, wherever
  // the laid-out rectangle itself starts.
  return element_bounds(element, Point{laid_out->rect.width(), laid_out->rect.height()});
}

float measure_text_scale(const TextLayouter& layouter, bool arial_loaded) {
  constexpr float ARIAL_WIDTH = 833.0078125f;  // "MMMMMMMMMM" at size 100 in Arial
  const SharedLaidOutText laid_out =
      layout_text_element(layouter, arial_loaded, "MMMMMMMMMM", 100.0f, Rgba{0, 0, 0, 255}, false);
  const float width = laid_out->rect.width();
  // A layout 416.50390625 wide gives 0.5. The width check keeps a layout without extent from
  // producing a factor of 0.
  if (arial_loaded && width > 0) return width / ARIAL_WIDTH;
  return 1.0f;
}

}  // namespace qv
