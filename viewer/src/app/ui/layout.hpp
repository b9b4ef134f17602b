#pragma once
// Layout helpers of the panels and dialogs: rows whose items are centred on the row, rows laid
// out from the right edge, vertical space and wrapped labels.

#include <imgui.h>

#include <initializer_list>
#include <optional>

#include "app/ui/fonts.hpp"
#include "pdf/image.hpp"

namespace qv {

// Starts the next item of a row that begins at screen height `top` and is `row_height` high, so
// that an item `height` high is centred on it; `spacing` below 0 takes the style's.
void next_in_row(float top, float row_height, float height, float spacing = -1.0f);

// Items laid out from a right edge leftwards, each centred on a row: place() puts the cursor
// where an item of that size goes, left of the item placed before.
class RightToLeftRow {
 public:
  RightToLeftRow(float right, float top, float height, float spacing)
      : right_(right), next_(right), top_(top), height_(height), spacing_(spacing) {}

  // The top-left corner of the item, where the cursor now is.
  ImVec2 place(ImVec2 size);
  void space(float width) { next_ -= width; }
  // The width taken from the right edge so far.
  float width() const { return right_ - left_; }
  float left() const { return left_; }

 private:
  float right_, next_, left_ = right_;
  float top_, height_, spacing_;
};

// Draws the toolkit's widgets in a font at its size while it lives (the default font when the
// family is missing).
class ScopedFont {
 public:
  explicit ScopedFont(FontRef font);
  ~ScopedFont();
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
};

// Items on a rounded fill sized to them: the group starts `margin` inside the cursor, and
// finish() paints the fill behind it (at least `min_width` wide) and places it as one item.
// Groups do not nest on one window.
class FilledGroup {
 public:
  explicit FilledGroup(ImVec2 margin);
  ImVec2 finish(Rgba fill, float rounding, std::optional<Rgba> outline = std::nullopt, float min_width = 0);

 private:
  ImVec2 origin_;
  ImVec2 margin_;
};

// Vertical space of `height` logical pixels between the item before and the one after.
void vertical_space(float height);

// Puts the cursor so that a row of this width ends at the right edge of the content area.
void align_right(float width);

// Puts the cursor so that a row of items of these widths, the style's item spacing apart, ends
// at the right edge of the content area.
void align_row_right(std::initializer_list<float> widths);

// Puts the cursor so that an item of this width stands in the middle of the content area.
void align_centre(float width);

// A label in `colour` that wraps at the right edge of the content area.
void wrapped_label(Rgba colour, const char* text);

}  // namespace qv
