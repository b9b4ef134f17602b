/*
 * Feeds made-up key, clipboard and pointer input to handle_shortcuts and looks at what changed in
 * the App and in the fake shell, dialogs and jobs. One call stands for one frame, which matters
 * because some shortcuts act once per frame however many matching keys arrive. The DocumentView
 * tests start from an open two-page document, with the view, zoom and element ids set so that
 * positions can be worked out by hand. The OtherMode tests build their own harness for the welcome
 * screen and the organiser, where other rules decide which shortcuts work.
 */
#include <gtest/gtest.h>

#include "app/shortcuts.hpp"
#include "app/tabs.hpp"
#include "app_fakes.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::fake_document;
using test::key;
using test::with_super;

// Covers made here differ in nothing but their id, so comparing elements tells which saved state
// was put back.
Element cover(std::uint64_t id) { return Element{id, 0, Element::Cover{{{10, 10}, {20, 20}}}}; }

// A document view with two pages, laid out in a 1000 × 800 view at zoom 1.
struct DocumentView : ::testing::Test {
  DocumentView() {
    // The ids these tests give by hand stay below the ones pasted copies draw.
    if (NEXT_ELEMENT_ID < 1'000'000) NEXT_ELEMENT_ID = 1'000'000;
    // Fixed to English because the copy test compares a status message word for word.
    set_ui_language(Lang::En);
    app.document = fake_document({{595, 842}, {595, 842}});
    app.view_rect = {{0, 100}, {1000, 900}};
    // The positions and zoom steps below are worked out from zoom 1, so the page must not be
    // fitted to the view's width.
    app.fit_width = false;
  }
  // All keys given arrive in the same frame. Just the keys are replaced, so clipboard events and a
  // pointer position set in h.input beforehand go into that frame too.
  void press(std::vector<KeyEvent> keys) {
    h.input.keys = std::move(keys);
    handle_shortcuts(app, h.input, h.shell);
  }
  // Puts the page's characters straight into the cache, so no text has to be read from the fake
  // document. Every character is "x", and a count of 0 makes a page known to have no text.
  void chars_on_page(std::uint64_t page, std::size_t count) {
    app.page_char_cache[page] = std::make_shared<const std::vector<PageChar>>(count, PageChar{"x"});
  }
  AppHarness h;
  App& app = h.app;
};

TEST_F(DocumentView, ShiftFormsAreTestedFirstAndExtraModifiersStillMatch) {
  // cover(1) marks the undo entry and cover(2) the redo entry. Ctrl+Z accepts extra modifiers, so
  // it would also match Ctrl+Shift+Z if the form with Shift were not tried first.
  app.undo = {UndoEntry{{cover(1)}, std::nullopt, app.document->bytes}};
  app.redo = {UndoEntry{{cover(2)}, std::nullopt, app.document->bytes}};
  press({key(Key::Z, true, true)});  // redo only
  EXPECT_EQ(app.elements, std::vector<Element>{cover(2)});
  // Redo saves the state it replaces, here no elements, on top of the one entry already there.
  EXPECT_EQ(app.undo.size(), 2u);
  press({key(Key::Z, true, false, true)});  // Ctrl+Alt+Z is undo: back to before the redo
  EXPECT_TRUE(app.elements.empty());
  press({key(Key::Y, true)});
  EXPECT_EQ(app.elements, std::vector<Element>{cover(2)});
  // There are two undo entries at this point. Taking both steps would bring back cover(1) and
  // leave no entry; one step gives no elements and leaves one.
  press({key(Key::Z, true), key(Key::Z, true)});  // one step per frame
  EXPECT_TRUE(app.elements.empty());
  EXPECT_EQ(app.undo.size(), 1u);
}

TEST_F(DocumentView, ALetterMatchesByTheLayoutsCharacter) {
  // German layout: the key in the US Y position types "z".
  app.undo = {UndoEntry{{cover(1)}, std::nullopt, app.document->bytes}};
  // Redo is empty here, so matching by the key's position would run redo and leave the page
  // without elements.
  press({KeyEvent{Key::Y, U'z', {true, false, false}}});
  EXPECT_EQ(app.elements, std::vector<Element>{cover(1)});  // undo, not redo
  EXPECT_TRUE(app.redo.size() == 1 && app.undo.empty());
}

TEST_F(DocumentView, TypingGatesTheEditingKeysButNotTheOthers) {
  app.selected_element = 1;
  app.elements = {cover(1)};
  app.tool = Tool::Pen;
  app.undo = {UndoEntry{{}, std::nullopt, app.document->bytes}};
  chars_on_page(0, 5);
  // Everything is set up so that a key getting through would show: an undo entry for Ctrl+Z, page
  // text for Ctrl+A, a selected element for Delete, and the pen for Escape and H.
  h.input.widget_has_focus = true;
  press({key(Key::Z, true), key(Key::A, true), key(Key::Delete), key(Key::Escape), key(Key::H), key(Key::F, true),
         key(Key::Plus, true), key(Key::O, true)});
  EXPECT_EQ(app.elements.size(), 1u);
  EXPECT_EQ(app.undo.size(), 1u);
  EXPECT_FALSE(app.text_selection);
  EXPECT_EQ(app.selected_element, 1u);
  EXPECT_EQ(app.tool, Tool::Pen);
  EXPECT_TRUE(app.search_open && app.focus_search);  // Ctrl+F still works
  EXPECT_FLOAT_EQ(app.zoom, 1.2f);                  // and the zoom keys
  EXPECT_EQ(h.dialogs.open_requests.size(), 1u);    // and Ctrl+O
  // No text box on the page is being edited, so Escape leaves the focus with the widget.
  EXPECT_EQ(h.shell.focus_releases, 0);
}

TEST_F(DocumentView, EscapeWhileTypingIntoATextBoxEndsItAndReleasesTheFocus) {
  app.elements = {Element{7, 0, Element::Text{"hi", {1, 1}, 12, {}, false}}};
  app.editing_element = 7;
  app.selected_element = 7;
  app.tool = Tool::Text;
  // This Escape stops at ending the edit. Selection and tool stay, though Escape drops both when
  // no text box is being edited.
  press({key(Key::Escape)});
  EXPECT_FALSE(app.editing_element);
  EXPECT_EQ(app.selected_element, 7u);
  EXPECT_EQ(app.tool, Tool::Text);
  EXPECT_EQ(h.shell.focus_releases, 1);
}

TEST_F(DocumentView, ToolLettersNeedNoModifierAndOnlyTheFirstCounts) {
  app.selected_element = 3;
  press({key(Key::H, true)});
  EXPECT_EQ(app.tool, Tool::Select);
  press({with_super(key(Key::H))});
  EXPECT_EQ(app.tool, Tool::Select) << "the system key is a modifier too";
  press({key(Key::V)});
  EXPECT_EQ(app.selected_element, 3u);  // V keeps the selection
  // The order of the keys within the frame does not count: E is listed first and H still wins.
  press({key(Key::E), key(Key::H)});     // H comes before E in the check order
  EXPECT_EQ(app.tool, Tool::Highlight);
  // Picking the highlighter drops the selection that V had kept.
  EXPECT_FALSE(app.selected_element);
  for (auto [k, tool] : std::vector<std::pair<Key, Tool>>{{Key::T, Tool::Text}, {Key::P, Tool::Pen},
                                                          {Key::W, Tool::Cover}, {Key::E, Tool::EditText}}) {
    press({key(k)});
    EXPECT_EQ(app.tool, tool);
  }
}

TEST_F(DocumentView, EscapeDropsSelectionsDragAndSearch) {
  app.selected_element = 3;
  app.text_selection = TextSelection{0, 1, 2};
  app.pointer = pointer::DrawingStroke{{{1, 1}}, 0};
  app.tool = Tool::Pen;
  app.search_open = true;
  // Shift is held to show that Escape matches with it too. One press clears everything set above,
  // including the stroke being drawn.
  press({key(Key::Escape, false, true)});
  EXPECT_FALSE(app.selected_element || app.text_selection);
  EXPECT_TRUE(pointer_idle(app.pointer));
  EXPECT_EQ(app.tool, Tool::Select);
  EXPECT_FALSE(app.search_open);
}

TEST_F(DocumentView, SelectAllAndDelete) {
  // The current page starts at 0, so the first Ctrl+A meets a page whose character list is there
  // but empty.
  chars_on_page(0, 0);
  chars_on_page(1, 4);
  app.selected_element = 1;
  app.elements = {cover(1), cover(2)};
  press({key(Key::A, true)});  // page 0 has no text: nothing changes
  EXPECT_FALSE(app.text_selection);
  EXPECT_EQ(app.selected_element, 1u);
  app.current_page = 1;
  press({key(Key::A, true)});
  // The last index is part of the selection: four characters give 0 to 3.
  EXPECT_EQ(app.text_selection, (TextSelection{1, 0, 3}));
  EXPECT_FALSE(app.selected_element);

  // Selecting all the text dropped the selected element, so one is picked again. Backspace then
  // removes it although the text selection is still there.
  app.selected_element = 2;
  press({key(Key::Backspace)});
  EXPECT_EQ(app.elements, std::vector<Element>{cover(1)});
}

TEST_F(DocumentView, PageKeys) {
  // An empty "to" means that no scroll may be asked for at all. That differs from PageUp on the
  // first page, which asks for a scroll but stays on page 0.
  struct Case {
    std::uint64_t from;
    KeyEvent press;
    std::optional<std::uint64_t> to;
  };
  const std::vector<Case> cases = {
      {0, key(Key::PageDown), 1},         {1, key(Key::PageDown), std::nullopt},  // the last page: nothing
      {1, key(Key::PageUp), 0},           {0, key(Key::PageUp), 0},               // the first: its top
      {1, key(Key::Home), 0},             {0, key(Key::End), 1},
      {1, key(Key::Home, true), std::nullopt}, {0, key(Key::End, false, true), std::nullopt},
      {1, with_super(key(Key::Home)), std::nullopt},
      {0, key(Key::PageDown, true), 1},  // page keys take any modifiers
  };
  for (const Case& c : cases) {
    app.current_page = c.from;
    // A request left over from the case before would be taken for this one's.
    app.scroll_request.reset();
    press({c.press});
    EXPECT_EQ(app.scroll_request.has_value(), c.to.has_value()) << c.from << " " << int(c.press.key);
    if (c.to) {
      EXPECT_EQ(app.current_page, *c.to);
    }
  }
}

TEST_F(DocumentView, ZoomKeysOneStepPerFrame) {
  press({key(Key::Plus, true), key(Key::Equals, true), key(Key::Plus, true)});
  EXPECT_FLOAT_EQ(app.zoom, 1.2f);
  press({key(Key::Minus, true)});
  EXPECT_FLOAT_EQ(app.zoom, 1.0f);
  // Switched off again so that the check below can only pass if Ctrl+0 turned it on.
  app.fit_width = false;
  press({key(Key::Num0, true)});
  EXPECT_TRUE(app.fit_width && app.refit_pending);
}

TEST_F(DocumentView, CopyCutAndPaste) {
  app.elements = {cover(1)};
  chars_on_page(0, 3);
  app.text_selection = TextSelection{0, 0, 2};
  app.selected_element = 1;
  // Both an element and text are selected, and the element wins. The system clipboard gets just a
  // marker text, while the element itself is kept in element_clipboard.
  h.input.clipboard = {{ClipboardEvent::Copy}};
  press({});
  EXPECT_EQ(h.shell.clipboard_text, "[Quillvane-Element]");  // the element, not the text
  ASSERT_TRUE(app.element_clipboard);

  app.selected_element.reset();
  h.input.clipboard = {{ClipboardEvent::Copy}};
  press({});
  EXPECT_EQ(h.shell.clipboard_text, "xxx");
  EXPECT_EQ(app.status, "Text copied");

  // Emptied first, so that anything the cut might write would be noticed.
  h.shell.clipboard_text.reset();
  h.input.clipboard = {{ClipboardEvent::Cut}};  // only text selected: nothing
  press({});
  EXPECT_FALSE(h.shell.clipboard_text);
  EXPECT_EQ(app.elements.size(), 1u);

  // Pasting the marker text with the pointer outside the view steps the copy on each time.
  for (int i = 1; i <= 3; ++i) {
    h.input.clipboard = {{ClipboardEvent::PasteText, "[Quillvane-Element]"}};
    h.input.pointer = Point{5000, 5000};
    press({});
    ASSERT_EQ(app.elements.size(), 1u + i);
    // Each paste moves 14 further from the original at (10, 10): 24, then 38, then 52. Getting a
    // cover also shows that the marker led to element_clipboard, which the text copy in between
    // had left alone.
    EXPECT_EQ(std::get<Element::Cover>(app.elements.back().kind).rect.min, (Point{10.0f + 14 * i, 10.0f + 14 * i}));
  }

  // Of the four elements now on the page, the cut takes the original and leaves the three copies.
  app.selected_element = 1;
  h.input.clipboard = {{ClipboardEvent::Cut}};
  press({});
  EXPECT_EQ(app.elements.size(), 3u);
  EXPECT_FALSE(app.selected_element);

  // While typing the widget gets the clipboard.
  h.input.widget_has_focus = true;
  h.input.clipboard = {{ClipboardEvent::PasteText, "typed"}};
  press({});
  EXPECT_EQ(app.elements.size(), 3u);
}

TEST_F(DocumentView, PasteTargetIsThePagePointUnderThePointer) {
  // Page 0 at zoom 1: x 203..798, y 16..858 in content; the view starts at y = 100 on screen.
  h.input.pointer = Point{303, 100 + 216};
  EXPECT_EQ(paste_target(app, h.input), (PagePoint{0, {100, 200}}));
  // Page 1 starts at 858 + 16 = 874. Scrolled by 858, a pointer 16 below the view's top is at 874
  // too, which is the page's corner.
  app.scroll = {0, 858};  // page 1 (top 874) now under the pointer 16 below the view's top
  h.input.pointer = Point{203, 100 + 16};
  EXPECT_EQ(paste_target(app, h.input), (PagePoint{1, {0, 0}}));
  app.scroll = {0, 0};
  h.input.pointer = Point{100, 300};  // beside the page
  EXPECT_FALSE(paste_target(app, h.input));
  h.input.pointer = Point{303, 50};  // above the view
  EXPECT_FALSE(paste_target(app, h.input));
  // At zoom 2 the page is 1190 wide, more than the view's 1000, so it starts at the margin of 16
  // instead of being centred. 100 pixels are then 50 page units.
  app.zoom = 2.0f;                    // x 16.., y 16..
  h.input.pointer = Point{16 + 100, 100 + 16 + 100};
  EXPECT_EQ(paste_target(app, h.input), (PagePoint{0, {50, 50}}));

  h.input.pointer = Point{16 + 100, 100 + 16 + 100};
  h.input.clipboard = {{ClipboardEvent::PasteText, "hello"}};
  press({});
  ASSERT_EQ(app.elements.size(), 1u);
  EXPECT_EQ(std::get<Element::Text>(app.elements[0].kind).pos, (Point{50, 50}));
  // Pasted text becomes a finished element; the box is not opened for typing.
  EXPECT_FALSE(app.editing_element);
}

TEST_F(DocumentView, TheAboutBoxAndDialogsBlock) {
  app.about_open = true;
  press({key(Key::O, true)});
  EXPECT_TRUE(h.dialogs.open_requests.empty());
  // Closed again so that the error message alone can be what blocks the next press.
  app.about_open = false;
  app.error = "shown";
  press({key(Key::O, true)});
  EXPECT_TRUE(h.dialogs.open_requests.empty());
}

TEST(OtherMode, AboutBoxDoesNotBlockOnTheWelcomeScreenOrInTheOrganiser) {
  AppHarness h;
  // With a document open this would block Ctrl+O, as the test before shows. Here there is none.
  h.app.about_open = true;
  h.input.keys = {key(Key::O, true)};
  handle_shortcuts(h.app, h.input, h.shell);
  EXPECT_EQ(h.dialogs.open_requests.size(), 1u);
  EXPECT_FALSE(h.dialogs.open_requests[0].start_folder);

  // In the organiser undo, redo and save work; find and zoom do not.
  h.app.document = fake_document({{595, 842}}, "a.pdf", "/some/where/a.pdf");
  h.app.organiser_open = true;
  h.app.undo = {UndoEntry{{cover(1)}, std::nullopt, h.app.document->bytes}};
  // Four different shortcuts in one frame: undo and open both act, while find and zoom are ignored
  // in the organiser.
  h.input.keys = {key(Key::Z, true), key(Key::F, true), key(Key::Plus, true), key(Key::O, true)};
  handle_shortcuts(h.app, h.input, h.shell);
  EXPECT_EQ(h.app.elements, std::vector<Element>{cover(1)});
  EXPECT_FALSE(h.app.search_open);
  EXPECT_EQ(h.app.zoom, 1.0f);
  // The list still holds the request from the welcome screen, so the new one is at index 1 and
  // starts in the open document's folder.
  ASSERT_EQ(h.dialogs.open_requests.size(), 2u);
  EXPECT_EQ(h.dialogs.open_requests[1].start_folder, std::filesystem::path("/some/where"));
  EXPECT_TRUE(h.dialogs.open_requests[1].multiple);
}

TEST(OtherMode, ShortcutsWithoutADocumentDoNothingButOpenAndTabs) {
  AppHarness h;
  // Save, print and undo each need a document, so a frame with all three must leave the dialogs
  // and jobs untouched.
  h.input.keys = {key(Key::S, true), key(Key::P, true), key(Key::Z, true)};
  handle_shortcuts(h.app, h.input, h.shell);
  EXPECT_TRUE(h.dialogs.save_requests.empty());
  EXPECT_TRUE(h.jobs.print_dialogs.empty());
}

}  // namespace
}  // namespace qv
