#include "app/ui/page_view_steps.hpp"

#include "app/ui/page_view.hpp"

namespace qv {

void draw_page_overlays(App&, const PageViewFrame&, std::uint64_t) {}

void handle_page_pointer(App&, ShellPort&, const PageViewFrame&) {}

void draw_page_editors(App&, ShellPort&, const PageViewFrame&) {}

}  // namespace qv
