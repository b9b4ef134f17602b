// How long a window's picture takes to settle after a key: presses the key (XTEST) COUNT times,
// each once the window's picture has not changed for SETTLE_MS. It learns of drawing through
// the DAMAGE extension and then reads the picture back, so a frame drawn again with the same
// pixels is no change. It sees only the X server, so it measures this program and a peer
// program alike.
//   qv_screen_settle WINDOW KEYS COUNT [SETTLE_MS]
// WINDOW is the window's id (decimal or 0x hex), KEYS a key name with modifiers before it,
// joined by '+' (Next, ctrl+equal, ctrl+plus). Prints one line per press: the milliseconds from
// the press to the window's last change before it stayed unchanged for SETTLE_MS (300); 0 when
// it did not change within 10 s.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto GIVE_UP = std::chrono::seconds(10);

struct Watch {
  Display* display = nullptr;
  Window window = 0;
  int damage_event = 0;
  std::size_t picture = 0;  // a hash of the window's pixels when last read

  // Reads the window's pixels; true when they differ from the last read.
  bool picture_changed() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(image->data, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height)));
    XDestroyImage(image);
    return std::exchange(picture, hash) != hash;
  }

  // Takes every waiting event; true when one of them was a change of the window's picture.
  bool drain() {
    bool changed = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify) {
        XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
        changed = true;
      }
    }
    return changed;
  }

  // Waits until the window has not changed for `settle` (at most GIVE_UP); the time of its last
  // change after `since`, if any.
  std::optional<Clock::time_point> settle(Clock::time_point since, std::chrono::milliseconds settle) {
    std::optional<Clock::time_point> last;
    const Clock::time_point until = since + GIVE_UP;
    for (;;) {
      const Clock::time_point now = Clock::now();
      const Clock::time_point quiet_from = last ? *last : since;
      if (now - quiet_from >= settle || now >= until) return last;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet_from + settle - now);
      pollfd wait{ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0) ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
      // The change is timed when its notice arrives: reading the window back takes this program
      // several milliseconds, more for a larger window, and is no part of the change.
      if (!drain()) continue;
      const Clock::time_point noticed = Clock::now();
      if (picture_changed()) last = noticed;
    }
  }
};

std::vector<KeyCode> key_codes(Display* display, const std::string& keys) {
  std::vector<KeyCode> codes;
  std::istringstream parts(keys);
  for (std::string part; std::getline(parts, part, '+');) {
    if (part == "ctrl") part = "Control_L";
    else if (part == "shift") part = "Shift_L";
    const KeySym symbol = XStringToKeysym(part.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
      std::fprintf(stderr, "no key %s\n", part.c_str());
      std::exit(2);
    }
    codes.push_back(code);
  }
  return codes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  Watch watch;
  watch.display = XOpenDisplay(nullptr);
  if (!watch.display) return 1;
  int error_base = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(watch.display, &watch.damage_event, &error_base) ||
      !XTestQueryExtension(watch.display, &error_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the X server lacks DAMAGE or XTEST\n");
    return 1;
  }
  watch.window = std::strtoul(argv[1], nullptr, 0);
  const std::vector<KeyCode> codes = key_codes(watch.display, argv[2]);
  const int count = std::atoi(argv[3]);
  const std::chrono::milliseconds settle(argc > 4 ? std::atoi(argv[4]) : 300);
  XDamageCreate(watch.display, watch.window, XDamageReportNonEmpty);
  XSync(watch.display, False);
  watch.picture_changed();

  watch.settle(Clock::now(), settle);
  for (int i = 0; i < count; ++i) {
    for (KeyCode code : codes) XTestFakeKeyEvent(watch.display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(watch.display, *code, False, CurrentTime);
    XFlush(watch.display);
    const Clock::time_point pressed = Clock::now();
    const std::optional<Clock::time_point> last = watch.settle(pressed, settle);
    std::printf("%.3f\n", last ? std::chrono::duration<double, std::milli>(*last - pressed).count() : 0.0);
    std::fflush(stdout);
  }
  XCloseDisplay(watch.display);
  return 0;
}
