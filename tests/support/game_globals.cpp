#include "game_globals.h"

#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "cameras.h"
#include "car_audio.h"
#include "car_rendering.h"
#include "driving_rules.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "gui_menus.h"
#include "input_bindings.h"
#include "messages.h"
#include "params.h"
#include "particles.h"
#include "physics_callbacks.h"
#include "timing.h"
#include "track.h"

namespace testsupport {

namespace {

// The engine itself cannot be copied: its plain settings and state one by one.
struct EngineStart {
  glm::vec3 previousListenerPosition;
  float listenerDeltaTime;
  Camera camera;
  float deltaTime;
  bool drawDebugLines, debugPhysics, drawFrameBuffer, drawWireframe, hotReloadShaders;
  double lastTime;
  bool appliedDrawFrameBuffer, screenSettingsRequested;
  glm::vec4 clearColor;
  bool physicsInitialized, assetsInitialized, hadScene;
  int bodyCapacity, maxSubSteps;
  float fixedTimeStep;
  // Input: what a test's fake device or key events leave behind.
  float scroll;
  std::vector<KeyEvent> keyEvents, mouseButtonEvents;
  std::unordered_map<int, bool> heldJoystickButtons;
  std::vector<float> joystickAxes;
  int joystickAxisCount;
  bool anyKeyPressed, anyKeyReleased;
  glm::vec2 previousCursorPosition, cursorPosition;
  void (*keyCallback)(int, int, int, int);
  void (*scrollCallback)(double);
  InputDevice* device;
  // The log: the default logger, its sinks, levels and the engine's own handles.
  std::shared_ptr<spdlog::logger> defaultLogger;
  std::shared_ptr<spdlog::logger> logLogger;
  std::vector<spdlog::sink_ptr> logSinks;
  std::vector<spdlog::level::level_enum> sinkLevels;
  spdlog::level::level_enum logLevel = spdlog::level::info, flushLevel = spdlog::level::off;
  decltype(gEngine.log.consoleSink) consoleSink;
  decltype(gEngine.log.fileSink) fileSink;
  int logFlushLevel = 0;
};

struct Start {
  EngineStart engine;
  CarController car;
  std::vector<QuickDebugValue> quickDebugValues;
  InputBindings inputBindings;
  CenterText centerText;
  TimingRules timingRules;
  RuleHooks ruleHooks;
  GuiState guiState;
  ChaseCameraParams chaseCamera, helicopterCamera;
  FreelookCameraState freelookCam;
  CameraRig cameraRig;
  CarSounds carSounds;
  CarRendering carRendering;
  ParticleEffects particleEffects;
  std::string configFilePath;
  std::vector<btBoxShape*> boxShapeCache;
  FileDialog fileDialog;
};

std::optional<Start>& StartCopy() {
  static std::optional<Start> start;
  return start;
}

// Copies one value into the start copy (capture) or back into the live global.
struct Sync {
  bool capture;
  template <typename T>
  void operator()(T& kept, T& live) const {
    if (capture)
      kept = live;
    else
      live = kept;
  }
};

// Each plain field of the engine one way: into the start copy, or back.
void SyncEngineFields(EngineStart& s, bool capture) {
  const Sync sync{capture};
  Engine& e = gEngine;
  sync(s.previousListenerPosition, e.previousListenerPosition);
  sync(s.listenerDeltaTime, e.listenerDeltaTime);
  sync(s.camera, e.camera);
  sync(s.deltaTime, e.deltaTime);
  sync(s.drawDebugLines, e.drawDebugLines);
  sync(s.debugPhysics, e.debugPhysics);
  sync(s.drawFrameBuffer, e.drawFrameBuffer);
  sync(s.drawWireframe, e.drawWireframe);
  sync(s.hotReloadShaders, e.hotReloadShaders);
  sync(s.lastTime, e.lastTime);
  sync(s.appliedDrawFrameBuffer, e.appliedDrawFrameBuffer);
  sync(s.screenSettingsRequested, e.screenSettingsRequested);
  sync(s.clearColor, e.clearColor);
  sync(s.bodyCapacity, e.physics.bodyCapacity);
  sync(s.maxSubSteps, e.physics.maxSubSteps);
  sync(s.fixedTimeStep, e.physics.fixedTimeStep);

  Input& in = e.input;
  sync(s.scroll, in.scroll);
  sync(s.keyEvents, in.keyEvents);
  sync(s.mouseButtonEvents, in.mouseButtonEvents);
  sync(s.heldJoystickButtons, in.heldJoystickButtons);
  sync(s.joystickAxes, in.joystickAxes);
  sync(s.joystickAxisCount, in.joystickAxisCount);
  sync(s.anyKeyPressed, in.anyKeyPressed);
  sync(s.anyKeyReleased, in.anyKeyReleased);
  sync(s.previousCursorPosition, in.previousCursorPosition);
  sync(s.cursorPosition, in.cursorPosition);
  sync(s.keyCallback, in.keyCallback);
  sync(s.scrollCallback, in.scrollCallback);
  sync(s.device, in.device);

  sync(s.logLogger, e.log.logger);
  sync(s.consoleSink, e.log.consoleSink);
  sync(s.fileSink, e.log.fileSink);
  sync(s.logFlushLevel, e.log.flushLevel);
}

EngineStart CaptureEngine() {
  const Engine& e = gEngine;
  EngineStart s;
  SyncEngineFields(s, true);
  s.physicsInitialized = e.physics.initialized;
  s.assetsInitialized = e.assetManager.initialized;
  s.hadScene = e.scene != nullptr;
  s.defaultLogger = spdlog::default_logger();
  if (e.log.logger) {
    s.logSinks = e.log.logger->sinks();
    for (const spdlog::sink_ptr& sink : s.logSinks)
      s.sinkLevels.push_back(sink->level());
    s.logLevel = e.log.logger->level();
    s.flushLevel = e.log.logger->flush_level();
  }
  return s;
}

void RestoreEngine(EngineStart& s) {
  Engine& e = gEngine;
  // A world a test left running goes first: the game's car and props point into it.
  if (e.physics.initialized && !s.physicsInitialized) {
    if (e.physics.dynamicsWorld) e.physics.dynamicsWorld->removeAction(&game.pcar);
    e.physics.Shutdown();
  }
  // The scene's objects point at the assets, and the assets at the GL context
  // that outlives them, so the scene goes before the store, and the store is
  // rebuilt empty, with its default capacities, as the engine starts it.
  if (e.scene && !s.hadScene) e.DestroyScene();
  if (!s.assetsInitialized) {
    e.assetManager.~AssetManager();
    ::new (static_cast<void*>(&e.assetManager)) AssetManager();
  }
  SyncEngineFields(s, false);
  if (s.defaultLogger) spdlog::set_default_logger(s.defaultLogger);
  if (s.logLogger) {
    s.logLogger->sinks() = s.logSinks;
    for (size_t i = 0; i < s.logSinks.size(); ++i)
      s.logSinks[i]->set_level(s.sinkLevels[i]);
    s.logLogger->set_level(s.logLevel);
    s.logLogger->flush_on(s.flushLevel);
  }
}

// The game state has no copy: destroyed and built again from its default,
// which is what the program starts with (globals.cpp), at the same address,
// so pointers into it (the parameter registries' targets) stay valid.
void RebuildGameState() {
  static_assert(!std::is_copy_assignable_v<GameState>, "copy it with the others instead");
  game.~GameState();
  ::new (static_cast<void*>(&game)) GameState();
}

// Each copyable global one way: into the start copy, or back.
void SyncGlobals(Start& s, bool capture) {
  const Sync sync{capture};
  sync(s.car, car);
  sync(s.quickDebugValues, quickDebugValues);
  sync(s.inputBindings, inputBindings);
  sync(s.centerText, centerText);
  sync(s.timingRules, timingRules);
  sync(s.ruleHooks, ruleHooks);
  sync(s.guiState, guiState);
  sync(s.chaseCamera, chaseCamera);
  sync(s.helicopterCamera, helicopterCamera);
  sync(s.freelookCam, freelookCam);
  sync(s.cameraRig, cameraRig);
  sync(s.carSounds, carSounds);
  sync(s.carRendering, carRendering);
  sync(s.particleEffects, particleEffects);
  sync(s.configFilePath, configFilePath);
  sync(s.boxShapeCache, boxShapeCache);
  sync(s.fileDialog, FileDialog::Instance());
}

} // namespace

void CaptureGameGlobalsAtStart() {
  std::optional<Start>& start = StartCopy();
  if (start) return;
  start.emplace();
  start->engine = CaptureEngine();
  SyncGlobals(*start, true);
}

void ResetGameGlobals() {
  CaptureGameGlobalsAtStart();
  Start& s = *StartCopy();
  RestoreEngine(s.engine);
  RebuildGameState();
  SyncGlobals(s, false);
  // Private to the driving rules, and at rest at the start.
  ResetDrivingInputs();
  // The program's clock starts as the window system's.
  SetProgramClockSource(nullptr);
}

GameGlobalsGuard::GameGlobalsGuard() {
  CaptureGameGlobalsAtStart();
}

GameGlobalsGuard::~GameGlobalsGuard() {
  ResetGameGlobals();
}

bool RunsInItsOwnProcess() {
  return ::testing::UnitTest::GetInstance()->test_to_run_count() <= 1;
}

} // namespace testsupport
