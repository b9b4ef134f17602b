#pragma once
// The seam between the window shell and the App: what one frame brings in (FrameInput), what
// the App asks of the window (ShellPort), and the drawing of the panels and dialogs
// (FrameDrawer), which the interface supplies. The shell fills FrameInput from its events and
// implements ShellPort; tests fake both, so App::update runs without a window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/geometry.hpp"
#include "pdf/image.hpp"
#include "platform/clipboard_image.hpp"

namespace qv {

class App;
class SettingsStore;

// Keys by what they are, independent of the window toolkit's codes.
enum class Key : std::uint8_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Plus, Minus, Equals,
  Tab, Escape, Enter, Space, Backspace, Delete,
  PageUp, PageDown, Home, End, Left, Right, Up, Down,
};

struct Modifiers {
  bool ctrl = false;  // the command modifier
  bool shift = false;
  bool alt = false;
  bool super = false;  // the system key (Windows or Super); only ever in the way of plain keys

  bool none() const { return !ctrl && !shift && !alt && !super; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One key press (or repeat) of the frame.
struct KeyEvent {
  Key key = Key::Unknown;
  // What the key types on the current keyboard layout without modifiers, lower case; 0 when
  // not known or not printable, and for keypad keys (the keypad's plus is Key::Plus). A letter key matches by this character when it is known, so
  // Ctrl+Z is the key that says "z" on the user's layout, wherever it lies.
  char32_t character = 0;
  Modifiers mods;
  bool consumed = false;  // a shortcut took it; later checks of the frame do not see it
};

// The character a key types on the layout the key names are taken from (US), 0 for keys that
// do not type one.
char32_t key_character(Key key);

// The key event is that key: by the layout's character when the event has one and the key
// types one, else by the key itself.
bool key_event_is(const KeyEvent& event, Key key);

// A clipboard request of the frame, raised by the shell for Ctrl+C, Ctrl+X and Ctrl+V and
// filled with the system clipboard's content.
struct ClipboardEvent {
  enum Kind { Copy, Cut, PasteText, PasteImage };
  Kind kind = Copy;
  std::string text;      // PasteText
  ClipboardImage image;  // PasteImage: premultiplied RGBA
};

// Everything one frame brings in.
struct FrameInput {
  // The user asked to close the main window. The shell closes it after the frame unless the
  // App called cancel_close during the frame.
  bool close_requested = false;
  std::vector<std::string> dropped_paths;   // dropped on the window, in drop order
  std::vector<KeyEvent> keys;               // presses in order
  std::vector<ClipboardEvent> clipboard;    // in the order they arrived
  std::optional<Point> pointer;             // screen position, logical pixels; none when unknown
  // A widget has the keyboard focus. The shell reports the previous frame's state; the drawer
  // sets this frame's once the widgets are drawn, before the shortcuts are handled.
  bool widget_has_focus = false;
  float content_width = 0;   // the area the panels share, logical points
  float content_height = 0;

  // A matching, not yet consumed press of `key` with at least these modifiers (more held
  // still match), consumed by the test. The first match is taken.
  bool take_shortcut(Key key, bool ctrl, bool shift = false, bool alt = false);
  // Some press of `key` in the frame, any modifiers, consumed or not; consumes nothing.
  bool pressed(Key key) const;
  // Some press of `key` with no modifier held at all; consumes nothing.
  bool pressed_plain(Key key) const;
};

// The pointer shapes the page view asks for over a page.
enum class PointerShape : std::uint8_t { Default, Text, Move, ResizeDiagonal, Crosshair };

// What the App asks of the window.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  virtual void set_title(const std::string& title) = 0;
  virtual void focus_window() = 0;
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;
  // The frame's picture is out of date already: a change it made shows only in the next frame
  // (a scroll the page view applies at its next drawing). The next frame follows at once, and
  // the window need not draw this one.
  virtual void frame_superseded() { repaint_after(std::chrono::milliseconds(0)); }
  virtual void cancel_close() = 0;   // the close asked for in this frame does not happen
  virtual void close_window() = 0;   // closes in a following frame
  virtual void put_clipboard_text(const std::string& text) = 0;
  virtual void put_clipboard_image(const RgbaImage& image) = 0;
  virtual void release_widget_focus() = 0;
  // The pointer shape for this frame, in place of the toolkit's own; asked anew each frame.
  virtual void set_pointer_shape(PointerShape) {}
  // The system clipboard's text and picture, read now; none when it holds none or cannot be read.
  virtual std::optional<std::string> read_clipboard_text() { return std::nullopt; }
  virtual std::optional<ClipboardImage> read_clipboard_image() { return std::nullopt; }
  // The persistent store; none when the shell has none.
  virtual SettingsStore* store() = 0;
};

// Draws the panels and dialogs of one frame; the interface supplies it. The default draws
// nothing, so the App's logic runs without a GUI.
class FrameDrawer {
 public:
  virtual ~FrameDrawer() = default;
  // Lays out and draws the panels (see plan_panels), runs the sidebar's pending slots, draws
  // the central panel.
  virtual void draw_panels(App&, FrameInput&, ShellPort&) {}
  // Draws the open modal dialogs and carries out what they returned.
  virtual void draw_dialogs(App&, FrameInput&, ShellPort&) {}
};

}  // namespace qv
