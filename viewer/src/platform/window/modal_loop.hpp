#pragma once
// A modal piece of interface drawn while the caller waits, as a native dialog would be: frames
// of its own GUI context (sharing the main context's fonts) over a dimmed window, until it has
// its answer. The main interface runs no frame meanwhile.

#include <functional>

struct GLFWwindow;
struct ImGuiContext;

namespace qv {

class ModalLoop {
 public:
  // `main` is the window's own GUI context; the loop draws with the fonts baked into its atlas.
  ModalLoop(GLFWwindow* window, ImGuiContext* main);
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Draws `body` once per frame until it returns true. Callable in the middle of a frame of
  // the main context, which is current again afterwards with its key state released.
  void run(const std::function<bool()>& body);

  // How many times run was called: its frames may have shown cursors of their own.
  unsigned long runs() const { return runs_; }

 private:
  void start();
  void frame(const std::function<bool()>& body, bool& done);

  GLFWwindow* window_;
  ImGuiContext* main_;
  ImGuiContext* context_ = nullptr;
  unsigned long runs_ = 0;
};

}  // namespace qv
