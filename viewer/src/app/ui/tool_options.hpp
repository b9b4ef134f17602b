#pragma once
// The tool options bar: beside the tool buttons, the colours of the highlighter, the colour and
// stroke width of the pen, or the colour, size and weight of text (of the selected text box
// when there is one). Choices go straight into the settings and the selected text box.

#include <array>
#include <cstdint>

#include "app/tools.hpp"

namespace qv {

class App;

// Which options the bar shows for the active tool and the selected mark.
ToolOptions tool_options_for(const App& app);

// Draws the options into the current row (the caller has placed the cursor), each control
// centred on a row `row_height` high that starts at the cursor's height.
void tool_options_bar(App& app, float row_height = 30.0f);

// The five swatches of a palette; a click sets `index` to its row and gives true. An index
// above the last row marks none.
bool color_swatches(const std::array<PaletteColor, 5>& palette, std::uint64_t& index);

// Sliders that also keep the value on their grid: font sizes 6 … 72 in steps of 1, stroke
// widths 0.5 … 10 in steps of 0.5. True when the slider or the grid changed the value.
bool font_size_slider(float& value);
bool stroke_width_slider(float& value);

// The value pulled into lo … hi and onto the grid lo + k × step.
float snap_to_grid(float value, float lo, float hi, float step);

}  // namespace qv
