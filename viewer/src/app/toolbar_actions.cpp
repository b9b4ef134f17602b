/*
 * Carries out toolbar and menu choices by changing the App's state; the drawing happens elsewhere.
 * Dialogs are opened by filling their optional state with starting values, which also overwrites a
 * dialog already open. Typed page numbers are parsed strictly first and then clamped to the
 * document.
 */
#include "app/toolbar_actions.hpp"

#include <algorithm>
#include <charconv>

#include "app/app.hpp"
#include "app/editing.hpp"
#include "app/zoom.hpp"

namespace qv {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

ExportOptions default_export_options(std::uint64_t count) {
  ExportOptions options;
  options.range_from = 1;
  options.range_to = count;
  options.dpi = 150;
  options.pages = count == 1 ? PageChoice::All : PageChoice::Current;
  options.format = ExportFormat::Png;
  return options;
}

void open_export_dialog(App& app) { app.export_options = default_export_options(page_count(app)); }

void open_password_form(App& app) { app.password_form = PasswordForm{}; }

void choose_tool(App& app, Tool tool) {
  end_text_editing(app);
  app.tool = tool;
  if (tool != Tool::Select) app.selected_element.reset();
}

std::optional<std::uint64_t> parse_page_number(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // Only one sign is removed: "+7" gives 7, while "++7" fails the digit check and "+" is left
  // empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 18446744073709551616 is one above the largest value and gives
  // none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void go_to_typed_page(App& app, std::string_view text) {
  const std::optional<std::uint64_t> number = parse_page_number(text);
  if (!number) return;
  const std::uint64_t last = std::max<std::uint64_t>(page_count(app), 1);
  // With 10 pages, 25 becomes index 9 and 0 becomes index 0. Because `last` is at least 1, the
  // clamp range stays valid without pages and the subtraction cannot wrap.
  scroll_to_page(app, std::clamp<std::uint64_t>(*number, 1, last) - 1, 0);
}

RotatePages rotate_every_page(std::uint64_t count, bool clockwise) {
  RotatePages command{{}, clockwise};
  for (std::uint64_t i = 0; i < count; ++i) command.pages.push_back(i);
  return command;
}

void choose_language(App& app, std::optional<Lang> lang) {
  const Lang before = ui_language();
  app.settings.lang = lang;
  // Derived from the setting just stored, so following the desktop may yield the language already
  // in use; the status message then stays.
  set_ui_language(settings_language(app.settings));
  // The status message was written in the language that is gone.
  if (ui_language() != before) app.status.clear();
  app.window_title.clear();
  app.settings_dirty = true;
}

}  // namespace qv
