#include "frame_loop.h"

#include <algorithm>
#include <csignal>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "car_audio.h"
#include "car_rendering.h"
#include "cameras.h"
#include "driving_rules.h"
#include "engine.h"
#include "game_state.h"
#include "gui_menus.h"
#include "gl_utils.h"
#include "hud.h"
#include "messages.h"
#include "particles.h"
#include "startup.h"


void BeginFrameStage(FrameLoop& loop) {
  loop.dt = gEngine.deltaTime;
  if (loop.firstFrame) loop.dt = std::min(loop.dt, FrameLoop::kMaxFirstFrameTime);
  loop.firstFrame = false;
  loop.scaledDt = loop.dt * game.timeScale;
  if (Scene* scene = gEngine.scene) {
    // The frame begin cleared to last frame's fog colour: clear again only
    // when that is not this frame's, and begin the next frame with this one.
    const glm::vec4 fog = scene->sceneUniforms.inputColor1;
    if (fog != gEngine.clearColor) ClearColor(fog);
    gEngine.clearColor = fog;
  }
  if (game.outputKeyEvents)
    for (const KeyEvent& e : gEngine.input.keyEvents)
      game.messages.Push(fmt::format("EVENT: Key: {}, action: {}, scancode: {}, mods: {}", e.key, e.action,
                                     e.scancode, e.mods),
                         PackColor(glm::vec4(1.0f)));
}

void GameRulesStage(FrameLoop& loop) {
  RulesFrame frame;
  frame.dt = loop.dt;
  frame.scaledDt = loop.scaledDt;
  frame.guiTakesKeyboard = loop.guiTakesKeyboard;
  const Input& input = gEngine.input;
  if (game.intro) {
    UpdateIntroState(input);
  } else {
    UpdateDrivingState(input, frame);
    MixCarAudio(frame.scaledDt);
  }
  ApplyPauseTimeScale();
  loop.scaledDt = frame.scaledDt;
  loop.quit = loop.quit || frame.quit;
}

void SimulationStage(FrameLoop& loop) {
  UpdateSunOcclusion(loop.scaledDt);
  DrawRaycastDebug();
  if (loop.scaledDt > 0.0f) StepPhysics(loop.scaledDt);
  UpdateParticles(loop.scaledDt);
}

void ViewStage(FrameLoop& loop) {
  UpdateCameras(loop.dt);
  UpdateListener(loop.dt);
  DrawCarDebug();
  SetCarUniforms();
}

void DrawWorldStage(FrameLoop& loop) {
  DrawScene();
  DrawParticles();
  UpdateCursorPolicy(loop.dt);
}

void InterfaceStage(FrameLoop& loop) {
  // The intro picture alone in the intro; else the replay dialog, and the menus and windows with the GUI.
  DrawFrameGui(loop.quit);
  if (!game.intro) {
    DrawHud();
    DrawQuickDebugWindow();
  }
  // After every window of the frame: the HUD's sliders take typed values too.
  loop.guiTakesKeyboard = GuiTakesKeyboard();
}

void RunFrame(FrameLoop& loop) {
  BeginFrameStage(loop);
  GameRulesStage(loop);
  SimulationStage(loop);
  ViewStage(loop);
  DrawWorldStage(loop);
  InterfaceStage(loop);
}

namespace {
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) {
  stopSignal = signal;
}
} // namespace

void RunFrameLoop(FrameLoop& loop) {
  // Ctrl+C or a kill ends the loop like the quit key, so the shutdown and its
  // log lines still happen.
  stopSignal = 0;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  if (!gEngine.BeginFrame()) return;
  do {
    RunFrame(loop);
    gEngine.EndFrame();
    if (stopSignal) {
      spdlog::info("Stopped by signal {}", static_cast<int>(stopSignal));
      loop.quit = true;
    }
  } while (!loop.quit && gEngine.BeginFrame());
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void ReleaseSession(GameSession& session) {
  carSounds.emitters.clear();
  if (session.particleSystem) session.particleSystem->DeleteBuffers();
  session.particleSystem.reset();
  game.particleSystem = nullptr;
  carRendering.carMaterials.clear();
  session.reader.ClearResults();
  session.configSurfaces.clear();
  session.splatDefinitions.clear();
}
