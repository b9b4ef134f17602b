// The markup tools in whole headless frames: the overlays' colours as the draw list receives
// them, gestures read from the GUI's pointer, the text-box editor's focus, Escape and blank
// rules, image textures, and the page context menu's entries and what they act on.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../app/page_marks.hpp"
#include "app/ui/page_overlays.hpp"
#include "app/ui/widgets.hpp"
#include "page_tools_frames.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

// Every vertex colour and texture drawn in the last frame.
std::vector<ImU32> drawn_colors() {
  std::vector<ImU32> out;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) out.push_back(v.col);
  return out;
}
bool drawn_with(ImU32 color) {
  const std::vector<ImU32> colors = drawn_colors();
  return std::find(colors.begin(), colors.end(), color) != colors.end();
}
bool texture_drawn(TextureId texture) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
      if (reinterpret_cast<std::uintptr_t>(cmd.TextureId) == texture) return true;
  return false;
}

class PageTools : public test::PageToolsFrames {
 protected:
  void SetUp() override {
    PageToolsFrames::SetUp();
    app().document = test::fake_document({{595, 842}, {595, 842}});
    app().fit_width = false;
    app().zoom = 1.0f;
    frames(3);
  }
  void TearDown() override {
    PageToolsFrames::TearDown();
    set_ui_language(Lang::En);
  }

  void drag(Point from, Point to, int steps = 4) {
    move(from);
    io().MouseDown[0] = true;
    frame();
    for (int i = 1; i <= steps; ++i)
      move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    io().MouseDown[0] = false;
    frame();
  }
  void type(const char* text) {
    io().AddInputCharactersUTF8(text);
    frame();
  }
  bool typing_field_active() { return io().WantTextInput; }

  void give_text() { app().page_char_cache[0] = test::hello_world_chars(); }
  std::uint64_t add(std::uint64_t page, Element::Kind kind) { return test::add_mark(app(), page, std::move(kind)); }
  const Element* element(std::uint64_t id) {
    for (const Element& e : app().elements)
      if (e.id == id) return &e;
    return nullptr;
  }
  std::vector<std::string> menu_entries() {
    static const std::set<std::string> entries{"##copy",      "##cut",        "##edit_text", "##delete",
                                               "##copy_text", "##highlight",  "##copy_image", "##paste",
                                               "##add_text",  "##rotate_page", "##delete_page"};
    std::vector<std::string> out;
    for (const std::string& name : items)
      if (entries.contains(name)) out.push_back(name);
    return out;
  }
  // Both pages in view.
  void small_zoom() {
    app().zoom = 0.45f;
    frames(2);
  }
  // A right click that opens the page menu; the entries show from the next frame on.
  void open_menu(Point at) {
    click(at, ImGuiMouseButton_Right);
    frame();
  }
};

TEST(OverlayColors, PremultipliedColoursAreHandedToTheGuiAsStraightAlpha) {
  EXPECT_EQ(translucent({255, 235, 59, 255}, 105), (Rgba{105, 97, 24, 105}));
  EXPECT_EQ(translucent({100, 200, 255, 255}, 120), (Rgba{47, 94, 120, 120}));
  struct Case {
    Rgba premultiplied;
    ImU32 straight;
  };
  for (const Case& c : {Case{{120, 56, 0, 120}, IM_COL32(255, 119, 0, 120)}, Case{{90, 71, 0, 90}, IM_COL32(255, 201, 0, 90)},
                        Case{{8, 30, 63, 70}, IM_COL32(29, 109, 230, 70)},
                        // Bytes above alpha stand for more than full colour: they saturate.
                        Case{{30, 90, 200, 80}, IM_COL32(96, 255, 255, 80)},
                        Case{{30, 110, 230, 255}, IM_COL32(30, 110, 230, 255)}, Case{{10, 10, 10, 0}, IM_COL32(0, 0, 0, 0)}})
    EXPECT_EQ(straight_color(c.premultiplied), c.straight);
}

TEST_F(PageTools, SearchHitsAndHighlightsArePaintedInStraightAlpha) {
  give_text();
  app().search_hits = {{0, 0, 5}, {0, 6, 5}};
  app().current_hit = 1;
  app().search_open = true;
  add(0, Element::Highlight{{{{300, 300}, {400, 320}}}, HIGHLIGHT_PALETTE[0].color});
  frame();
  EXPECT_TRUE(drawn_with(IM_COL32(255, 119, 0, 120)));  // the current hit
  EXPECT_TRUE(drawn_with(IM_COL32(255, 201, 0, 90)));   // the other
  EXPECT_TRUE(drawn_with(straight_color({105, 97, 24, 105})));
  // With the search bar closed the hits are not painted although they remain.
  app().search_open = false;
  frame();
  EXPECT_FALSE(drawn_with(IM_COL32(255, 119, 0, 120)));
  EXPECT_EQ(app().search_hits.size(), 2u);
}

TEST_F(PageTools, TextMarksAreDrawnFromAFontBakedAtTheirSizeOnScreen) {
  // 72 pt at 183 % and 300 pt at the largest zoom: each is drawn from its own font at that
  // size, not from an interface size scaled up, and from that font's own texture.
  struct Case {
    float size, zoom;
  };
  for (const Case c : {Case{72, 1.83f}, Case{300, MAX_ZOOM}, Case{9, 0.5f}}) {
    SCOPED_TRACE(c.size);
    app().elements.clear();
    add(0, Element::Text{"Ag", {20, 20}, c.size, {20, 20, 20, 255}, false});
    app().zoom = c.zoom;
    app().scroll = {0, 0};
    ui.clock.current += std::chrono::seconds(1);  // the zoom has settled
    frames(2);
    const FontRef font = ui_fonts().text_mark(FontFamily::Arial, c.size * c.zoom, U"Ag", false);
    ASSERT_NE(font.font, nullptr);
    EXPECT_NEAR(font.size / font.font->FontSize, 1.0f, 0.01f) << "baked at the size it is shown at";
    EXPECT_NE(font.font->FindGlyphNoFallback(u'A'), nullptr);
    EXPECT_TRUE(texture_drawn(reinterpret_cast<std::uintptr_t>(font.font->ContainerAtlas->TexID)));
  }
}

TEST_F(PageTools, CtrlASelectionIsPaintedInTheSelectionColourOrTheHighlightColour) {
  give_text();
  const ImU32 selection = straight_color({30, 90, 200, 80});
  frame();
  EXPECT_FALSE(drawn_with(selection));
  ui.input.keys.push_back(test::key(Key::A, true));
  frames(2);
  EXPECT_EQ(app().text_selection, (TextSelection{0, 0, 10}));
  EXPECT_TRUE(drawn_with(selection));
  app().tool = Tool::Highlight;
  app().settings.hl_color = 2;
  frame();
  EXPECT_FALSE(drawn_with(selection));
  EXPECT_TRUE(drawn_with(straight_color(translucent(HIGHLIGHT_PALETTE[2].color, 120))));
}

TEST_F(PageTools, DraggingOverTheTextSelectsIt) {
  give_text();
  drag(screen(0, {58, 106}), screen(0, {90, 106}));
  EXPECT_EQ(app().text_selection, (TextSelection{0, 1, 6}));
  EXPECT_TRUE(drawn_with(straight_color({30, 90, 200, 80})));
}

TEST_F(PageTools, ACoverDragShowsItsPreviewAndMakesOneMarkWhileAClickMakesNone) {
  app().tool = Tool::Cover;
  move(screen(0, {100, 100}));
  io().MouseDown[0] = true;
  frame();
  move(screen(0, {150, 130}));
  move(screen(0, {200, 160}));
  EXPECT_TRUE(std::holds_alternative<pointer::DraggingRect>(app().pointer));
  EXPECT_TRUE(drawn_with(IM_COL32(160, 160, 160, 255)));  // the preview's outline
  io().MouseDown[0] = false;
  frame();
  ASSERT_EQ(app().elements.size(), 1u);
  const Rect rect = std::get<Element::Cover>(app().elements[0].kind).rect;
  EXPECT_NEAR(rect.min.x, 100, 0.01);
  EXPECT_NEAR(rect.min.y, 100, 0.01);
  EXPECT_NEAR(rect.max.x, 200, 0.01);
  EXPECT_NEAR(rect.max.y, 160, 0.01);
  EXPECT_EQ(app().undo.size(), 1u);
  EXPECT_FALSE(drawn_with(IM_COL32(160, 160, 160, 255)));

  pause();
  click(screen(0, {300, 300}));
  EXPECT_EQ(app().elements.size(), 1u);
  EXPECT_EQ(app().undo.size(), 1u);
}

TEST_F(PageTools, TheSelectedMarkGetsABlueFrameAndBoxesAHandle) {
  const ImU32 blue = IM_COL32(30, 110, 230, 255);
  const std::uint64_t cover = add(0, Element::Cover{{{100, 100}, {200, 150}}});
  const std::uint64_t ink = add(0, Element::Ink{{{300, 300}, {350, 320}}, {220, 30, 30, 255}, 2});
  frame();
  EXPECT_FALSE(drawn_with(blue));
  click(screen(0, {150, 120}));
  EXPECT_EQ(app().selected_element, cover);
  frame();
  EXPECT_TRUE(drawn_with(blue));
  // The handle lets the box be resized from the frame's corner.
  pause();
  drag(screen(0, {203, 153}), screen(0, {253, 203}));
  EXPECT_EQ(std::get<Element::Cover>(element(cover)->kind).rect, (Rect{{100, 100}, {250, 200}}));
  // A pen stroke is selected without a handle: nothing to grab at its corner.
  pause();
  click(screen(0, {325, 310}));
  EXPECT_EQ(app().selected_element, ink);
  frame();
  EXPECT_TRUE(drawn_with(blue));
}

TEST_F(PageTools, AnImageMarksPictureIsUploadedOnceUnderItsNumber) {
  RgbaImage picture{2, 2, std::vector<std::uint8_t>(16, 200)};
  const SharedElementImage shared = make_element_image(picture);
  add(0, Element::Image{shared, {{100, 100}, {200, 200}}});
  add(1, Element::Image{shared, {{100, 100}, {200, 200}}});
  frames(2);
  ASSERT_EQ(app().image_textures.size(), 1u);
  const TextureId texture = app().image_textures.at(shared->image_id);
  EXPECT_EQ(ui.textures.names.at(texture), "img" + std::to_string(shared->image_id));
  EXPECT_TRUE(texture_drawn(texture));
  // The caches of the document do not hold it.
  app().clear_document_caches();
  frame();
  EXPECT_EQ(app().image_textures.at(shared->image_id), texture);
}

TEST_F(PageTools, TypingIntoANewTextBoxAndEndingItWithEscapeKeepsTheText) {
  app().tool = Tool::Text;
  click(screen(0, {100, 200}));
  ASSERT_EQ(app().elements.size(), 1u);
  const std::uint64_t id = app().elements[0].id;
  EXPECT_EQ(app().editing_element, id);
  frames(2);
  EXPECT_TRUE(typing_field_active());
  type("Hi");
  EXPECT_EQ(std::get<Element::Text>(element(id)->kind).text, "Hi");
  EXPECT_TRUE(app().modified);
  // The tool letters do not act while typing.
  EXPECT_EQ(app().tool, Tool::Text);

  press(ImGuiKey_Escape, Key::Escape);
  EXPECT_FALSE(app().editing_element);
  ASSERT_NE(element(id), nullptr);
  EXPECT_EQ(std::get<Element::Text>(element(id)->kind).text, "Hi");
  EXPECT_EQ(app().selected_element, id);
  EXPECT_EQ(app().tool, Tool::Text);
}

TEST_F(PageTools, ABlankTextBoxDisappearsWhenTypingEnds) {
  app().tool = Tool::Text;
  // Escape at once.
  click(screen(0, {100, 200}));
  frames(2);
  press(ImGuiKey_Escape, Key::Escape);
  EXPECT_TRUE(app().elements.empty());
  EXPECT_FALSE(app().editing_element);

  // Spaces only, then a click elsewhere: the click ends typing and places no second box.
  pause();
  click(screen(0, {100, 200}));
  frames(2);
  type("   ");
  pause();
  click(screen(0, {300, 500}));
  EXPECT_TRUE(app().elements.empty());
  EXPECT_FALSE(app().editing_element);
  // The next click does.
  pause();
  click(screen(0, {300, 500}));
  EXPECT_EQ(app().elements.size(), 1u);
}

TEST_F(PageTools, ClickingAnotherMarkWhileTypingEndsTypingAndSelectsIt) {
  const std::uint64_t cover = add(0, Element::Cover{{{300, 300}, {400, 400}}});
  app().tool = Tool::Text;
  click(screen(0, {100, 200}));
  frames(2);
  type("Note");
  app().tool = Tool::Select;  // as the toolbar would, without ending the typing
  pause();
  click(screen(0, {350, 350}));
  EXPECT_FALSE(app().editing_element);
  EXPECT_EQ(app().selected_element, cover);
  EXPECT_EQ(app().elements.size(), 2u);
}

TEST_F(PageTools, DoubleClickingATextBoxTypesIntoItAtItsEnd) {
  const std::uint64_t id = add(0, Element::Text{"Draft", {100, 200}, 14, {20, 20, 20, 255}, false});
  click(screen(0, {110, 205}));
  move(screen(0, {110, 205}));
  io().MouseDown[0] = true;
  frame();
  io().MouseDown[0] = false;
  frame();
  EXPECT_EQ(app().editing_element, id);
  frames(2);
  EXPECT_TRUE(typing_field_active());
  type("!");
  EXPECT_EQ(std::get<Element::Text>(element(id)->kind).text, "Draft!");
}

TEST_F(PageTools, TheEditorStopsWhenItsMarkDisappears) {
  app().tool = Tool::Text;
  click(screen(0, {100, 200}));
  frames(2);
  type("x");
  app().elements.clear();
  frame();
  EXPECT_FALSE(app().editing_element);
}

TEST_F(PageTools, TheContextMenuShowsTheEntriesForWhatWasClicked) {
  give_text();
  small_zoom();
  const std::uint64_t text = add(0, Element::Text{"Box", {300, 300}, 14, {20, 20, 20, 255}, false});
  add(0, Element::Highlight{{{{300, 400}, {400, 420}}}, HIGHLIGHT_PALETTE[0].color});
  open_menu(screen(0, {305, 305}));
  EXPECT_EQ(app().selected_element, text);
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"##copy", "##cut", "##edit_text", "##delete", "##paste",
                                                      "##add_text", "##rotate_page", "##delete_page"}));
  press(ImGuiKey_Escape, Key::Escape);

  open_menu(screen(0, {350, 410}));
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"##copy", "##cut", "##delete", "##paste", "##add_text",
                                                      "##rotate_page", "##delete_page"}));
  press(ImGuiKey_Escape, Key::Escape);

  // Empty paper with page text selected: the text entries.
  app().selected_element.reset();
  app().text_selection = TextSelection{0, 0, 4};
  open_menu(screen(0, {500, 600}));
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"##copy_text", "##highlight", "##paste", "##add_text",
                                                      "##rotate_page", "##delete_page"}));
  choose("##copy_text");
  EXPECT_EQ(ui.shell.clipboard_text, "Hello");

  // Between the pages nothing is added there.
  app().text_selection.reset();
  open_menu(screen(0, {300, 850}));
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"##paste", "##rotate_page", "##delete_page"}));
}

TEST_F(PageTools, TheMenuActsOnTheClickedPageAndPoint) {
  give_text();
  small_zoom();
  open_menu(screen(1, {120, 240}));
  choose("##add_text");
  ASSERT_EQ(app().elements.size(), 1u);
  EXPECT_EQ(app().elements[0].page, 1u);
  // The GUI gives whole-pixel pointer positions: within a pixel at this zoom.
  const Point pos = std::get<Element::Text>(app().elements[0].kind).pos;
  EXPECT_NEAR(pos.x, 120, 1 / 0.45);
  EXPECT_NEAR(pos.y, 240, 1 / 0.45);
  EXPECT_EQ(app().editing_element, app().elements[0].id);
  press(ImGuiKey_Escape, Key::Escape);  // the blank box goes again
  EXPECT_TRUE(app().elements.empty());

  // Paste: CR LF becomes one line break; the box is centred on the clicked point.
  ui.shell.clipboard_text = "one\r\ntwo";
  pause();
  open_menu(screen(1, {200, 300}));
  choose("##paste");
  ASSERT_EQ(app().elements.size(), 1u);
  EXPECT_EQ(app().elements[0].page, 1u);
  EXPECT_EQ(std::get<Element::Text>(app().elements[0].kind).text, "one\ntwo");

  // An empty clipboard adds nothing and says so.
  ui.shell.clipboard_text.reset();
  pause();
  open_menu(screen(0, {200, 300}));
  choose("##paste");
  EXPECT_EQ(app().elements.size(), 1u);
  EXPECT_EQ(app().status, "Clipboard is empty");

  // Highlight the selected page text.
  app().selected_element.reset();
  app().text_selection = TextSelection{0, 6, 10};
  pause();
  open_menu(screen(0, {500, 600}));
  choose("##highlight");
  ASSERT_EQ(app().elements.size(), 2u);
  EXPECT_EQ(std::get<Element::Highlight>(app().elements[1].kind).rects, (std::vector<Rect>{{{86, 100}, {116, 112}}}));

  // Delete the selected mark.
  pause();
  open_menu(screen(0, {100, 106}));
  EXPECT_EQ(app().selected_element, app().elements[1].id);
  choose("##delete");
  EXPECT_EQ(app().elements.size(), 1u);

  // Edit the pasted text box: typing starts in it, after an undo step.
  const std::uint64_t box = app().elements[0].id;
  const Point corner = std::get<Element::Text>(app().elements[0].kind).pos;
  const std::size_t undo_before = app().undo.size();
  pause();
  open_menu(screen(1, {corner.x + 3, corner.y + 3}));
  choose("##edit_text");
  EXPECT_EQ(app().editing_element, box);
  EXPECT_EQ(app().undo.size(), undo_before + 1);
  frames(2);
  EXPECT_TRUE(typing_field_active());
}

TEST_F(PageTools, TheMenusEntriesAreGermanInTheGermanInterface) {
  set_ui_language(Lang::De);
  add(0, Element::Cover{{{100, 100}, {200, 200}}});
  std::map<std::string, std::string> shown;
  watch_items([&](std::string_view name, std::string_view text, const Rect&) { shown[std::string(name)] = text; });
  open_menu(screen(0, {150, 150}));
  EXPECT_EQ(shown["##copy"], "Kopieren");
  EXPECT_EQ(shown["##cut"], "Ausschneiden");
  EXPECT_EQ(shown["##delete_page"], "Seite löschen");
}

}  // namespace
}  // namespace qv
