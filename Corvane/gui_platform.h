#pragma once

#include <imgui.h>

struct GLFWwindow;
struct GLFWcursor;
class Input;

// The GUI's platform frame: what the GLFW backend's NewFrame hands the GUI
// (display size, time step, mouse, cursor shape, gamepad navigation), from
// what the window's callbacks keep. The backend asks the display server for
// the window size, the framebuffer size, the focus and the pointer every
// frame; on X11 each is a round trip, together about a sixteenth of a frame
// under the software renderer. The backend's own callbacks still feed the
// keys, characters, buttons and wheel.
class GuiPlatform {
public:
  // After the GUI backend and the engine's input installed their callbacks:
  // reads the window's state once and chains its own callbacks before theirs.
  void Init(GLFWwindow* window);
  // Puts the callbacks it replaced back and frees its cursors.
  void Shutdown();
  // Instead of the backend's NewFrame, after the frame's events were polled.
  void NewFrame(Input& input);
  bool Ready() const { return window != nullptr; }
  // Asks the display server once for what the callbacks then keep.
  void ReadWindowState();

  // Kept from the callbacks (public for tests).
  int windowWidth = 0, windowHeight = 0;
  int framebufferWidth = 0, framebufferHeight = 0;
  bool focused = false;
  bool cursorInside = false;

private:
  void UpdateMouse(Input& input);
  void UpdateCursorShape();
  void UpdateGamepad();

  static void OnWindowSize(GLFWwindow* window, int width, int height);
  static void OnFramebufferSize(GLFWwindow* window, int width, int height);
  static void OnFocus(GLFWwindow* window, int focused);
  static void OnCursorEnter(GLFWwindow* window, int entered);

  GLFWwindow* window = nullptr;
  double time = 0.0;
  GLFWcursor* cursors[ImGuiMouseCursor_COUNT] = {};
  // The shape last set, so that the display server hears only of changes
  // (the cursor mode is GLFW's own record).
  int appliedShape = -2;
  void (*previousWindowSize)(GLFWwindow*, int, int) = nullptr;
  void (*previousFramebufferSize)(GLFWwindow*, int, int) = nullptr;
  void (*previousFocus)(GLFWwindow*, int) = nullptr;
  void (*previousCursorEnter)(GLFWwindow*, int) = nullptr;
};
