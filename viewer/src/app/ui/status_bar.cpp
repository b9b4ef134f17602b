/*
 * Lays out one row from both ends. show_status_bar first settles the row's height, then hands out
 * places from the right edge leftwards to the zoom controls, the status message and the spinner.
 * What remains between the row's start and the leftmost of these goes to show_status_hint, which
 * draws from left to right and clips at its edge. The right-hand items therefore have to be placed
 * before the hint is drawn.
 */
#include "app/ui/status_bar.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/tabs.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"
#include "app/zoom.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float ITEM_GAP = 2.0f;            // between the bar's items while the zoom controls show
constexpr float PERCENT_WIDTH = 64.0f;
constexpr float SPINNER_SIZE = 16.0f;
constexpr auto SPINNER_FRAME = std::chrono::milliseconds(33);
constexpr float NAME_SIZE = 12.5f;
constexpr float TEXT_SIZE = 12.0f;
constexpr float HINT_GAP = 10.0f;

// A font that is not loaded counts as zero high, in line with row_text, which draws nothing for
// it.
float line_height(FontRef font) { return font.font ? font.size : 0.0f; }

// A text drawn at the left edge `x`, centred vertically in the row; returns its right edge.
float row_text(FontRef font, Rgba color, std::string_view text, float x, const Rect& row, std::string_view name) {
  // Nothing drawn means no width used: the unchanged x lets the next text start where this one
  // would have.
  if (!font.font || text.empty()) return x;
  const float width = text_width(font, text);
  // Rounded to a whole pixel to keep the glyphs sharp: in a 24 high row starting at y 100, a text
  // of size 12.5 gives 105.75 and lands on 106.
  const ImVec2 at{x, IM_ROUND(row.min.y + (row.height() - font.size) * 0.5f)};
  draw_text(ImGui::GetWindowDrawList(), font, at, im_color(color), text);
  note_item_rect(name, text, {{at.x, at.y}, {at.x + width, at.y + font.size}});
  return x + width;
}

// Every zoom change of the bar keeps the point in the middle of the view where it is.
void zoom_controls(App& app, RightToLeftRow& row) {
  const IconText width_face = icon_text(icon::FIT_WIDTH, tr("Width", "Breite"), ui_color::TEXT);
  // The place is reserved before the button is drawn, so both calls must get the same minimum
  // size; otherwise the button would not match its place.
  row.place(face_button_size(width_face.size(), {0, 24}));
  if (face_button("##fit_width", width_face, {0, 24}, app.fit_width ? ButtonFill::Selected : ButtonFill::Plain))
    fit_to_width(app);
  note_item("status_fit_width", tr("Width", "Breite"));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Fit to width (Ctrl+0)", "An Fensterbreite anpassen (Strg+0)"));
  row.space(6);

  const IconText zoom_in = icon_text(icon::ZOOM_IN, "", ui_color::TEXT);
  row.place(face_button_size(zoom_in.size(), {26, 24}));
  if (face_button("##zoom_in", zoom_in, {26, 24})) zoom_about_centre(app, app.zoom * ZOOM_STEP);
  note_item("status_zoom_in");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Zoom in (Ctrl++)", "Vergrößern (Strg++)"));

  row.place({PERCENT_WIDTH, ImGui::GetFrameHeight()});
  // The field edits a rounded copy, and the zoom is set only when the field reports a change.
  // Merely showing 1.234 as 123 % leaves the zoom at 1.234.
  int percent = static_cast<int>(std::lround(app.zoom * 100.0f));
  ImGui::SetNextItemWidth(PERCENT_WIDTH);
  // AlwaysClamp holds typed numbers to the range too: 900 entered after a Ctrl+click becomes 600,
  // a zoom of 6.0.
  if (ImGui::DragInt("##zoom_percent", &percent, 1.0f, 10, 600, "%d %%", ImGuiSliderFlags_AlwaysClamp))
    zoom_about_centre(app, static_cast<float>(percent) / 100.0f);
  // Noted from app.zoom and not from the dragged number, so the text tells the zoom in force
  // rather than the one asked for.
  note_item("status_zoom_percent", std::to_string(std::lround(app.zoom * 100.0f)));

  const IconText zoom_out = icon_text(icon::ZOOM_OUT, "", ui_color::TEXT);
  row.place(face_button_size(zoom_out.size(), {26, 24}));
  if (face_button("##zoom_out", zoom_out, {26, 24})) zoom_about_centre(app, app.zoom / ZOOM_STEP);
  note_item("status_zoom_out");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Zoom out (Ctrl+-)", "Verkleinern (Strg+-)"));
  row.space(8);
}

}  // namespace

const char* tool_hint(Tool tool, bool organiser_open) {
  if (organiser_open)
    return tr("Drag pages to sort. Ctrl/Shift+click selects several, double-click opens the page.",
              "Seiten ziehen zum Sortieren. Strg/Umschalt+Klick wählt mehrere, Doppelklick öffnet die Seite.");
  switch (tool) {
    case Tool::Highlight:
      return tr("Drag across text to highlight it – or drag on an empty area to highlight a region.",
                "Über Text ziehen, um ihn zu markieren – oder auf freier Fläche einen Bereich aufziehen.");
    case Tool::Text: return tr("Click on the page and start typing.", "Auf die Seite klicken und lostippen.");
    case Tool::Pen: return tr("Hold the mouse button to draw.", "Mit gedrückter Maustaste zeichnen.");
    case Tool::Cover:
      return tr("Drag a rectangle to cover content with white.", "Rechteck aufziehen, um Inhalte weiß abzudecken.");
    case Tool::EditText:
      return tr("Click a line of text in the PDF, change it and press Enter (Esc cancels).",
                "Auf eine Textzeile der PDF klicken, ändern und mit Enter übernehmen (Esc bricht ab).");
    // Select shares its text with default, so a Tool value without a case of its own still gets a
    // hint.
    case Tool::Select:
    default:
      return tr("Select and copy text. Click and drag elements, resize at the corner, double-click to edit text.",
                "Text auswählen und kopieren. Elemente anklicken und ziehen, an der Ecke vergrößern, Doppelklick "
                "bearbeitet Text.");
  }
}

void show_status_hint(const std::optional<Document>& document, bool modified, Tool tool, bool organiser_open,
                      const Rect& area) {
  if (!document || area.width() <= 0) return;
  const UiFonts& fonts = ui_fonts();
  // The name and "modified" are not shortened, so this clip is what keeps a long name off the
  // items to the right.
  ImGui::PushClipRect(im_vec(area.min), im_vec(area.max), true);
  float x = area.min.x;
  x = row_text(fonts.get(FontFamily::Proportional, NAME_SIZE), ui_color::TEXT,
               document_title(*document), x, area, "status_name");
  if (modified) {
    x += ImGui::GetStyle().ItemSpacing.x;
    x = row_text(fonts.get(FontFamily::Proportional, TEXT_SIZE), ui_color::ACCENT, tr("modified", "geändert"), x, area,
                 "status_modified");
  }
  x += HINT_GAP;
  // The hint ends where the area does, cut short with "…" when it is longer.
  const FontRef hint_font = fonts.get(FontFamily::Proportional, TEXT_SIZE);
  // Negative when the name already reaches past the area. With the area ending at 400 and an
  // unmodified document's name at 385, x is 395 and 5 is left; unless the ellipsis alone fits
  // there, the hint is dropped.
  const float room = area.max.x - x;
  if (hint_font.font && room >= text_width(hint_font, "\u2026")) {
    const std::string hint = fit_text_end(tool_hint(tool, organiser_open), hint_font, room);
    row_text(hint_font, ui_color::SECONDARY, hint, x, area, "status_hint");
  }
  ImGui::PopClipRect();
}

void show_status_bar(App& app, ShellPort& shell) {
  const UiFonts& fonts = ui_fonts();
  const FontRef text_font = fonts.get(FontFamily::Proportional, TEXT_SIZE);
  const bool zoom_shown = app.document && !app.organiser_open;
  const bool busy = app.job.has_value() || app.running_conversions > 0;

  float height = std::max({line_height(fonts.get(FontFamily::Proportional, NAME_SIZE)), line_height(text_font),
                           busy ? SPINNER_SIZE : 0.0f});
  // 24 is the minimum height given to the zoom buttons and the frame height is that of the
  // percentage field; the row must hold the taller.
  if (zoom_shown) height = std::max({height, 24.0f, ImGui::GetFrameHeight()});
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const Rect row{point_of(start), {start.x + ImGui::GetContentRegionAvail().x, start.y + height}};

  const float gap = zoom_shown ? ITEM_GAP : ImGui::GetStyle().ItemSpacing.x;
  RightToLeftRow placer(row.max.x, row.min.y, height, gap);
  if (zoom_shown) zoom_controls(app, placer);
  if (!app.status.empty()) {
    // Only x is taken from the place, since row_text centres the message in the row itself.
    const ImVec2 at = placer.place({text_width(text_font, app.status), line_height(text_font)});
    row_text(text_font, ui_color::SECONDARY, app.status, at.x, row, "status_text");
  }
  if (busy) {
    placer.place({SPINNER_SIZE, SPINNER_SIZE});
    busy_spinner(SPINNER_SIZE);
    note_item("status_busy");
    // One frame every 33 ms is about 30 a second, which keeps the spinner turning while no input
    // arrives.
    shell.repaint_after(SPINNER_FRAME);
  }
  // The hint keeps the same distance from the message as from the name before it.
  const float hint_right = placer.width() > 0 ? placer.left() - (app.status.empty() ? gap : HINT_GAP) : row.max.x;
  // With the placed items starting at 500 and a message shown, the hint ends at 490. In a narrow
  // window the max stops the right edge at the row's start; the width is then 0 and nothing is
  // drawn.
  show_status_hint(app.document, app.modified, app.tool, app.organiser_open,
                   {row.min, {std::max(row.min.x, hint_right), row.max.y}});

  // The row's height makes the bar's.
  ImGui::SetCursorScreenPos(start);
  // The items above moved the cursor about. Starting over with one item as high as the row leaves
  // the layout just below the bar, whatever was shown in it.
  ImGui::Dummy({1.0f, height});
}

}  // namespace qv
