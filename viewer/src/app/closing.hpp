#pragma once
// Closing the main window while documents have unsaved changes.

namespace qv {

class App;
class ShellPort;

// Answers the window's close request: with modified tabs the close is cancelled and each is
// shown and asked about in turn (Yes saves, No drops the changes, Cancel stops); once every
// one has been dealt with, the window is closed and later close requests pass.
void handle_close_request(App& app, ShellPort& shell);

}  // namespace qv
