#pragma once
// The thumbnail sidebar left of the page view: one tile per page (a small image with its
// number), a click shows the page, a drag moves it elsewhere in the document or onto another
// tab, a secondary click opens the page's menu.

#include "app/organiser_actions.hpp"

namespace qv {

class App;
class ShellPort;

inline constexpr int SIDEBAR_RENDERS_PER_FRAME = 2;

// Draws the sidebar's content into the current window. A click, a menu command and a menu
// transfer go into `results` for the caller to carry out; the end of a page drag that started
// here acts at once.
void show_thumbnail_sidebar(App& app, ShellPort& shell, SidebarResults& results);

}  // namespace qv
