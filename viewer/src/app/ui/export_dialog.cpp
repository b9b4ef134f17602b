// The export dialog: format, resolution and pages of the images to write.

#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/frame.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/dialog_bodies.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/widgets.hpp"

namespace qv {

namespace {

// One entry of the resolution list: the value stored in the options and its label in both
// languages.
struct DpiChoice {
  std::uint32_t dpi;
  const char* english;
  const char* german;
};
constexpr DpiChoice DPI_CHOICES[] = {
    {72, "72 dpi – screen", "72 dpi – Bildschirm"},
    {150, "150 dpi – standard", "150 dpi – Standard"},
    {300, "300 dpi – print", "300 dpi – Druck"},
    {600, "600 dpi – very high", "600 dpi – sehr hoch"},
};

// Lowers the text to the baseline of framed widgets, so the label lines up with the controls in
// the second column.
void grid_label(const char* text) {
  ImGui::AlignTextToFramePadding();
  colored_text(ui_color::SECONDARY, text);
}

// Edits a page number counted from 1 and corrects it in place in every frame, even if the user
// does not touch the field: 9 becomes 5 when there are 5 pages.
void page_number_field(const char* id, std::uint64_t& value, std::uint64_t page_count) {
  // A count of 0 is treated as 1, because std::clamp needs a lower bound that does not exceed the
  // upper one.
  const std::uint64_t lo = 1, hi = std::max<std::uint64_t>(page_count, 1);
  value = std::clamp(value, lo, hi);
  ImGui::SetNextItemWidth(64);
  // At a speed of 0.2, five pixels of dragging move one page. The clamp flag holds typed numbers
  // to the range as well.
  ImGui::DragScalar(id, ImGuiDataType_U64, &value, 0.2f, &lo, &hi, "%llu", ImGuiSliderFlags_AlwaysClamp);
  note_item(id);
}

// Writes each change straight into the caller's options, so they are up to date in any frame in
// which the export is started.
void export_options_grid(ExportOptions& options, std::uint64_t page_count) {
  const char* labels[] = {"Format", tr("Resolution", "Auflösung"), tr("Pages", "Seiten")};
  float label_width = 0;
  for (const char* label : labels) label_width = std::max(label_width, ImGui::CalcTextSize(label).x);
  // The second column starts 16 after the widest label in the current language: with the cursor at
  // 16 and a label 70 wide, at 102. The cursor must therefore be at the left edge on entry.
  const float column = ImGui::GetCursorPosX() + label_width + 16.0f;
  auto second_column = [&] {
    ImGui::SameLine();
    ImGui::SetCursorPosX(column);
  };

  grid_label(labels[0]);
  second_column();
  if (ImGui::RadioButton("PNG", options.format == ExportFormat::Png)) options.format = ExportFormat::Png;
  note_item("##format_png");
  ImGui::SameLine();
  if (ImGui::RadioButton("JPG", options.format == ExportFormat::Jpg)) options.format = ExportFormat::Jpg;
  note_item("##format_jpg");
  vertical_space(10);

  grid_label(labels[1]);
  second_column();
  ImGui::SetNextItemWidth(200);
  // Built from the stored number and not from the table, so a resolution without an entry there is
  // still shown.
  const std::string face = fmt::format("{} dpi", options.dpi);
  if (ImGui::BeginCombo("##dpi", face.c_str())) {
    for (const DpiChoice& choice : DPI_CHOICES) {
      if (ImGui::Selectable(tr(choice.english, choice.german), choice.dpi == options.dpi)) options.dpi = choice.dpi;
      note_item(fmt::format("##dpi_{}", choice.dpi));
    }
    ImGui::EndCombo();
  }
  note_item("##dpi", face);
  vertical_space(10);

  grid_label(labels[2]);
  second_column();
  const std::string all = fmt::format("{} ({})", tr("All", "Alle"), page_count);
  if (ImGui::RadioButton(all.c_str(), options.pages == PageChoice::All)) options.pages = PageChoice::All;
  note_item("##pages_all", all);
  // A new line starts at the left edge, so the remaining choices are moved under the first one by
  // hand.
  ImGui::SetCursorPosX(column);
  if (ImGui::RadioButton(tr("Current page", "Aktuelle Seite"), options.pages == PageChoice::Current))
    options.pages = PageChoice::Current;
  note_item("##pages_current");
  ImGui::SetCursorPosX(column);
  if (ImGui::RadioButton(tr("From", "Von"), options.pages == PageChoice::Range)) options.pages = PageChoice::Range;
  note_item("##pages_range");
  // The two page fields share the line of the range choice. They can be edited whichever choice is
  // selected, and editing them does not select the range.
  ImGui::SameLine();
  page_number_field("##range_from", options.range_from, page_count);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr("to", "bis"));
  ImGui::SameLine();
  page_number_field("##range_to", options.range_to, page_count);
}

}  // namespace

// Reports the answer without exporting or closing anything; show_export does both. Enter has no
// effect here, unlike in the error and password prompts.
ExportDialogResult export_dialog(ExportOptions& options, std::uint64_t page_count, const FrameInput& input) {
  ExportDialogResult result;
  begin_modal_window(EXPORT_DIALOG_ID, dialog_width(360));
  heading_text(tr("Export as images", "Als Bilder exportieren"));
  wrapped_label(ui_color::SECONDARY, tr("Each page becomes its own image file.", "Jede Seite wird eine eigene Bilddatei."));
  vertical_space(10);
  export_options_grid(options, page_count);
  vertical_space(14);
  const char* cancel = tr("Cancel", "Abbrechen");
  const char* start = tr("Export …", "Exportieren …");
  // The 110 is the minimum width of the start button and has to match the one passed to
  // primary_button below.
  align_row_right({text_button_width(cancel), text_button_width(start, 110)});
  // The button comes first so that it is drawn even when Escape is pressed.
  if (text_button(cancel) || input.pressed(Key::Escape)) result.cancel = true;
  note_item("##export_cancel");
  ImGui::SameLine();
  if (primary_button(start, 110)) result.start = true;
  note_item("##export_start");
  end_modal_window();
  return result;
}

}  // namespace qv
