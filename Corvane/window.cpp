/*
 * Opens the GLFW window with its GL context and keeps the engine in step with its size. Init runs
 * in a fixed order: thread count for the software renderer, GLFW, window and context, then GLEW,
 * which needs that context to be current. Afterwards GLFW reports resizes and focus changes
 * through static callbacks, which reach the rest of the program through Engine::instance and do
 * nothing to it while that is null. The settings start as a request and then hold the real
 * framebuffer size.
 */
#include "window.h"

#include <cstdlib>
#include <string>
#include <thread>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "engine.h"
#include "gl_utils.h"
#include "scene.h"

namespace {
// glGetString returns null on an error; the empty string keeps the log calls and the std::string
// built in Init valid.
const char* GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

const char* ModeName(int fullscreenMode) {
  if (fullscreenMode == 2) return "exclusive fullscreen";
  if (fullscreenMode == 1) return "borderless fullscreen";
  return "windowed";
}
} // namespace

int SoftwareRasteriserThreads(unsigned cores) {
  // The thread that submits the draws does all the vertex work under the
  // software renderer, and with a rasteriser thread on every core it shares
  // one with them; each flush also wakes every rasteriser thread. Leave cores
  // to that thread, the sound mixer and the display server, where that still
  // leaves the rasteriser at least half of them.
  if (cores < 6) return 0;
  // With 6 cores this gives 3 threads, exactly half, and with 8 it gives 5. At 5 cores it would
  // leave 2, less than half, hence the limit above. An unknown core count arrives as 0 and also
  // ends there.
  return static_cast<int>(cores) - 3;
}

int LeaveCoresToTheGame() {
  // A value that is already set wins, and the 0 returned keeps Init from logging a count that was
  // not chosen here.
  if (std::getenv("LP_NUM_THREADS")) return 0;
  const int threads = SoftwareRasteriserThreads(std::thread::hardware_concurrency());
  if (threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
  return threads;
}

Window::~Window() {
  // The handle is tested as well because a GLEW failure leaves an open window with initialized
  // still false.
  if (initialized || handle) Terminate();
}

int Window::Init(const WindowSettings* newSettings) {
  if (newSettings) settings = *newSettings;

  // GLFW allows this before glfwInit, so errors during initialization are reported too.
  glfwSetErrorCallback(ErrorCallback);
  // The driver reads it when GLFW first opens the display.
  const int rasteriserThreads = LeaveCoresToTheGame();
  if (!glfwInit()) {
    spdlog::error("GLFW failed to initialize");
    return 1;
  }
  if (CreateWindow() != 0) return 1;

  GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK) {
    spdlog::error("GLEW failed to initialize: {}",
                  reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
    return 1;
  }
  spdlog::info("GL version: {}", GLString(GL_VERSION));
  spdlog::info("Device: {}, {}", GLString(GL_VENDOR), GLString(GL_RENDERER));
  if (rasteriserThreads > 0 && std::string(GLString(GL_RENDERER)).find("llvmpipe") != std::string::npos)
    spdlog::info("Software rasteriser threads: {} of {} cores", rasteriserThreads, std::thread::hardware_concurrency());
  initialized = true;
  return 0;
}

// Each failure path calls glfwTerminate itself: handle is still null and initialized false at that
// point, so the destructor would not do it.
int Window::CreateWindow() {
  int width = settings.width;
  int height = settings.height;
  GLFWmonitor* monitor = nullptr;
  if (settings.fullscreenMode != 0) {
    // Only full screen needs the monitor; a headless or unplugged display has none.
    monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
      glfwTerminate();
      spdlog::error("Created window failed: no monitor for {} mode", ModeName(settings.fullscreenMode));
      return 1;
    }
    // Full screen takes the monitor's current size and ignores the requested one.
    width = mode->width;
    height = mode->height;
    // When the hints match the desktop's video mode, GLFW keeps that mode and the window merely
    // covers the screen, which makes it borderless.
    if (settings.fullscreenMode == 1) {
      glfwWindowHint(GLFW_RED_BITS, mode->redBits);
      glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
      glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
      glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    }
  }
  // Also protects the division for the aspect ratio below.
  if (width <= 0 || height <= 0) {
    glfwTerminate();
    spdlog::error("Created window failed: invalid size {}x{}", width, height);
    return 1;
  }
  aspect = static_cast<float>(width) / static_cast<float>(height);

  // No context hints: the driver's default context, which still accepts glPolygonMode(GL_FRONT, ...).
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // A null monitor makes this an ordinary window. The size passed in is in screen coordinates,
  // while the framebuffer is measured in pixels and can be larger on a high-density display, so
  // the settings are read back.
  handle = glfwCreateWindow(width, height, settings.title.c_str(), monitor, nullptr);
  if (handle) glfwGetFramebufferSize(handle, &settings.width, &settings.height);
  spdlog::info("Created {} window: width {}, height {}", ModeName(settings.fullscreenMode), settings.width,
               settings.height);
  if (!handle) {
    glfwTerminate();
    spdlog::error("Created window failed");
    return 1;
  }

  // glfwSwapInterval acts on the current context, as does glewInit later in Init, so this comes
  // first.
  glfwMakeContextCurrent(handle);
  glfwSetFramebufferSizeCallback(handle, FramebufferSizeCallback);
  glfwSetWindowFocusCallback(handle, FocusCallback);
  glfwSwapInterval(settings.vsync);
  return 0;
}

void Window::Maximize() {
  if (settings.fullscreenMode != 0 || !handle) return;
  glfwMaximizeWindow(handle);
  glfwGetFramebufferSize(handle, &settings.width, &settings.height);
  spdlog::info("Resized to {}:{}", settings.width, settings.height);
  // Called by hand so that aspect, camera and viewport follow at once, without waiting for GLFW to
  // process events.
  FramebufferSizeCallback(handle, settings.width, settings.height);
}

void Window::SwapBuffers() {
  if (handle) glfwSwapBuffers(handle);
}

void Window::Terminate() {
  glfwTerminate();
  initialized = false;
  handle = nullptr; // destroyed by glfwTerminate
}

void Window::ErrorCallback(int code, const char* description) {
  spdlog::error("GLFW Error {}: {}", code, description ? description : "");
}

void Window::FocusCallback(GLFWwindow*, int focused) {
  spdlog::trace("Window {}", focused > 0 ? "focused!" : "lost focus :(");
  Engine* engine = Engine::instance;
  // Regaining focus is the reload trigger: edit a shader in another program, switch back, and it
  // is rebuilt.
  if (focused > 0 && engine && engine->hotReloadShaders) engine->assetManager.ReloadShaders();
}

// Works on the engine's own window, whichever handle GLFW passes in. A resize to 1920x1080 sets
// the aspect to about 1.78 there and in the camera, whose projection is then recomputed.
void Window::FramebufferSizeCallback(GLFWwindow*, int width, int height) {
  if (width <= 0 || height <= 0) return; // minimised
  Engine* engine = Engine::instance;
  if (!engine) return;
  Window& window = engine->window;
  window.settings.width = width;
  window.settings.height = height;
  window.aspect = static_cast<float>(width) / static_cast<float>(height);
  engine->camera.aspect = window.aspect;
  engine->camera.UpdateProjection();
  spdlog::info("Changed resolution to {}:{}, aspect ratio: {}", width, height, window.aspect);
  Scene* scene = engine->scene;
  // With an offscreen framebuffer in use the scene resizes that; otherwise drawing goes straight
  // to the window and only the viewport has to change.
  if (scene && scene->frameBufferExists && scene->frameBufferEnabled)
    scene->ResizeFrameBuffer(width, height, false, false);
  else
    GLCALL(glViewport(0, 0, width, height));
}
