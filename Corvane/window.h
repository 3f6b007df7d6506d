#pragma once

#include <string>

struct GLFWwindow;

// Rasteriser threads for Mesa's software renderer on a machine with `cores`
// cores, or 0 to leave the driver its own choice (one per core).
int SoftwareRasteriserThreads(unsigned cores);
// Before the first window: sets LP_NUM_THREADS from the rule above, unless
// the player set it. Only the software renderer reads it. Returns the count
// set, or 0.
int LeaveCoresToTheGame();

struct WindowSettings {
  std::string title = "Corvane";
  int width = 800; // requested size; the framebuffer size once the window exists
  int height = 600;
  int fullscreenMode = 0; // 0 windowed, 1 borderless fullscreen, 2 exclusive fullscreen
  int vsync = 1;          // passed to glfwSwapInterval as is
};

class Window {
public:
  WindowSettings settings;
  bool initialized = false;
  GLFWwindow* handle = nullptr;
  float aspect = 16.0f / 9.0f;

  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // 0 on success, 1 on failure. A null pointer keeps the current settings.
  int Init(const WindowSettings* settings);
  int CreateWindow();
  void Maximize();
  void SwapBuffers();
  void Terminate();

  static void ErrorCallback(int code, const char* description);
  static void FocusCallback(GLFWwindow* window, int focused);
  static void FramebufferSizeCallback(GLFWwindow* window, int width, int height);
};
