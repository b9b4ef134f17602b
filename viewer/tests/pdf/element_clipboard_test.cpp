// The element clipboard: what a copy hands the system clipboard, how pasted text and pictures
// are matched against the kept mark, where pastes land, and pictures from elsewhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/element_clipboard.hpp"

namespace qv {
namespace {

// The default ids 1, 2 and 3 of these helpers are the ones the tests copy by. Calling a helper
// again gives an equal mark, which serves to check that an original is unchanged.
Element highlight(std::uint64_t id = 1) {
  return {id, 0, Element::Highlight{{{{10, 20}, {50, 30}}}, {255, 235, 59, 255}}};
}
Element text_mark(std::string text, std::uint64_t id = 2) {
  return {id, 0, Element::Text{std::move(text), {100, 100}, 12, {20, 20, 20, 255}, false}};
}
// Four bytes per pixel, all of value 9. Widening w before multiplying keeps the byte count from
// wrapping in 32 bits.
Element image_mark(std::uint32_t w, std::uint32_t h, std::uint64_t id = 3) {
  return {id, 0, Element::Image{make_element_image(RgbaImage{w, h, Bytes(std::size_t{w} * h * 4, 9)}), {{0, 0}, {30, 40}}}};
}

// A state with a document (no engine needed for marks and undo) and the three kinds of mark.
struct ClipboardState : ::testing::Test {
  ClipboardState() {
    state.document.emplace();
    state.document->bytes = share_bytes(Bytes{1, 2, 3});
    state.elements = {highlight(), text_mark("Box"), image_mark(4, 2)};
    // The marks are all on page 0, so a paste that lands on page 2 must have taken the current
    // page and not the page of the copied mark.
    state.current_page = 2;
  }
  DocumentState state;
  ElementClipboard clipboard;
};

TEST_F(ClipboardState, CopyKeepsTheMarkAndSaysWhatTheSystemClipboardGets) {
  auto content = copy_element(state, clipboard, 1);
  ASSERT_TRUE(content);
  // A highlight has no text to offer, so the system clipboard gets a marker string that a later
  // paste can recognise.
  EXPECT_EQ(std::get<std::string>(*content), "[Quillvane-Element]");
  EXPECT_EQ(clipboard, state.elements[0]);
  EXPECT_EQ(state.status, "Element copied");

  content = copy_element(state, clipboard, 2);
  EXPECT_EQ(std::get<std::string>(*content), "Box");
  EXPECT_EQ(clipboard, state.elements[1]);

  content = copy_element(state, clipboard, 3);
  const auto& picture = std::get<SharedElementImage>(*content);
  EXPECT_EQ(picture, std::get<Element::Image>(state.elements[2].kind).image);  // shared, not copied

  // Cleared so that the check below shows that copying an unknown id writes no status and leaves
  // the kept mark alone.
  state.status.clear();
  EXPECT_FALSE(copy_element(state, clipboard, 99));
  EXPECT_EQ(clipboard, state.elements[2]);  // unchanged
  EXPECT_TRUE(state.status.empty());
}

TEST(ElementClipboard, PastedTextMatchesTheKeptMark) {
  struct Case {
    const char* name;
    ElementClipboard kept;
    std::string pasted;
    TextPaste action;
  };
  // A kept text box is compared by its text first, so one that holds the marker string still
  // matches itself. Line ends are evened out: "Two\r\nlines\r\n" equals "Two\nlines\n". The marker
  // stands for a kept highlight, cover or ink stroke; with an image or nothing kept it is stale
  // and pastes nothing, never a text box showing the marker.
  const std::vector<Case> cases = {
      {"nothing kept, plain text", std::nullopt, "Hello", TextPaste::NewTextBox},
      {"nothing kept, stale marker", std::nullopt, "[Quillvane-Element]", TextPaste::Nothing},
      {"text box, same text", text_mark("Two\nlines"), "Two\nlines", TextPaste::KeptMark},
      {"text box, CR LF kept, LF pasted", text_mark("Two\r\nlines\r\n"), "Two\nlines\n", TextPaste::KeptMark},
      {"text box, other text", text_mark("Box"), "Box ", TextPaste::NewTextBox},
      {"text box, marker pasted", text_mark("Box"), "[Quillvane-Element]", TextPaste::Nothing},
      {"text box holding the marker", text_mark("[Quillvane-Element]"), "[Quillvane-Element]", TextPaste::KeptMark},
      {"highlight, marker", highlight(), "[Quillvane-Element]", TextPaste::KeptMark},
      {"cover, marker", Element{4, 0, Element::Cover{{{0, 0}, {5, 5}}}}, "[Quillvane-Element]", TextPaste::KeptMark},
      {"ink, marker", Element{5, 0, Element::Ink{{{1, 1}}, {}, 2}}, "[Quillvane-Element]", TextPaste::KeptMark},
      {"ink, text from elsewhere", Element{5, 0, Element::Ink{{{1, 1}}, {}, 2}}, "Hello", TextPaste::NewTextBox},
      {"image, marker", image_mark(2, 2), "[Quillvane-Element]", TextPaste::Nothing},
      {"image, text", image_mark(2, 2), "Hello", TextPaste::NewTextBox},
  };
  for (const Case& c : cases) EXPECT_EQ(text_paste_action(c.kept, c.pasted), c.action) << c.name;
}

TEST(ElementClipboard, PastedPictureMatchesAnImageMarkOfTheSameSize) {
  EXPECT_TRUE(image_paste_matches(image_mark(4, 2), 4, 2));
  // 4 x 2 and 2 x 4 have equally many pixels, so width and height must each match. The pixels
  // themselves are not passed in and play no part.
  EXPECT_FALSE(image_paste_matches(image_mark(4, 2), 2, 4));
  EXPECT_FALSE(image_paste_matches(highlight(), 4, 2));
  EXPECT_FALSE(image_paste_matches(std::nullopt, 4, 2));
}

TEST_F(ClipboardState, PastesWithoutAPlaceStepOnByFourteenPoints) {
  ASSERT_TRUE(copy_element(state, clipboard, 1));
  std::vector<std::uint64_t> ids;
  for (int k = 1; k <= 3; ++k) {
    paste_element(state, clipboard, *clipboard, Rect::empty(), std::nullopt);
    // The reference is valid only until the next paste adds to the list, so the id is saved
    // separately.
    const Element& pasted = state.elements.back();
    ids.push_back(pasted.id);
    EXPECT_EQ(pasted.page, 2u);  // the current page
    const Rect& r = std::get<Element::Highlight>(pasted.kind).rects.at(0);
    // Each paste without a target also moves the kept mark on, so the steps add up: the corner
    // (10, 20) goes to (24, 34), (38, 48) and (52, 62).
    EXPECT_EQ(r, (Rect{{10.0f + 14 * k, 20.0f + 14 * k}, {50.0f + 14 * k, 30.0f + 14 * k}}));
    EXPECT_EQ(state.selected_element, pasted.id);
  }
  EXPECT_EQ(state.elements.size(), 6u);
  EXPECT_EQ(state.undo.size(), 3u);
  // Three marks at the start plus the two earlier pastes make 5; the third paste is not yet in the
  // recorded state.
  EXPECT_EQ(state.undo.back().elements.size(), 5u);  // recorded before the last paste
  EXPECT_TRUE(state.modified);
  EXPECT_NE(ids[0], 1u);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_EQ(state.elements[0], highlight());  // the original stays where it was
}

TEST_F(ClipboardState, PasteOnATargetCentresTheCopyThere) {
  ASSERT_TRUE(copy_element(state, clipboard, 2));
  const Element kept = *clipboard;
  // A box measured 40 × 14 from its top-left corner (100, 100): centre (120, 107).
  paste_element(state, clipboard, *clipboard, {{100, 100}, {140, 114}}, PasteTarget{5, {300, 400}});
  const Element& pasted = state.elements.back();
  EXPECT_EQ(pasted.page, 5u);
  // The box moves by the target minus its centre, (300 - 120, 400 - 107) = (180, 293), which takes
  // the corner (100, 100) to (280, 393).
  EXPECT_EQ(std::get<Element::Text>(pasted.kind).pos, (Point{280, 393}));
  EXPECT_EQ(clipboard, kept);  // a paste on a target does not move the kept mark
}

TEST(ElementClipboard, PicturesFromElsewhereAreUnpremultiplied) {
  // Pixels: opaque, transparent, half (a = 128), a = 1 with colour 1, a = 200 with colour > a.
  const Bytes premultiplied = {10, 20, 30, 255, 7, 8, 9, 0, 60, 32, 0, 128, 1, 0, 1, 1, 255, 80, 200, 200};
  const auto image = unpremultiplied_image(5, 1, premultiplied);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 5u);
  EXPECT_EQ(image->height, 1u);
  // Each colour becomes colour x 255 / alpha, rounded and capped at 255: 60 at alpha 128 gives
  // 119.5, so 120; 80 at 200 gives 102; 255 at 200 would be 325 and stays at 255. At alpha 0 there
  // is nothing to divide by, and the bytes stay as they are.
  const Bytes expected = {10, 20, 30, 255, 7, 8, 9, 0, 120, 64, 0, 128, 255, 0, 255, 1, 255, 102, 255, 200};
  EXPECT_EQ(image->pixels, expected);
}

TEST(ElementClipboard, PicturesWhoseBytesDoNotFitTheirSizeAreIgnored) {
  // A 2 x 2 picture takes exactly 16 bytes; one too few and one too many are both refused.
  EXPECT_FALSE(unpremultiplied_image(2, 2, Bytes(15, 128)));
  EXPECT_FALSE(unpremultiplied_image(2, 2, Bytes(17, 128)));
  // Zero bytes would fit a size of 0 x 3, so an empty side has to be refused for its own sake.
  EXPECT_FALSE(unpremultiplied_image(0, 3, Bytes{}));
  EXPECT_FALSE(unpremultiplied_image(0xFFFFFFFF, 0xFFFFFFFF, Bytes(16, 0)));  // no overflow to a small size
  EXPECT_TRUE(unpremultiplied_image(2, 2, Bytes(16, 128)));
}

}  // namespace
}  // namespace qv
