/*
 * Ties the app's element clipboard to the system clipboard. Copying a mark hands the shell a text
 * or a picture to publish. A paste compares the incoming text or pixel size with the kept mark: on
 * a match the kept mark itself is pasted, otherwise a new text or image mark is made from the
 * clipboard content.
 */
#include "app/element_clipboard.hpp"

#include <utility>

#include "app/app.hpp"

namespace qv {

namespace {

std::optional<PasteTarget> engine_target(const std::optional<PagePoint>& target) {
  if (!target) return std::nullopt;
  return PasteTarget{target->page, target->point};
}

}  // namespace

void copy_element(App& app, ShellPort& shell, std::uint64_t id) {
  std::optional<ClipboardContent> content = copy_element(app, app.element_clipboard, id);
  if (!content) return;
  if (const auto* text = std::get_if<std::string>(&*content)) {
    shell.put_clipboard_text(*text);
  } else if (const SharedElementImage& picture = std::get<SharedElementImage>(*content)) {
    // A null picture puts nothing on the system clipboard.
    shell.put_clipboard_image(picture->image);
  }
}

void paste_clipboard_text(App& app, const std::string& text, std::optional<PagePoint> target) {
  if (!app.document) return;
  switch (text_paste_action(app.element_clipboard, text)) {
    case TextPaste::KeptMark: paste_element(app, *app.element_clipboard, target); return;
    case TextPaste::Nothing: return;
    case TextPaste::NewTextBox: {
      const PagePoint place = target.value_or(default_insert_point(app));
      add_text_element(app, place.page, place.point.x, place.point.y, text, false);
      app.tool = Tool::Select;
      return;
    }
  }
}

void paste_clipboard_image(App& app, ClipboardImage image, std::optional<PagePoint> target) {
  if (!app.document) return;
  if (image_paste_matches(app.element_clipboard, image.width, image.height)) {
    paste_element(app, *app.element_clipboard, target);
    return;
  }
  std::optional<RgbaImage> picture = unpremultiplied_image(image.width, image.height, std::move(image.rgba));
  if (!picture) return;
  add_image_element(app, std::move(*picture), target.value_or(default_insert_point(app)));
}

// Takes the mark by value: callers pass the kept one, while the inner call is also given
// app.element_clipboard, whose copy can change.
void paste_element(App& app, Element element, std::optional<PagePoint> target) {
  // Measured first, because the next call moves the mark away.
  const Rect bounds = measured_element_bounds(app.services.layouter, app.arial_loaded, element);
  paste_element(app, app.element_clipboard, std::move(element), bounds, engine_target(target));
  app.tool = Tool::Select;
}

}  // namespace qv
