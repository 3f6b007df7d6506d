#pragma once

#include <glm/glm.hpp>

#include "asset_manager.h"
#include "audio_engine.h"
#include "camera.h"
#include "gui_platform.h"
#include "input.h"
#include "log.h"
#include "physics.h"
#include "window.h"

class Scene;

// The engine's one object. Member order matters: the log comes first so that
// everything built after it can log, and members are destroyed in reverse.
class Engine {
public:
  Log log;
  Window window;
  Input input;
  GuiPlatform guiPlatform;
  Physics physics;
  AudioEngine soloud;
  glm::vec3 previousListenerPosition{0.0f};
  float listenerDeltaTime = 1.0f / 60.0f;
  AssetManager assetManager;
  Scene* scene = nullptr;
  Camera camera;
  float deltaTime = 0.0f;
  bool drawDebugLines = true;
  bool debugPhysics = false;
  bool drawFrameBuffer = true;
  bool drawWireframe = false;
  bool hotReloadShaders = false;
  double lastTime = 0.0;
  bool appliedDrawFrameBuffer = true;
  bool screenSettingsRequested = false;
  // The colour BeginFrame clears the frame to: green until the game, which
  // clears to its sky, hands its colour over for the next frame.
  glm::vec4 clearColor{0.37f, 0.56f, 0.27f, 1.0f};

  static Engine* instance;

  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // 0 on success, 1 when the window was not made. A null pointer keeps the current settings.
  int InitWindow(const WindowSettings* settings);
  // After a successful InitWindow: the engine's services, the GUI, input and camera.
  void Init();
  // Once per frame; false once the window was asked to close.
  bool BeginFrame();
  void EndFrame();
  // At most one scene exists; a second CreateScene replaces the first.
  Scene* CreateScene(int capacity);
  void DestroyScene();
  // The engine's own ImGui window (state, toggles, assets); main thread, inside a GUI frame.
  void DrawDebugWindow();

  // The sky blue the window is first cleared to.
  static constexpr glm::vec4 kSkyColor{60.0f / 255.0f, 195.0f / 255.0f, 1.0f, 1.0f};
};

// Defined in the game's globals, before the game state (construction order).
extern Engine gEngine;
