#pragma once
// The menu a secondary click opens on the page view. Its entries follow the selected mark, the
// text selection and where the click was (`context_target`); the clicked entry acts at once
// and closes the menu.

namespace qv {

class App;
class ShellPort;

// Inside the open popup: the entries, then whatever the clicked one does.
void page_context_menu(App& app, ShellPort& shell);

}  // namespace qv
