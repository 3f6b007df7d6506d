#include "game_globals.h"

#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "cameras.h"
#include "car_audio.h"
#include "car_rendering.h"
#include "debug_draw.h"
#include "driving_rules.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "gl_utils.h"
#include "gui_menus.h"
#include "input_bindings.h"
#include "messages.h"
#include "params.h"
#include "particles.h"
#include "physics_callbacks.h"
#include "shader.h"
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
  Engine* instance;
  float globalVolume;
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

// A GUI context's settings that a test may change (ImGuiIO's "set by the
// application" part).
struct GuiIoSettings {
  ImGuiConfigFlags configFlags;
  float iniSavingRate;
  const char* iniFilename;
  const char* logFilename;
  float mouseDoubleClickTime, mouseDoubleClickMaxDist, mouseDragThreshold;
  float keyRepeatDelay, keyRepeatRate;
  void* userData;
  float fontGlobalScale;
  bool fontAllowUserScaling;
  ImFont* fontDefault;
  bool mouseDrawCursor, configInputTextCursorBlink, configDragClickToInputText;
  bool configWindowsResizeFromEdges, configWindowsMoveFromTitleBarOnly;
  float configMemoryCompactTimer;
};

// What opens once and then stays for the rest of the process: the window, the
// GUI context and the audio device. Taken with the start copy, and again once
// they are open (KeepOpenedEngineAsStart).
struct OpenedStart {
  WindowSettings windowSettings;
  float windowAspect;
  ImGuiContext* gui = nullptr;
  ImGuiStyle guiStyle;
  GuiIoSettings guiIo{};
  bool audioOpen = false;
};

struct Start {
  EngineStart engine;
  OpenedStart opened;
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
  sync(s.instance, Engine::instance);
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
  s.globalVolume = e.soloud.getGlobalVolume();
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
  e.soloud.setGlobalVolume(s.globalVolume);
  // The lines a test drew but no frame end drew; the caches of what GL holds,
  // which a later test's counts and binds would otherwise lean on.
  DebugDraw::Clear();
  gGLState.Invalidate();
  gGLState.ResetStats();
  ForgetUniformValues();
  if (s.defaultLogger) spdlog::set_default_logger(s.defaultLogger);
  if (s.logLogger) {
    s.logLogger->sinks() = s.logSinks;
    for (size_t i = 0; i < s.logSinks.size(); ++i)
      s.logSinks[i]->set_level(s.sinkLevels[i]);
    s.logLogger->set_level(s.logLevel);
    s.logLogger->flush_on(s.flushLevel);
  }
}

void SyncGuiIo(GuiIoSettings& s, ImGuiIO& io, bool capture) {
  const Sync sync{capture};
  sync(s.configFlags, io.ConfigFlags);
  sync(s.iniSavingRate, io.IniSavingRate);
  sync(s.iniFilename, io.IniFilename);
  sync(s.logFilename, io.LogFilename);
  sync(s.mouseDoubleClickTime, io.MouseDoubleClickTime);
  sync(s.mouseDoubleClickMaxDist, io.MouseDoubleClickMaxDist);
  sync(s.mouseDragThreshold, io.MouseDragThreshold);
  sync(s.keyRepeatDelay, io.KeyRepeatDelay);
  sync(s.keyRepeatRate, io.KeyRepeatRate);
  sync(s.userData, io.UserData);
  sync(s.fontGlobalScale, io.FontGlobalScale);
  sync(s.fontAllowUserScaling, io.FontAllowUserScaling);
  sync(s.fontDefault, io.FontDefault);
  sync(s.mouseDrawCursor, io.MouseDrawCursor);
  sync(s.configInputTextCursorBlink, io.ConfigInputTextCursorBlink);
  sync(s.configDragClickToInputText, io.ConfigDragClickToInputText);
  sync(s.configWindowsResizeFromEdges, io.ConfigWindowsResizeFromEdges);
  sync(s.configWindowsMoveFromTitleBarOnly, io.ConfigWindowsMoveFromTitleBarOnly);
  sync(s.configMemoryCompactTimer, io.ConfigMemoryCompactTimer);
}

// The current GUI context and the engine's audio device, as they are now.
void CaptureGuiAndAudio(OpenedStart& s) {
  s.gui = ImGui::GetCurrentContext();
  if (s.gui) {
    s.guiStyle = ImGui::GetStyle();
    SyncGuiIo(s.guiIo, ImGui::GetIO(), true);
  }
  s.audioOpen = gEngine.soloud.isInitialized();
}

OpenedStart CaptureOpened() {
  OpenedStart s;
  s.windowSettings = gEngine.window.settings;
  s.windowAspect = gEngine.window.aspect;
  CaptureGuiAndAudio(s);
  return s;
}

// The GUI context that stays: a frame a test left open is ended, its style,
// settings and input go back; any other context a test made is destroyed.
void RestoreGui(OpenedStart& s) {
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (current && current != s.gui) {
    // The engine's own (its backends set up by an Engine::Init outside StartEngine) stays.
    if (ImGui::GetIO().BackendPlatformUserData || ImGui::GetIO().BackendRendererUserData) {
      CaptureGuiAndAudio(s);
    } else {
      ImGui::DestroyContext(current);
      ImGui::SetCurrentContext(s.gui);
    }
  } else if (!current && s.gui) {
    ImGui::SetCurrentContext(s.gui);
  }
  if (!s.gui) return;
  if (GImGui->WithinFrameScope) {
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    ImGui::EndFrame();
  }
  ImGui::GetStyle() = s.guiStyle;
  ImGuiIO& io = ImGui::GetIO();
  SyncGuiIo(s.guiIo, io, false);
  io.ClearInputKeys();
  io.ClearInputCharacters();
  for (bool& down : io.MouseDown)
    down = false;
  io.MouseWheel = io.MouseWheelH = 0.0f;
}

// The window keeps the settings it was opened with; the audio device that
// stays keeps no voices and a listener at rest, one opened since is closed.
void RestoreOpened(OpenedStart& s) {
  RestoreGui(s);
  Window& window = gEngine.window;
  window.settings = s.windowSettings;
  window.aspect = s.windowAspect;
  AudioEngine& audio = gEngine.soloud;
  if (audio.isInitialized() && !s.audioOpen) {
    audio.deinit();
  } else if (audio.isInitialized()) {
    for (AudioEngine::handle voice : audio.getActiveVoices())
      audio.stop(voice);
    audio.set3dListenerParameters(0, 0, 0, 0, 0, -1, 0, 1, 0);
    audio.update3dAudio();
  }
  if (!window.initialized) return;
  GLCALL(glViewport(0, 0, window.settings.width, window.settings.height));
  // What the input and the GUI keep of the window from its events: a test may
  // have fed them callbacks of its own.
  if (window.handle) glfwGetCursorPos(window.handle, &gEngine.input.pointer.x, &gEngine.input.pointer.y);
  gEngine.guiPlatform.ReadWindowState();
  // The window's set-up makes the process-wide fallback for the debug lines;
  // an asset store adopts it and forgets it when it goes.
  if (DebugDraw::IsInited() && !gFallbackShader) EnsureFallbackShader();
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
  start->opened = CaptureOpened();
  SyncGlobals(*start, true);
}

void KeepOpenedEngineAsStart() {
  CaptureGameGlobalsAtStart();
  StartCopy()->opened = CaptureOpened();
}

void ResetGameGlobals() {
  CaptureGameGlobalsAtStart();
  Start& s = *StartCopy();
  RestoreEngine(s.engine);
  RestoreOpened(s.opened);
  RebuildGameState();
  SyncGlobals(s, false);
  // Private to the driving rules, and at rest at the start.
  ResetDrivingInputs();
  // Private to the physics callbacks: no broken car reported yet.
  ResetCarReportGap();
  // The program's clock starts as the window system's.
  SetProgramClockSource(nullptr);
}

void ExpectResetPutsBack(const ResetCase& c) {
  SCOPED_TRACE(c.what);
  EXPECT_TRUE(c.atStart()) << "before the writer";
  c.write();
  EXPECT_FALSE(c.atStart()) << "after the writer: the reader cannot see what it left";
  ResetGameGlobals();
  EXPECT_TRUE(c.atStart()) << "after the reset";
  ResetGameGlobals(); // the reader may have changed it again
}

GameGlobalsGuard::GameGlobalsGuard() {
  CaptureGameGlobalsAtStart();
}

GameGlobalsGuard::~GameGlobalsGuard() {
  ResetGameGlobals();
}

namespace {
int testIteration = 0;
} // namespace

void SetTestIteration(int iteration) {
  testIteration = iteration;
}

std::string OwnProcessRefusal() {
  if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) return "ctest runs it alone";
  if (testIteration > 0)
    return "this is pass " + std::to_string(testIteration + 1) +
           " of a repeated run, and the first pass has used the process";
  return "";
}

} // namespace testsupport
