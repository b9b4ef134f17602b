/*
 * Keeps a copy of one mark and decides, from what comes back off the system clipboard, whether a
 * paste means that mark. copy_element fills the slot and returns the content to publish;
 * text_paste_action and image_paste_matches later compare what was read with the slot;
 * paste_element adds the chosen element to the document. Nothing but the content links the two
 * clipboards, so a match rests on equal text or equal picture dimensions.
 */
#include "pdf/element_clipboard.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

std::string without_crlf(std::string text) {
  replace_all(text, "\r\n", "\n");
  return text;
}

}  // namespace

std::optional<ClipboardContent> copy_element(DocumentState& state, ElementClipboard& clipboard, std::uint64_t id) {
  const auto found =
      std::find_if(state.elements.begin(), state.elements.end(), [&](const Element& e) { return e.id == id; });
  // Returns before `clipboard` is touched, so a failed copy leaves the previously kept mark in
  // place.
  if (found == state.elements.end()) return std::nullopt;
  ClipboardContent content = std::string(ELEMENT_MARKER_TEXT);
  if (const auto* text = std::get_if<Element::Text>(&found->kind))
    content = text->text;
  else if (const auto* image = std::get_if<Element::Image>(&found->kind); image && image->image)
    content = image->image;
  clipboard = *found;
  state.status = tr("Element copied", "Element kopiert");
  return content;
}

TextPaste text_paste_action(const ElementClipboard& clipboard, std::string_view text) {
  if (clipboard) {
    if (const auto* kept = std::get_if<Element::Text>(&clipboard->kind)) {
      // Only the kept side is converted: a kept "a\r\nb" matches a pasted "a\nb". This comparison
      // comes before the marker test at the end, so a text box that itself contains the marker
      // text can still be pasted.
      if (without_crlf(kept->text) == text) return TextPaste::KeptMark;
    } else if (!std::holds_alternative<Element::Image>(clipboard->kind) && text == ELEMENT_MARKER_TEXT) {
      return TextPaste::KeptMark;
    }
  }
  return text == ELEMENT_MARKER_TEXT ? TextPaste::Nothing : TextPaste::NewTextBox;
}

bool image_paste_matches(const ElementClipboard& clipboard, std::uint32_t width, std::uint32_t height) {
  if (!clipboard) return false;
  const auto* kept = std::get_if<Element::Image>(&clipboard->kind);
  return kept && kept->image && kept->image->image.width == width && kept->image->image.height == height;
}

std::optional<RgbaImage> unpremultiplied_image(std::uint32_t width, std::uint32_t height, Bytes rgba) {
  // width × height × 4 fits in 64 bits for any 32-bit sides.
  const std::uint64_t size = std::uint64_t{width} * height * 4;
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() || rgba.size() != size) return std::nullopt;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    // At alpha 0 there is no colour to recover and the factor would divide by zero; at 255 it
    // would be 1.
    if (a == 0 || a == 255) continue;
    // With alpha 128, a colour of 64 becomes 127.5 + 0.5 = 128. A colour above its alpha, such as
    // 200 at alpha 100, would overshoot and is held at 255.
    const float factor = 255.0f / static_cast<float>(a);
    for (std::size_t c = i; c < i + 3; ++c)
      rgba[c] = static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, static_cast<float>(rgba[c]) * factor + 0.5f)));
  }
  return RgbaImage{width, height, std::move(rgba)};
}

void paste_element(DocumentState& state, ElementClipboard& clipboard, Element element, const Rect& bounds,
                   std::optional<PasteTarget> target) {
  // The element arrives with the id of the mark it was copied from; ids must stay unique because
  // copy_element finds marks by them.
  element.id = next_element_id();
  if (target) {
    element.page = target->page;
    const Point centre = bounds.center();
    element_translate(element, {target->point.x - centre.x, target->point.y - centre.y});
  } else {
    element.page = state.current_page;
    element_translate(element, PASTE_STEP);
    // `element` is a separate copy, so the kept mark has to be moved as well. Copied at x = 50,
    // the mark is pasted at 64 and then at 78, instead of at 64 twice.
    if (clipboard) element_translate(*clipboard, PASTE_STEP);
  }
  push_undo(state);
  state.elements.push_back(std::move(element));
  state.selected_element = state.elements.back().id;
}

}  // namespace qv
