#include <cstring>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <spdlog/spdlog.h>

#include "engine.h"
#include "gl_utils.h"

// Ask hybrid-graphics drivers for the discrete GPU.
extern "C" {
__attribute__((visibility("default"), used)) int NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) int AmdPowerXpressRequestHighPerformance = 1;
}

namespace {
bool TakesValue(const char* arg) {
  return std::strcmp(arg, "-r") == 0 || std::strcmp(arg, "--resources-path") == 0 ||
         std::strcmp(arg, "-cfg") == 0;
}
} // namespace

int main(int argc, char** argv) {
  // The resources and configuration paths are accepted but not used yet.
  for (int i = 1; i < argc; ++i) {
    if (TakesValue(argv[i])) {
      if (i + 1 < argc)
        ++i;
      else
        spdlog::warn("Missing value for {}", argv[i]);
    } else {
      spdlog::warn("Unknown argument: {}", argv[i]);
    }
  }

  if (gEngine.InitWindow(nullptr) != 0) {
    spdlog::error("Could not create the window, exiting");
    return 1;
  }
  gEngine.Init();
  while (gEngine.BeginFrame()) {
    ClearColor(Engine::kSkyColor);
    gEngine.EndFrame();
    if (gEngine.input.WasPressed(GLFW_KEY_ESCAPE)) break;
  }
  return 0;
}
