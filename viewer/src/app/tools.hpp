#pragma once
// The editing tools and the two colour palettes of the marks.

#include <array>
#include <cstdint>

#include "pdf/image.hpp"

namespace qv {

// The active tool of the page view. Starts as Select at every start; not remembered.
enum class Tool : std::uint8_t {
  Select = 0,     // key V: select, move and resize marks; select page text
  Highlight = 1,  // key H
  Text = 2,       // key T
  Pen = 3,        // key P
  Cover = 4,      // key W
  EditText = 5,   // key E: change a line of existing PDF text
};

// The options shown beside the tools: none, the highlighter's colours, the pen's colour and
// width, or the colour, size and weight of text.
enum class ToolOptions : std::uint8_t { None, Highlight, Pen, Text };

// One palette row: the colour's name (stored in German, shown in English as `english`).
struct PaletteColor {
  const char* name;
  const char* english;
  Rgba color;
};

inline constexpr std::array<PaletteColor, 5> HIGHLIGHT_PALETTE{{
    {"Gelb", "Yellow", {255, 235, 59, 255}},
    {"Grün", "Green", {118, 255, 122, 255}},
    {"Blau", "Blue", {100, 200, 255, 255}},
    {"Pink", "Pink", {255, 128, 200, 255}},
    {"Orange", "Orange", {255, 170, 60, 255}},
}};

inline constexpr std::array<PaletteColor, 5> INK_PALETTE{{
    {"Schwarz", "Black", {20, 20, 20, 255}},
    {"Rot", "Red", {220, 30, 30, 255}},
    {"Blau", "Blue", {25, 80, 210, 255}},
    {"Grün", "Green", {20, 150, 50, 255}},
    {"Weiß", "White", {255, 255, 255, 255}},
}};

// The row a stored palette index selects: an index above the last row selects the last row.
inline const PaletteColor& palette_row(const std::array<PaletteColor, 5>& palette, std::uint64_t index) {
  return palette[index < palette.size() ? index : palette.size() - 1];
}

}  // namespace qv
