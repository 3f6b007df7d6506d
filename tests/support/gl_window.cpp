#include "gl_window.h"

#include <GL/glew.h>

#include <imgui.h>

#include "engine.h"
#include "game_globals.h"

namespace testsupport {

bool OpenEngineWindow(const WindowSettings* settings) {
  // Its size, as opened, comes back after every test (game_globals.h).
  if (gEngine.window.initialized) return true;
  if (gEngine.InitWindow(settings) != 0) return false;
  KeepOpenedEngineAsStart();
  return true;
}

bool StartEngine() {
  if (!OpenEngineWindow()) return false;
  // The GUI context and audio live as long as the window: a second Init would
  // start them twice. What the reset after each test put back (the physics
  // world, the asset store, the camera) is started again as Init starts it.
  if (!ImGui::GetCurrentContext()) {
    gEngine.Init();
    KeepOpenedEngineAsStart();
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
