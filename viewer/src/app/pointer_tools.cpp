/*
 * Turns one frame of pointer input on the page view into selections, new marks and changes to
 * existing marks, according to the current tool. handle_page_pointer is the entry: it finds the
 * page point under the pointer and passes secondary clicks, clicks and drags on, in that order. A
 * drag lives in app.pointer across frames: drag_start picks the interaction, drag updates it in
 * place and drag_stop takes it out and finishes it. Moves and resizes change the mark while the
 * drag runs, whereas strokes and rectangles become marks only at the end.
 */
#include "app/pointer_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/hit_test.hpp"
#include "pdf/text_edit.hpp"

namespace qv {

namespace {

// The two character distances are used in view space as they are, while the handle's radius and
// offset are divided by the zoom and so keep their size on screen.
constexpr float NEAR_CHAR = 0.5f;        // pointer shape, word selection
constexpr float TEXT_DRAG_START = 3.0f;  // a drag this close to a character selects text
constexpr float HANDLE_RADIUS = 7.0f;    // logical pixels
constexpr float HANDLE_OFFSET = 3.0f;    // the handle's centre beyond the lower-right corner
constexpr float MIN_TEXT_SIZE = 4.0f, MAX_TEXT_SIZE = 300.0f;
constexpr float MIN_IMAGE_WIDTH = 8.0f;

// The topmost mark under the point, when it is a text box.
std::optional<std::uint64_t> text_element_at(const App& app, const PagePoint& at) {
  // Only the topmost mark is looked at, so a text box covered by another mark at this point is not
  // found.
  const std::optional<std::uint64_t> id = element_at_point(app, at.page, at.point);
  if (!id) return std::nullopt;
  const Element* element = find_element(app, *id);
  if (!element || !element->is_text()) return std::nullopt;
  return id;
}

// The word around the character near the point becomes the text selection; false when no
// word character lies within 0.5.
bool select_word(App& app, const PagePoint& at) {
  const SharedPageChars chars = page_chars(app, at.page);
  const std::optional<std::uint64_t> hit = char_at_point(*chars, at.point, NEAR_CHAR);
  if (!hit || !is_word_char_at(*chars, *hit)) return false;
  // Both ends are inclusive. A hit on character 6 of a word that fills 4 to 8 gives the selection
  // 4 to 8; the checks against 0 and size() stop the walk at the ends of the page's text.
  std::uint64_t start = *hit, end = *hit;
  while (start > 0 && is_word_char_at(*chars, start - 1)) --start;
  while (end + 1 < chars->size() && is_word_char_at(*chars, end + 1)) ++end;
  app.text_selection = TextSelection{at.page, start, end};
  return true;
}

void start_typing_into(App& app, std::uint64_t id) {
  // The snapshot is taken before any typing, so undo returns to the text as it was when the box
  // was opened.
  push_undo(app);
  app.selected_element = id;
  app.editing_element = id;
  app.focus_editor = true;
}

PointerShape shape_at(App& app, const PagePoint& at) {
  // Asked every frame while the pointer moves over pages, so the page's text is not waited
  // for: until it is read, no character is near.
  const auto near_char = [&] {
    const SharedPageChars chars = ready_page_chars(app, at.page);
    return chars && char_at_point(*chars, at.point, NEAR_CHAR).has_value();
  };
  // Mirrors the order in which drag_start tries things: handle, mark, then text. Change both
  // together, or the pointer's shape will promise something other than what a drag does.
  switch (app.tool) {
    case Tool::Select:
      if (app.selected_element && hit_resize_handle(app, *app.selected_element, at.page, at.point))
        return PointerShape::ResizeDiagonal;
      if (element_at_point(app, at.page, at.point)) return PointerShape::Move;
      return near_char() ? PointerShape::Text : PointerShape::Default;
    case Tool::Highlight: return near_char() ? PointerShape::Text : PointerShape::Crosshair;
    case Tool::Text: return PointerShape::Text;
    case Tool::Pen:
    case Tool::Cover: return PointerShape::Crosshair;
    case Tool::EditText: {
      const SharedTextLines lines = ready_text_lines(app, at.page);
      return lines && text_line_in(*lines, at.point) ? PointerShape::Text : PointerShape::Default;
    }
  }
  return PointerShape::Default;
}

void secondary_click(App& app, const PagePointerInput& input, const std::optional<PagePoint>& at) {
  // Set even for a click beside the pages, where the default target replaces the one from an
  // earlier click.
  app.context_target = at ? ContextTarget{true, at->page, at->point} : ContextTarget{};
  if (!at) return;
  if (const std::optional<std::uint64_t> id = element_at_point(app, at->page, at->point)) {
    app.selected_element = id;
    app.text_selection.reset();
  } else if (input.long_touched) {
    if (select_word(app, *at)) app.selected_element.reset();
  }
}

// True when the double click was used up.
bool double_click(App& app, const PagePoint& at) {
  // A text box is opened for typing by a double click under any tool; selecting a word needs the
  // Select tool.
  if (const std::optional<std::uint64_t> id = text_element_at(app, at)) {
    start_typing_into(app, *id);
    return true;
  }
  if (app.tool == Tool::Select && select_word(app, at)) {
    app.selected_element.reset();
    return true;
  }
  return false;
}

void clear_selections(App& app) {
  app.selected_element.reset();
  app.text_selection.reset();
}

void click(App& app, const PagePointerInput& input, const std::optional<PagePoint>& at) {
  // Has to be read before end_text_editing, which ends the state it asks about. typing_at_press
  // covers typing that was already over by the time the click is reported.
  const bool was_typing = app.editing_element.has_value() || input.typing_at_press;
  end_text_editing(app);
  if (!at) {
    clear_selections(app);
    return;
  }
  switch (app.tool) {
    case Tool::Select:
      app.selected_element = element_at_point(app, at->page, at->point);
      app.text_selection.reset();
      break;
    case Tool::Text:
      if (const std::optional<std::uint64_t> id = text_element_at(app, *at)) {
        start_typing_into(app, *id);
      } else if (!was_typing) {
        // The click lands at the left edge and mid-height of the new box's first line.
        const float row = font_row_height(app.services.layouter, text_font_file(app.arial_loaded, app.settings.text_bold),
                                          app.settings.text_size);
        add_text_element(app, at->page, at->point.x - 2.0f, at->point.y - row / 2.0f, "", true);
      }
      break;
    case Tool::EditText:
      clear_selections(app);
      begin_text_edit(app, at->page, text_line_at_point(app, at->page, at->point),
                      !page_text_objects(app, at->page)->empty());
      break;
    case Tool::Highlight:
    case Tool::Pen:
    case Tool::Cover: clear_selections(app); break;
  }
}

void drag_start(App& app, const PageLayout& layout, Point origin, const PagePointerInput& input) {
  end_text_editing(app);
  app.pointer = pointer::Idle{};
  // What is dragged is decided by where the button went down, not by where the pointer is now, as
  // it has already moved when a drag is recognised. A press outside the pages leaves the
  // interaction idle.
  if (!input.press_origin) return;
  const std::optional<PagePoint> at = page_point_at(origin, layout, app.zoom, *input.press_origin);
  if (!at) return;
  const Point press = at->point;
  const auto char_near_press = [&] { return char_at_point(*page_chars(app, at->page), press, TEXT_DRAG_START); };

  switch (app.tool) {
    case Tool::Select: {
      // The handle is tested before the marks because it reaches beyond its own mark's corner and
      // may lie over another mark.
      if (app.selected_element && hit_resize_handle(app, *app.selected_element, at->page, press)) {
        // The pointer cannot be null here, since hit_resize_handle is true only for a mark that
        // find_element finds.
        const Element copy = *find_element(app, *app.selected_element);
        const Rect bounds = measured_element_bounds(app.services.layouter, app.arial_loaded, copy);
        // One snapshot at the start makes the whole drag a single undo step; drag itself takes
        // none.
        push_undo(app);
        app.pointer = pointer::ResizingElement{copy, copy.id, bounds, press};
      } else if (const std::optional<std::uint64_t> id = element_at_point(app, at->page, press)) {
        app.selected_element = id;
        app.text_selection.reset();
        push_undo(app);
        app.pointer = pointer::MovingElement{*id, press};
      } else if (const std::optional<std::uint64_t> i = char_near_press()) {
        app.selected_element.reset();
        app.text_selection = TextSelection{at->page, *i, *i};
        app.pointer = pointer::SelectingText{at->page, *i};
      } else {
        clear_selections(app);
      }
      break;
    }
    case Tool::Highlight:
      // A drag that starts near text selects characters, which drag_stop turns into a highlight.
      // Elsewhere it spans a free rectangle.
      if (const std::optional<std::uint64_t> i = char_near_press()) {
        app.text_selection = TextSelection{at->page, *i, *i};
        app.pointer = pointer::SelectingText{at->page, *i};
      } else {
        app.pointer = pointer::DraggingRect{at->page, press, press, true};
      }
      break;
    case Tool::Pen: app.pointer = pointer::DrawingStroke{{press}, at->page}; break;
    case Tool::Cover: app.pointer = pointer::DraggingRect{at->page, press, press, false}; break;
    // These tools have no drag of their own, so the interaction stays idle and the following drag
    // and drag_stop calls do nothing.
    case Tool::Text:
    case Tool::EditText: break;
  }
}

Point clamped_to_page(const PageLayout& layout, float zoom, std::uint64_t page, Point p) {
  const Point size = page_size_in_view_space(layout, zoom, page);
  // The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when its
  // bounds are reversed.
  return {std::clamp(p.x, 0.0f, std::max(size.x, 0.0f)), std::clamp(p.y, 0.0f, std::max(size.y, 0.0f))};
}

// A fresh copy of the mark as it was at the press, resized by the pointer's movement `d`.
Element resized(const pointer::ResizingElement& resize, Point d) {
  // Starting from the mark at the press on every frame keeps limits and rounding from adding up: a
  // pointer that goes back to the press position gives the original size again.
  Element element = resize.element;
  if (auto* cover = std::get_if<Element::Cover>(&element.kind)) {
    cover->rect = Rect::spanning(cover->rect.min, {cover->rect.max.x + d.x, cover->rect.max.y + d.y});
  } else if (auto* text = std::get_if<Element::Text>(&element.kind)) {
    const float w = resize.bounds.width();
    // Only the horizontal movement counts. A box 100 wide with size 12, dragged 50 to the right,
    // gets factor 1.5 and size 18; dragged 200 to the left it gets factor 0.05, so 0.6, which is
    // raised to 4.
    const float factor = std::max(0.05f, (w + d.x) / std::max(w, 1.0f));
    text->size = std::clamp(text->size * factor, MIN_TEXT_SIZE, MAX_TEXT_SIZE);
  } else if (auto* image = std::get_if<Element::Image>(&element.kind)) {
    const float w = resize.bounds.width(), h = resize.bounds.height();
    // The height follows the width to keep the shape: 200 by 100 dragged by 50 becomes 250 by 125,
    // and dragged by -300 it stops at 8 by 4.
    const float width = std::max(w + d.x, MIN_IMAGE_WIDTH);
    const float height = width * h / std::max(w, 0.01f);
    image->rect = {image->rect.min, {image->rect.min.x + width, image->rect.min.y + height}};
  }
  return element;
}

// The interaction follows the pointer, given in view space of page `page`.
void drag(App& app, const PageLayout& layout, Point origin, Point screen) {
  const float zoom = app.zoom;
  const auto view_point = [&](std::uint64_t page) -> std::optional<Point> {
    if (page >= layout.rects.size()) return std::nullopt;
    return screen_to_view_space(origin, layout, zoom, page, screen);
  };
  // state refers into app.pointer itself, so changes to it last until the next frame. No branch
  // may assign app.pointer, as that would destroy the state being visited.
  std::visit(
      [&](auto& state) {
        using State = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<State, pointer::SelectingText>) {
          const std::optional<Point> p = view_point(state.page);
          if (!p) return;
          const SharedPageChars chars = page_chars(app, state.page);
          // With no distance limit the selection's end follows the pointer into margins and gaps
          // between lines. When no character is found, the selection stays as it was.
          if (const std::optional<std::uint64_t> cursor =
                  char_at_point(*chars, *p, std::numeric_limits<float>::infinity()))
            app.text_selection = TextSelection{state.page, state.anchor, *cursor};
        } else if constexpr (std::is_same_v<State, pointer::MovingElement>) {
          Element* element = find_element(app, state.id);
          const std::optional<Point> p = view_point(element ? element->page : 0);
          if (!p) return;
          // Moves by the step since the last frame: from (10, 10) to (13, 12) shifts the mark by
          // (3, 2). last must then be updated, or the same step would be added again.
          if (element) element_translate(*element, {p->x - state.last.x, p->y - state.last.y});
          state.last = *p;
        } else if constexpr (std::is_same_v<State, pointer::ResizingElement>) {
          const std::optional<Point> p = view_point(state.element.page);
          Element* element = find_element(app, state.id);
          if (!p || !element) return;
          *element = resized(state, {p->x - state.start.x, p->y - state.start.y});
        } else if constexpr (std::is_same_v<State, pointer::DrawingStroke>) {
          const std::optional<Point> p = view_point(state.page);
          if (!p) return;
          // A stroke that leaves its page runs along the page's edge instead of going on to a
          // neighbouring page.
          const Point at = clamped_to_page(layout, zoom, state.page, *p);
          // Points closer than the spacing are dropped. Dividing by the zoom makes it a distance
          // on screen, so zooming in records finer detail.
          if (state.points.empty() ||
              std::hypot(at.x - state.points.back().x, at.y - state.points.back().y) > STROKE_POINT_SPACING / zoom)
            state.points.push_back(at);
        } else if constexpr (std::is_same_v<State, pointer::DraggingRect>) {
          const std::optional<Point> p = view_point(state.page);
          if (p) state.current = clamped_to_page(layout, zoom, state.page, *p);
        }
      },
      app.pointer);
}

void append_element(App& app, std::uint64_t page, Element::Kind kind) {
  // The snapshot comes before the new mark is added, so that undo removes the mark.
  push_undo(app);
  Element element;
  element.id = next_element_id();
  element.page = page;
  element.kind = std::move(kind);
  app.elements.push_back(std::move(element));
}

void drag_stop(App& app) {
  // The state is taken out first, so the interaction is idle again whichever branch returns early.
  // A finished move or resize needs nothing more here, and a text selection made with the Select
  // tool simply stays.
  PointerInteraction finished = std::exchange(app.pointer, pointer::Idle{});
  if (std::holds_alternative<pointer::SelectingText>(finished)) {
    if (app.tool == Tool::Highlight) highlight_selection(app);
  } else if (const auto* stroke = std::get_if<pointer::DrawingStroke>(&finished)) {
    if (stroke->points.empty()) return;
    append_element(app, stroke->page,
                   Element::Ink{simplify_stroke(stroke->points), palette_row(INK_PALETTE, app.settings.ink_color).color,
                                app.settings.ink_width});
  } else if (const auto* area = std::get_if<pointer::DraggingRect>(&finished)) {
    const Rect rect = Rect::spanning(area->start, area->current);
    // Both sides must exceed the minimum, so a tiny slip of the pointer or a thin line makes no
    // mark and no undo step.
    if (!(rect.width() > AREA_MIN_SIDE && rect.height() > AREA_MIN_SIDE)) return;
    if (area->highlight)
      append_element(app, area->page,
                     Element::Highlight{{rect}, palette_row(HIGHLIGHT_PALETTE, app.settings.hl_color).color});
    else
      append_element(app, area->page, Element::Cover{rect});
  }
}

float auto_scroll(const App& app, Point pointer) {
  // Negative is up. In a view so low that both edge zones overlap, the upper one wins.
  if (pointer.y < app.view_rect.min.y + AUTO_SCROLL_EDGE) return -AUTO_SCROLL_STEP;
  if (pointer.y > app.view_rect.max.y - AUTO_SCROLL_EDGE) return AUTO_SCROLL_STEP;
  return 0;
}

float segment_distance(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length_squared = dx * dx + dy * dy;
  // A stroke that ends where it began has no direction to project on, and dividing by its length
  // would fail; the distance to the point itself is used.
  if (length_squared <= std::numeric_limits<float>::epsilon()) return std::hypot(p.x - a.x, p.y - a.y);
  // t is the place of the nearest point along the segment, held between its ends. For a (0, 0), b
  // (10, 0) and p (13, 4), t is 1.3, clamped to 1, and the distance is 5 from b.
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The Ramer-Douglas-Peucker method: the inner point farthest from the line between the ends is
// kept and both halves are treated alike, or all inner points are dropped when none is beyond the
// tolerance. Needs at least one point, as it reads both ends, and appends to out.
void simplify_into(std::span<const Point> points, std::vector<Point>& out) {
  float farthest = -1;
  std::size_t at = 0;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const float d = segment_distance(points[i], points.front(), points.back());
    if (d > farthest) {
      farthest = d;
      at = i;
    }
  }
  if (farthest > STROKE_TOLERANCE) {
    // If point 2 of 0 to 4 is farthest and the halves are straight, the first half gives 0, 2, the
    // 2 is popped and the second half gives 2, 4: the result is 0, 2, 4. at is an inner index, so
    // both halves are shorter than the whole and the recursion ends.
    simplify_into(points.subspan(0, at + 1), out);
    out.pop_back();  // the shared point comes again as the start of the second half
    simplify_into(points.subspan(at), out);
  } else {
    out.push_back(points.front());
    out.push_back(points.back());
  }
}

}  // namespace

PagePointerOutcome handle_page_pointer(App& app, const PagePointerInput& input, const PageLayout& layout,
                                       Point origin) {
  PagePointerOutcome outcome;
  const std::optional<PagePoint> at =
      input.pointer ? page_point_at(origin, layout, app.zoom, *input.pointer) : std::optional<PagePoint>{};

  if (input.multi_touch) {
    // A second finger drops an unfinished selection, stroke or rectangle without making a mark. A
    // move or resize has already changed its mark and is kept. Returning here means no click or
    // drag is handled in this frame.
    if (!std::holds_alternative<pointer::MovingElement>(app.pointer) &&
        !std::holds_alternative<pointer::ResizingElement>(app.pointer)) {
      app.pointer = pointer::Idle{};
      if (app.tool == Tool::Highlight) app.text_selection.reset();
    }
    return outcome;
  }

  if (at && pointer_idle(app.pointer)) outcome.shape = shape_at(app, *at);

  if (input.long_touched || input.secondary_clicked) {
    secondary_click(app, input, at);
    outcome.open_context_menu = true;
  }

  // A double click that finds neither a text box nor a word counts as an ordinary click.
  const bool double_clicked = input.clicked && input.click_count == 2 && at && double_click(app, *at);
  if (input.clicked && !double_clicked) click(app, input, at);

  if (input.drag_started) drag_start(app, layout, origin, input);
  // Runs after drag_start and before drag_stop, so a drag that starts or ends in this frame still
  // takes in the pointer's present position.
  if (input.dragged && input.pointer) {
    outcome.scroll = auto_scroll(app, *input.pointer);
    drag(app, layout, origin, *input.pointer);
  }
  if (input.drag_stopped) drag_stop(app);
  return outcome;
}

void highlight_selection(App& app) {
  // The selection is used up even when no highlight comes of it.
  const std::optional<TextSelection> selection = std::exchange(app.text_selection, std::nullopt);
  if (!selection) return;
  const SharedPageChars chars = page_chars(app, selection->page);
  // An empty page is handled apart because size() - 1 would wrap around. The min and max below put
  // a backward selection in order: anchor 9 and cursor 4 give 4 to 9.
  const std::uint64_t last = chars->empty() ? 0 : chars->size() - 1;
  const std::uint64_t hi = std::min(std::max(selection->anchor, selection->cursor), last);
  const std::uint64_t lo = std::min(selection->anchor, selection->cursor);
  std::vector<Rect> rects = merge_char_rects(*chars, lo, hi);
  if (rects.empty()) return;
  append_element(app, selection->page,
                 Element::Highlight{std::move(rects), palette_row(HIGHLIGHT_PALETTE, app.settings.hl_color).color});
}

std::vector<Point> simplify_stroke(std::span<const Point> points) {
  // Also keeps an empty stroke away from simplify_into, and a single point from being written
  // twice.
  if (points.size() <= 2) return {points.begin(), points.end()};
  std::vector<Point> out;
  simplify_into(points, out);
  return out;
}

bool hit_resize_handle(const App& app, std::uint64_t id, std::uint64_t page, Point position) {
  const Element* element = find_element(app, id);
  if (!element || element->page != page) return false;
  // Highlights and ink have no handle; pointer_tools resizes only covers, text and images.
  if (std::holds_alternative<Element::Highlight>(element->kind) || std::holds_alternative<Element::Ink>(element->kind))
    return false;
  const Rect bounds = measured_element_bounds(app.services.layouter, app.arial_loaded, *element);
  const float zoom = app.zoom;
  // At zoom 2 the handle is a circle of radius 3.5 in view space, centred 1.5 beyond the corner in
  // both directions, so the corner itself lies within it.
  const Point centre{bounds.max.x + HANDLE_OFFSET / zoom, bounds.max.y + HANDLE_OFFSET / zoom};
  return std::hypot(position.x - centre.x, position.y - centre.y) <= HANDLE_RADIUS / zoom;
}

}  // namespace qv
