#pragma once
// Closing the main window while documents have unsaved changes.

namespace qv {

class App;
class ShellPort;

// Answers the window's close request: with modified tabs the close is cancelled and each is
// shown and asked about in turn (Yes saves, No drops the changes, Cancel stops); once every
// one has been dealt with, the window is closed and later close requests pass.
void handle_close_request(App& app, ShellPort& shell);

// Goes on with the questions of a close under way (`closing`). A tab is asked about once a
// frame has shown it: the first modified tab is made the active one and the question waits
// for the next frame, which the shell is asked for.
void continue_closing(App& app, ShellPort& shell);

}  // namespace qv
