#include "platform/window/modal_loop.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>

#include "app/ui/app_construction.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/widgets.hpp"
#include "platform/window/glfw_input.hpp"
#include "platform/window/stop_signals.hpp"

namespace qv {

namespace {

constexpr int SETTLE_FRAMES = 3;  // frames drawn after each event, for the GUI to settle

}  // namespace

ModalLoop::ModalLoop(GLFWwindow* window, ImGuiContext* main) : window_(window), main_(main) {}

ModalLoop::~ModalLoop() {
  if (!context_) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  const ImTextureID shared = ImGui::GetIO().Fonts->TexID;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::GetIO().Fonts->SetTexID(shared);  // the atlas belongs to the main context
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous == context_ ? main_ : previous);
}

void ModalLoop::start() {
  ImGui::SetCurrentContext(main_);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const UiFonts& fonts = ui_fonts();
  context_ = ImGui::CreateContext(atlas);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.FontDefault = fonts.body();
  apply_interface_style(ImGui::GetStyle());  // not the main one's: a caller may have pushed colours
  install_ui_fonts(fonts);
  // The main context's backend has the window's callbacks; this one reads what it is handed.
  ImGui_ImplGlfw_InitForOpenGL(window_, false);
  ImGui_ImplOpenGL3_Init("#version 130");
}

void ModalLoop::frame(const std::function<bool()>& body, bool& done) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  read_pointer_over(window_);
  ImGui::NewFrame();
  ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, ImGui::GetIO().DisplaySize,
                                                ImGui::GetColorU32(ImGuiCol_ModalWindowDimBg));
  done = body();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window_, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0xED / 255.0f, 0xEE / 255.0f, 0xF2 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window_);
}

void ModalLoop::run(const std::function<bool()>& body) {
  ++runs_;
  ImGuiContext* caller = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(main_);
  const ImTextureID main_font_texture = ImGui::GetIO().Fonts->TexID;
  if (!context_) start();
  ImGui::SetCurrentContext(context_);

  // A stop signal ends the dialog unanswered, as its Cancel would; the window then closes.
  bool done = false;
  int settle = SETTLE_FRAMES;
  while (!done && !stop_requested()) {
    frame(body, done);
    if (done) break;
    if (settle > 0) {
      --settle;
      glfwPollEvents();
    } else {
      glfwWaitEventsTimeout(0.5);  // the text cursor blinks
      settle = SETTLE_FRAMES;
    }
  }

  // Back to the main context: the font texture it draws with, and no key held that was
  // released while the dialog had the keyboard.
  ImGui::SetCurrentContext(main_);
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->SetTexID(main_font_texture);
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  io.ClearInputCharacters();
  ImGui::SetCurrentContext(caller ? caller : main_);
}

}  // namespace qv
