#include "gl_window.h"

#include "engine.h"

namespace testsupport {

bool OpenEngineWindow(const WindowSettings* settings) {
  if (gEngine.window.initialized) return true;
  return gEngine.InitWindow(settings) == 0;
}

bool StartEngine() {
  if (!OpenEngineWindow()) return false;
  gEngine.Init();
  return true;
}

} // namespace testsupport
