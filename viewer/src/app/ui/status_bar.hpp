#pragma once
// The status bar of the wide layout: for now the status line alone.

namespace qv {

class App;

void show_status_bar(App& app);

}  // namespace qv
