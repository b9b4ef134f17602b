// Quillvane's program entry.

#include <malloc.h>

#include <string>
#include <utility>
#include <vector>

#include "app/startup.hpp"
#include "platform/window/frame_log.hpp"
#include "platform/window/window_shell.hpp"

int main(int argc, char** argv) {
  qv::frame_log::mark("main");
  // Blocks of a megabyte and more (page bitmaps, textures, file bytes) are mapped one by one and
  // go back to the system when freed. Left alone, glibc raises this limit to the size of the
  // first such block freed and takes later ones from its heap, which then keeps growing as
  // pages pass through the view.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  qv::StartupServices services = qv::system_startup_services();
  services.run_window = [](qv::InstanceServer* listener) { return qv::run_window(listener); };
  if (qv::frame_log::enabled()) {
    services.load_pdfium = [load = std::move(services.load_pdfium)] {
      qv::frame_log::mark("pdfium_begin");
      auto loaded = load();
      qv::frame_log::mark("pdfium_end");
      return loaded;
    };
  }
  return qv::run_startup(args, services);
}
