#include "gl_window.h"

#include <GL/glew.h>

#include <imgui.h>

#include "engine.h"

namespace testsupport {

namespace {
// The window as it was opened: tests that resize it (through its callback)
// leave their size in the engine's window.
WindowSettings openedSettings;
float openedAspect = 1.0f;
} // namespace

bool OpenEngineWindow(const WindowSettings* settings) {
  Window& window = gEngine.window;
  if (window.initialized) {
    window.settings = openedSettings;
    window.aspect = openedAspect;
    glViewport(0, 0, window.settings.width, window.settings.height);
    return true;
  }
  if (gEngine.InitWindow(settings) != 0) return false;
  openedSettings = window.settings;
  openedAspect = window.aspect;
  return true;
}

bool StartEngine() {
  if (!OpenEngineWindow()) return false;
  // The GUI context and audio live as long as the window: a second Init would
  // start them twice. What the reset after each test put back (the physics
  // world, the asset store, the camera) is started again as Init starts it.
  if (!ImGui::GetCurrentContext()) {
    gEngine.Init();
    return true;
  }
  if (!gEngine.physics.initialized) gEngine.physics.Init();
  if (!gEngine.assetManager.initialized) gEngine.assetManager.Init();
  gEngine.camera.aspect = gEngine.window.aspect;
  gEngine.camera.UpdateProjection();
  gEngine.camera.UpdateView();
  return true;
}

} // namespace testsupport
