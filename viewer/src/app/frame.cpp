/*
 * Matches the key presses of a frame against wanted keys. Each check goes through key_event_is;
 * take_shortcut alone marks a press as consumed, so a second take_shortcut cannot act on it.
 */
#include "app/frame.hpp"

namespace qv {

char32_t key_character(Key key) {
  if (key >= Key::A && key <= Key::Z) return U'a' + (static_cast<int>(key) - static_cast<int>(Key::A));
  if (key >= Key::Num0 && key <= Key::Num9) return U'0' + (static_cast<int>(key) - static_cast<int>(Key::Num0));
  switch (key) {
    case Key::Plus: return U'+';
    case Key::Minus: return U'-';
    case Key::Equals: return U'=';
    default: return 0;
  }
}

bool key_event_is(const KeyEvent& event, Key key) {
  // With both characters known the key code is ignored: a press of Key::Z that types 'y' matches
  // Key::Y, not Key::Z.
  const char32_t wanted = key_character(key);
  if (wanted != 0 && event.character != 0) return event.character == wanted;
  return event.key == key;
}

bool FrameInput::take_shortcut(Key key, bool ctrl, bool shift, bool alt) {
  for (KeyEvent& event : keys) {
    if (event.consumed || !key_event_is(event, key)) continue;
    // Extra modifiers pass, so Ctrl+Shift+Z must be tried before Ctrl+Z, or the plainer shortcut
    // takes the press.
    if ((ctrl && !event.mods.ctrl) || (shift && !event.mods.shift) || (alt && !event.mods.alt)) continue;
    event.consumed = true;
    return true;
  }
  return false;
}

bool FrameInput::pressed(Key key) const {
  for (const KeyEvent& event : keys)
    if (key_event_is(event, key)) return true;
  return false;
}

bool FrameInput::pressed_plain(Key key) const {
  for (const KeyEvent& event : keys)
    if (key_event_is(event, key) && event.mods.none()) return true;
  return false;
}

}  // namespace qv
