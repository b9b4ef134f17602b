#include "app/element_clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

namespace {

constexpr Point PASTE_STEP{14.0f, 14.0f};

std::string without_crlf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
    text.replace(at, 2, "\n");
  return text;
}

}  // namespace

void copy_element(App& app, ShellPort& shell, std::uint64_t id) {
  const auto found = std::find_if(app.elements.begin(), app.elements.end(), [&](const Element& e) { return e.id == id; });
  if (found == app.elements.end()) return;
  if (const auto* text = std::get_if<Element::Text>(&found->kind)) {
    shell.put_clipboard_text(text->text);
  } else if (const auto* image = std::get_if<Element::Image>(&found->kind); image && image->image) {
    shell.put_clipboard_image(image->image->image);
  } else {
    shell.put_clipboard_text(ELEMENT_MARKER_TEXT);
  }
  app.element_clipboard = *found;
  app.status = tr("Element copied", "Element kopiert");
}

void paste_clipboard_text(App& app, const std::string& text, std::optional<PagePoint> target) {
  if (!app.document) return;
  if (app.element_clipboard) {
    const Element& kept = *app.element_clipboard;
    const auto* kept_text = std::get_if<Element::Text>(&kept.kind);
    const bool matches = kept_text ? without_crlf(kept_text->text) == text
                                   : !std::holds_alternative<Element::Image>(kept.kind) && text == ELEMENT_MARKER_TEXT;
    if (matches) {
      paste_element(app, kept, target);
      return;
    }
  }
  if (text == ELEMENT_MARKER_TEXT) return;
  const PagePoint place = target.value_or(default_insert_point(app));
  add_text_element(app, place.page, place.point.x, place.point.y, text, false);
  app.tool = Tool::Select;
}

void paste_clipboard_image(App& app, ClipboardImage image, std::optional<PagePoint> target) {
  if (!app.document) return;
  if (app.element_clipboard) {
    const auto* kept = std::get_if<Element::Image>(&app.element_clipboard->kind);
    if (kept && kept->image && kept->image->image.width == image.width && kept->image->image.height == image.height) {
      paste_element(app, *app.element_clipboard, target);
      return;
    }
  }
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 4;
  if (size == 0 || image.rgba.size() < size) return;
  image.rgba.resize(size);
  for (std::size_t i = 0; i < size; i += 4) {
    const std::uint8_t a = image.rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c)
      image.rgba[c] = static_cast<std::uint8_t>(
          std::min(255.0f, std::max(0.0f, static_cast<float>(image.rgba[c]) * (255.0f / a) + 0.5f)));
  }
  add_image_element(app, RgbaImage{image.width, image.height, std::move(image.rgba)},
                    target.value_or(default_insert_point(app)));
}

void paste_element(App& app, Element element, std::optional<PagePoint> target) {
  const Rect bounds = measured_element_bounds(app.services.layouter, app.arial_loaded, element);
  element.id = next_element_id();
  if (target) {
    element.page = target->page;
    const Point centre = bounds.center();
    element_translate(element, {target->point.x - centre.x, target->point.y - centre.y});
  } else {
    element.page = app.current_page;
    element_translate(element, PASTE_STEP);
    if (app.element_clipboard) element_translate(*app.element_clipboard, PASTE_STEP);
  }
  push_undo(app);
  app.elements.push_back(std::move(element));
  app.selected_element = app.elements.back().id;
  app.tool = Tool::Select;
}

}  // namespace qv
