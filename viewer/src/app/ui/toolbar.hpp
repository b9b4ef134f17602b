#pragma once
// The top toolbar of the wide layout, the compact header of the narrow one and the narrow
// layout's bottom tool palette. For now they hold the basic file and history buttons only.

namespace qv {

class App;

void show_toolbar(bool document_open, App& app);
void show_compact_header(App& app, bool document_open);
void show_tool_palette(App& app);

}  // namespace qv
