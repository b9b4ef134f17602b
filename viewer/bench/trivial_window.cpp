// The anchor of the start-up measurement: what loading GLFW and OpenGL, connecting to the
// display and making a window with its GL context takes, with nothing of our own. Makes the
// window the program makes (OpenGL 3.0, 1320 × 880), clears it once, swaps, and prints the
// monotonic clock (nanoseconds) at that moment.

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>

int main() {
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWwindow* window = glfwCreateWindow(1320, 880, "trivial", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);
  const auto swapped = std::chrono::steady_clock::now().time_since_epoch();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(swapped).count()));
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
