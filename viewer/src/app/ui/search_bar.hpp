#pragma once
// The search bar above the page view: for now the query field and its close button.

namespace qv {

class App;

void show_search_bar(App& app);

}  // namespace qv
