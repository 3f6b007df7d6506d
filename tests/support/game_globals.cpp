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

EngineStart CaptureEngine() {
  const Engine& e = gEngine;
  const Input& in = e.input;
  EngineStart s;
  s.previousListenerPosition = e.previousListenerPosition;
  s.listenerDeltaTime = e.listenerDeltaTime;
  s.camera = e.camera;
  s.deltaTime = e.deltaTime;
  s.drawDebugLines = e.drawDebugLines;
  s.debugPhysics = e.debugPhysics;
  s.drawFrameBuffer = e.drawFrameBuffer;
  s.drawWireframe = e.drawWireframe;
  s.hotReloadShaders = e.hotReloadShaders;
  s.lastTime = e.lastTime;
  s.appliedDrawFrameBuffer = e.appliedDrawFrameBuffer;
  s.screenSettingsRequested = e.screenSettingsRequested;
  s.physicsInitialized = e.physics.initialized;
  s.assetsInitialized = e.assetManager.initialized;
  s.hadScene = e.scene != nullptr;
  s.bodyCapacity = e.physics.bodyCapacity;
  s.maxSubSteps = e.physics.maxSubSteps;
  s.fixedTimeStep = e.physics.fixedTimeStep;

  s.scroll = in.scroll;
  s.keyEvents = in.keyEvents;
  s.mouseButtonEvents = in.mouseButtonEvents;
  s.heldJoystickButtons = in.heldJoystickButtons;
  s.joystickAxes = in.joystickAxes;
  s.joystickAxisCount = in.joystickAxisCount;
  s.anyKeyPressed = in.anyKeyPressed;
  s.anyKeyReleased = in.anyKeyReleased;
  s.previousCursorPosition = in.previousCursorPosition;
  s.cursorPosition = in.cursorPosition;
  s.keyCallback = in.keyCallback;
  s.scrollCallback = in.scrollCallback;
  s.device = in.device;

  s.defaultLogger = spdlog::default_logger();
  s.logLogger = e.log.logger;
  s.consoleSink = e.log.consoleSink;
  s.fileSink = e.log.fileSink;
  s.logFlushLevel = e.log.flushLevel;
  if (e.log.logger) {
    s.logSinks = e.log.logger->sinks();
    for (const spdlog::sink_ptr& sink : s.logSinks)
      s.sinkLevels.push_back(sink->level());
    s.logLevel = e.log.logger->level();
    s.flushLevel = e.log.logger->flush_level();
  }
  return s;
}

void RestoreEngine(const EngineStart& s) {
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
  e.previousListenerPosition = s.previousListenerPosition;
  e.listenerDeltaTime = s.listenerDeltaTime;
  e.camera = s.camera;
  e.deltaTime = s.deltaTime;
  e.drawDebugLines = s.drawDebugLines;
  e.debugPhysics = s.debugPhysics;
  e.drawFrameBuffer = s.drawFrameBuffer;
  e.drawWireframe = s.drawWireframe;
  e.hotReloadShaders = s.hotReloadShaders;
  e.lastTime = s.lastTime;
  e.appliedDrawFrameBuffer = s.appliedDrawFrameBuffer;
  e.screenSettingsRequested = s.screenSettingsRequested;
  e.physics.bodyCapacity = s.bodyCapacity;
  e.physics.maxSubSteps = s.maxSubSteps;
  e.physics.fixedTimeStep = s.fixedTimeStep;

  Input& in = e.input;
  in.scroll = s.scroll;
  in.keyEvents = s.keyEvents;
  in.mouseButtonEvents = s.mouseButtonEvents;
  in.heldJoystickButtons = s.heldJoystickButtons;
  in.joystickAxes = s.joystickAxes;
  in.joystickAxisCount = s.joystickAxisCount;
  in.anyKeyPressed = s.anyKeyPressed;
  in.anyKeyReleased = s.anyKeyReleased;
  in.previousCursorPosition = s.previousCursorPosition;
  in.cursorPosition = s.cursorPosition;
  in.keyCallback = s.keyCallback;
  in.scrollCallback = s.scrollCallback;
  in.device = s.device;

  e.log.logger = s.logLogger;
  e.log.consoleSink = s.consoleSink;
  e.log.fileSink = s.fileSink;
  e.log.flushLevel = s.logFlushLevel;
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

} // namespace

void CaptureGameGlobalsAtStart() {
  std::optional<Start>& start = StartCopy();
  if (start) return;
  start.emplace(Start{CaptureEngine(), car, quickDebugValues, inputBindings, centerText, timingRules, ruleHooks,
                      guiState, chaseCamera, helicopterCamera, freelookCam, cameraRig, carSounds, carRendering,
                      particleEffects, configFilePath, boxShapeCache, FileDialog::Instance()});
}

void ResetGameGlobals() {
  CaptureGameGlobalsAtStart();
  const Start& s = *StartCopy();
  RestoreEngine(s.engine);
  RebuildGameState();
  car = s.car;
  quickDebugValues = s.quickDebugValues;
  inputBindings = s.inputBindings;
  centerText = s.centerText;
  timingRules = s.timingRules;
  ruleHooks = s.ruleHooks;
  guiState = s.guiState;
  chaseCamera = s.chaseCamera;
  helicopterCamera = s.helicopterCamera;
  freelookCam = s.freelookCam;
  cameraRig = s.cameraRig;
  carSounds = s.carSounds;
  carRendering = s.carRendering;
  particleEffects = s.particleEffects;
  configFilePath = s.configFilePath;
  boxShapeCache = s.boxShapeCache;
  FileDialog::Instance() = s.fileDialog;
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
