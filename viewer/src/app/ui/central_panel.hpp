#pragma once
// The central panel: the welcome screen without a document, else the pages. For now the pages
// are simply shown one below the other at the zoom (fitted to the width while fit_width is on).

namespace qv {

class App;
class ShellPort;

void show_central_panel(App& app, ShellPort& shell);

}  // namespace qv
