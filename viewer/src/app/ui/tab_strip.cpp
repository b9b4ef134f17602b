/*
 * Draws the tabs by hand, each as a single ImGui item, and works out from the pointer's position
 * whether a click on it means close or activate. show_tab only records the wish in TabRequests;
 * handle_tab_strip carries it out after the panel is done, so the tabs do not change while they
 * are being drawn. The rectangles collected on the way go to app.tab_rects, where the next frame's
 * search for a drop target finds them.
 */
#include "app/ui/tab_strip.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/tabs.hpp"
#include "app/ui/buttons.hpp"
#include "app/ui/panels.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr float TAB_TEXT_SIZE = 13.0f;
constexpr float TAB_GAP = 2.0f;    // between tabs
constexpr float ITEM_GAP = 6.0f;   // between the parts of a tab
constexpr float PAD_LEFT = 12.0f, PAD_RIGHT = 4.0f, PAD_Y = 5.0f;
constexpr float CORNER = 8.0f;
constexpr Rgba ACTIVE_GLYPH{0xC4, 0xC8, 0xCF, 255};
constexpr Rgba ACTIVE_DOT{0xFF, 0x96, 0x96, 255};

ImVec2 operator+(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }

struct TabRequests {
  // Both values are positions in this frame's list of titles, so they hold only until a tab is
  // opened, closed or moved.
  std::optional<std::uint64_t> close;
  std::optional<std::uint64_t> activate;
};

// One tab at the cursor; returns its rectangle.
Rect show_tab(std::uint64_t index, const TabTitle& title, bool active, bool drop_target, TabRequests& requests) {
  const UiFonts& fonts = ui_fonts();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiIO& io = ImGui::GetIO();
  const Rgba title_colour = active ? ui_color::WHITE : ui_color::SECONDARY;

  const FontRef title_font = fonts.get(FontFamily::Proportional, TAB_TEXT_SIZE);
  const IconText page = icon_glyph_text(icon::PAGE, TAB_TEXT_SIZE, active ? ACTIVE_GLYPH : ui_color::SECONDARY);
  const IconText close = icon_text(icon::CLOSE, "", title_colour);
  const std::string shown = fit_text_end(title.title, title_font, TAB_TITLE_MAX_WIDTH);

  const ImVec2 page_size = page.size();
  const float title_w = text_width(title_font, shown);
  const ImVec2 close_size = face_button_size(close.size(), {22, 22});
  const float row_h = std::max({page_size.y, title_font.size, close_size.y});
  // This sum has to match the steps of x below. With a page glyph 14 wide, a title of 100 and a
  // button of 22 it is 148, or 162 with the dot's slot of 8 and its gap; the padding adds 16.
  float content_w = page_size.x + ITEM_GAP + title_w + ITEM_GAP + close_size.x;
  if (title.modified) content_w += 8.0f + ITEM_GAP;

  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size{PAD_LEFT + content_w + PAD_RIGHT, PAD_Y + row_h + PAD_Y};
  const ImRect bb(pos, pos + size);

  // Where each part goes, left to right, centred on the row.
  const float row_top = pos.y + PAD_Y;
  float x = pos.x + PAD_LEFT;
  const ImVec2 page_pos{x, row_top};
  x += page_size.x + ITEM_GAP;
  const ImVec2 title_pos{x, IM_ROUND(row_top + (row_h - title_font.size) * 0.5f)};
  x += title_w + ITEM_GAP;
  ImVec2 dot_centre{};
  if (title.modified) {
    // The middle of the 8 wide slot; the dot's radius of 3.5 stays inside it.
    dot_centre = {x + 4.0f, row_top + row_h * 0.5f};
    x += 8.0f + ITEM_GAP;
  }
  const ImRect close_bb({x, row_top + (row_h - close_size.y) * 0.5f},
                        {x + close_size.x, row_top + (row_h + close_size.y) * 0.5f});
  // Clicks are tested against this larger rectangle, while the highlight and the close tooltip go
  // by the drawn button.
  ImRect close_hit = close_bb;
  close_hit.Expand(CLOSE_BUTTON_SLACK);

  // The whole tab takes the clicks; the close button is a part of it.
  ImGui::PushID(static_cast<int>(index));
  const ImGuiID id = ImGui::GetID("tab");
  // Moves the layout past the tab, which is why pos was read before; SameLine relies on it to put
  // the next tab beside this one.
  ImGui::ItemSize(size);
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  if (ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft)) {
    // ButtonBehavior also reports activation by keyboard, where no mouse button is released.
    // Without this test, a pointer merely resting on the close button would turn that into a
    // close.
    const bool by_pointer = io.MouseReleased[ImGuiMouseButton_Left] && ImGui::IsMousePosValid();
    if (by_pointer && close_hit.Contains(io.MousePos)) requests.close = index;
    else requests.activate = index;
  }
  // ButtonBehavior was told to handle the left button only, so the middle one is tested here; it
  // acts on the press, not on the release.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) requests.close = index;
  ImGui::PopID();

  ImDrawList* list = ImGui::GetWindowDrawList();
  if (active) list->AddRectFilled(bb.Min, bb.Max, im_color(ui_color::PAGE_BACK), CORNER, ImDrawFlags_RoundCornersTop);
  page.draw(list, page_pos, row_h);
  draw_text(list, title_font, title_pos, im_color(title_colour), shown);
  if (title.modified) list->AddCircleFilled(dot_centre, 3.5f, im_color(active ? ACTIVE_DOT : ui_color::ACCENT));
  // The look depends on hovered and held, so the drawing has to follow ButtonBehavior.
  const bool over_close = hovered && close_bb.Contains(io.MousePos);
  if (over_close)
    list->AddRectFilled(close_bb.Min, close_bb.Max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                        style.FrameRounding);
  close.draw(list, {IM_ROUND(close_bb.Min.x + (close_size.x - close.size().x) * 0.5f), close_bb.Min.y}, close_size.y);

  if (drop_target) {
    list->AddRect(bb.Min + ImVec2(1, 1), bb.Max + ImVec2(-1, -1), im_color(ui_color::ACCENT), CORNER,
                  ImDrawFlags_RoundCornersTop, 2.0f);
    Rgba glow = ui_color::ACCENT;
    // 40 of 255 is about 16 % opaque: the glow is painted over the finished tab, and the title
    // must stay readable through it.
    glow.a = 40;
    list->AddRectFilled(bb.Min, bb.Max, im_color(glow), CORNER, ImDrawFlags_RoundCornersTop);
  }
  if (active)
    list->AddLine({bb.Min.x + 6, bb.Min.y + 0.5f}, {bb.Max.x - 6, bb.Min.y + 0.5f}, im_color(ui_color::ACCENT), 2.5f);

  if (hovered) {
    if (over_close) ImGui::SetTooltip("%s", tr("Close tab (Ctrl+W)", "Tab schließen (Strg+W)"));
    else ImGui::SetTooltip("%s", title.title.c_str());
  }
  return rect_of(bb.Min, bb.Max);
}

}  // namespace

std::optional<std::uint64_t> tab_drop_target(std::span<const Rect> last_rects, std::optional<Point> pointer,
                                             std::uint64_t active_tab) {
  if (!pointer) return std::nullopt;
  // The search ends at the first hit, even when that is the active tab. With tabs at 0 to 100 and
  // 102 to 200, x 150 gives 1, or nothing if tab 1 is active; 101 lies in the gap and gives
  // nothing.
  for (std::uint64_t i = 0; i < last_rects.size(); ++i)
    if (last_rects[i].contains(*pointer)) return i == active_tab ? std::nullopt : std::optional(i);
  return std::nullopt;
}

void handle_tab_strip(App& app, Rect& area) {
  const std::vector<TabTitle> titles = tab_titles(app);
  std::optional<std::uint64_t> drop_target;
  // This frame's tabs are not laid out yet, so the pointer is compared with the rectangles stored
  // last time.
  if (app.dragged_pages && ImGui::IsMousePosValid())
    drop_target = tab_drop_target(app.tab_rects, point_of(ImGui::GetIO().MousePos), app.active_tab);

  std::vector<Rect> rects;
  TabRequests requests;
  PanelOptions options;
  options.margins = {8.0f, 2.0f, 0.0f};
  options.fill = ui_color::PANEL;
  options.flags = ImGuiWindowFlags_HorizontalScrollbar;
  // The body fills rects and requests by reference and both are used right after this call, so it
  // has to run before side_panel returns.
  side_panel("##tab_strip", PanelSide::Top, area, options, [&] {
    float tab_h = 0;
    float row_top = ImGui::GetCursorScreenPos().y;
    // A tab that has become active is scrolled into view once; the GUI's storage remembers
    // the last tab that was brought into view.
    ImGuiWindow* strip = ImGui::GetCurrentWindow();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shown_key = ImGui::GetID("##shown_tab");
    // The default of -1 matches no tab, so the active tab counts as new the first time the strip
    // is shown.
    const bool newly_active = storage->GetInt(shown_key, -1) != static_cast<int>(app.active_tab);
    for (std::uint64_t i = 0; i < titles.size(); ++i) {
      if (i > 0) ImGui::SameLine(0, TAB_GAP);
      const Rect r = show_tab(i, titles[i], i == app.active_tab, drop_target == i, requests);
      if (i == app.active_tab && newly_active) {
        const ImRect bounds(im_vec(r.min), im_vec(r.max));
        // Remembered only once the tab lies fully inside the strip. Until then a scroll is
        // requested, which ImGui applies in a later frame, and the check runs again; afterwards
        // the user can scroll away freely.
        if (strip->InnerRect.Contains(bounds)) storage->SetInt(shown_key, static_cast<int>(i));
        else ImGui::ScrollToRect(strip, bounds);
      }
      rects.push_back(r);
      tab_h = std::max(tab_h, r.height());
    }
    // The new-tab button, centred on the row of tabs.
    if (!titles.empty()) ImGui::SameLine(0, TAB_GAP);
    const IconText plus = icon_text(icon::ADD, "", ui_color::TEXT);
    const float button_h = face_button_size(plus.size(), {28, 26}).y;
    // Tabs 32 high and a button 26 high move the button down by 3. Without tabs, tab_h is 0 and
    // the button stays at the top.
    if (tab_h > button_h) ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, row_top + (tab_h - button_h) * 0.5f});
    if (face_button("##new_tab", plus, {28, 26}))
      open_files_dialog(app.services.dialogs, LoadPurpose::open(), true, document_folder(app));
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", tr("Open another PDF in a new tab", "Weitere PDF in neuem Tab öffnen"));
  });

  app.tab_rects = std::move(rects);
  // At most one request is carried out: closing a tab can shift the positions after it, and an
  // activation recorded before would then point to another tab.
  if (requests.close) close_tab(app, *requests.close);
  else if (requests.activate) switch_tab(app, *requests.activate);
}

}  // namespace qv
