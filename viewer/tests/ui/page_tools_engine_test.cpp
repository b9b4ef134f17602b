// The page tools on real documents: the editor of existing text (Enter applies, Escape
// discards, leaving the tool applies) and the page menu's page commands, which act on the
// clicked page or, outside the pages, on the current one.

#include <gtest/gtest.h>

#include <string>

#include "fixtures/pdf_fixtures.hpp"
#include "fixtures/pdfium_test.hpp"
#include "page_tools_frames.hpp"

namespace qv {
namespace {

class PageToolsEngine : public test::PageToolsFrames {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ensure_pdfium());
    PageToolsFrames::SetUp();
  }

  void open(const Bytes& pdf, float zoom) {
    app().document = test::open_fixture(pdf);
    app().fit_width = false;
    app().zoom = zoom;
    frames(3);
  }
  // A click, then time for the double click to pass.
  void click_once(Point at, int button = ImGuiMouseButton_Left) {
    click(at, button);
    pause();
  }
  // Opens the edit of the line of page 0 that reads `line_text` and types `text` at its end.
  void edit_line(const std::string& line_text, const char* text) {
    const std::optional<TextLine> line = find_line(line_text);
    ASSERT_TRUE(line) << line_text;
    click_once(screen(0, line->rect.center()));
    ASSERT_TRUE(app().text_edit);
    ASSERT_TRUE(io().WantTextInput);
    io().AddInputCharactersUTF8(text);
    frame();
  }
  std::optional<TextLine> find_line(const std::string& text) {
    for (const TextLine& line : *page_text_objects(app(), 0))
      if (line.text == text) return line;
    return std::nullopt;
  }
  bool has_line(const std::string& text) { return find_line(text).has_value(); }
};

TEST_F(PageToolsEngine, TheExistingTextEditorAppliesOnEnterDiscardsOnEscapeAndAppliesWhenTheToolChanges) {
  open(test::text_pdf({"First line", "Second line", "Third line"}), 1.0f);
  app().tool = Tool::EditText;
  frame();

  edit_line("First line", " changed");
  EXPECT_EQ(app().text_edit->edited, "First line changed");
  press(ImGuiKey_Enter, Key::Enter);
  EXPECT_FALSE(app().text_edit);
  EXPECT_TRUE(has_line("First line changed"));
  EXPECT_EQ(app().undo.size(), 1u);

  // Escape drops the edit, and it is taken from the frame: the tool stays.
  edit_line("Second line", " lost");
  press(ImGuiKey_Escape, Key::Escape);
  EXPECT_FALSE(app().text_edit);
  EXPECT_TRUE(has_line("Second line"));
  EXPECT_EQ(app().undo.size(), 1u);
  EXPECT_EQ(app().tool, Tool::EditText);

  edit_line("Third line", " kept");
  app().tool = Tool::Select;
  frame();
  EXPECT_FALSE(app().text_edit);
  EXPECT_TRUE(has_line("Third line kept"));
  EXPECT_TRUE(has_line("First line changed"));
}

TEST_F(PageToolsEngine, ThePageMenuRotatesAndDeletesTheClickedPageOrTheCurrentOne) {
  open(test::sized_pages_pdf({{300, 400}, {500, 200}}), 1.0f);
  ASSERT_EQ(app().current_page, 0u);

  // Between the pages: the current page turns.
  click_once(screen(0, {150, 408}), ImGuiMouseButton_Right);
  choose("##rotate_page");
  ASSERT_EQ(app().document->pages.size(), 2u);
  EXPECT_FLOAT_EQ(app().document->pages[0].width, 400);
  EXPECT_FLOAT_EQ(app().document->pages[1].width, 500);

  click_once(screen(1, {250, 100}), ImGuiMouseButton_Right);
  choose("##delete_page");
  ASSERT_EQ(app().document->pages.size(), 1u);
  EXPECT_FLOAT_EQ(app().document->pages[0].width, 400);
  EXPECT_EQ(app().undo.size(), 2u);
}

}  // namespace
}  // namespace qv
