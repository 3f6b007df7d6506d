#include "driving_rules.h"

#include <algorithm>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "car_audio.h"
#include "car_frame_step.h"
#include "cameras.h"
#include "driving_inputs.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "input.h"
#include "input_bindings.h"
#include "messages.h"
#include "scene.h"
#include "shader.h"
#include "timing.h"

namespace {
constexpr int kMaxAxes = 16;
DrivingInputs drivingInputs;

bool AnyJoystickPresent(const Input& input) {
  if (!input.device) return false;
  for (int jid = 0; jid < kJoystickCount; ++jid)
    if (input.device->JoystickPresent(jid)) return true;
  return false;
}

void Message(const std::string& text) {
  game.messages.Push(text, PackColor(glm::vec4(1.0f)));
}

// Once, when the drive starts: the shaders that failed to build, so that a
// magenta world or a frame without its effect is not taken for the game's look
// (a failed effect presents the frame unchanged).
void ReportFailedShaders() {
  std::string names;
  for (const Shader& shader : gEngine.assetManager.shaders)
    if (shader.usesFallback) names += (names.empty() ? "" : ", ") + shader.name;
  bool effectOff = false;
  if (const Scene* scene = gEngine.scene)
    for (const Shader* effect : scene->frameBufferEffects)
      effectOff = effectOff || !effect || effect->usesFallback || effect == gFallbackShader;
  // Short: the message log's line must fit an 800-pixel window.
  std::string text;
  if (!names.empty())
    text = "Failed shaders (see log.txt): " + names;
  else if (effectOff)
    text = "Screen effect shader missing (see log.txt)";
  else
    return;
  game.messages.Push(text, PackColor(glm::vec4(1.0f, 0.4f, 0.3f, 1.0f)));
}

void StartDrive() {
  game.intro = false;
  Camera& camera = gEngine.camera;
  camera.fov = game.drivingFov;
  camera.UpdateProjection();
  StartCarAudio();
  car.ShiftToGear(car.gear + 1);
  if (StageIsTimed()) {
    game.stageTime = -3.0f;
    game.finishedAt = 0.0f;
    game.nextCheckpoint = 0;
    game.splits.clear();
  }
  if (Scene* scene = gEngine.scene) {
    const size_t n = std::min(scene->gameObjects.size(), scene->objectNames.size());
    for (size_t i = 0; i < n; ++i)
      if (scene->objectNames[i] == "car_parked_nocol") scene->gameObjects[i].render = false;
  }
  if (game.autoRecordReplay) game.replay.state = Recording;
  ReportFailedShaders();
}

void RestorePlaybackFrame(RulesFrame& frame) {
  ReplayRecorder& replay = game.replay;
  if (!replay.IsPlaying()) return;
  const int cursor = std::clamp(replay.cursor, 0, static_cast<int>(replay.frames.size()) - 1);
  const ReplayFrame& f = replay.frames[static_cast<size_t>(cursor)];
  car.ShiftToGear(f.gear);
  car.throttleInput = f.throttle / 255.0f;
  car.brakeInput = f.brake / 255.0f;
  car.clutchInput = f.clutch / 255.0f;
  car.steerInput = f.steer / 127.0f;
  game.pcar.steerInput = car.steerInput;
  game.pcar.visualSteer = f.smoothedSteer;
  car.engineSpeed = f.engineSpeed;
  car.driveshaftSpeed = f.driveshaftSpeed;
  car.headlightsOn = (f.flags & 1) != 0;
  frame.scaledDt *= replay.playbackSpeed;
}

void Unpause() {
  game.paused = false;
  game.timeScale = 1.0f;
}
} // namespace

bool GuiTakesKeyboard() {
  if (FileDialog::Instance().IsOpened()) return true;
  const ImGuiContext* gui = ImGui::GetCurrentContext();
  if (!gui) return false;
  // A field that is not drawn any more loses its activity in ImGui's next frame.
  if (gui->ActiveId != 0 && gui->InputTextState.ID == gui->ActiveId) return true;
  // Menus are drawn only with the GUI shown: a popup left open behind a
  // hidden GUI must not keep the keys.
  return game.showGUI && ImGui::IsPopupOpen(ImGuiID(0), ImGuiPopupFlags_AnyPopup);
}

namespace {
bool PauseMenuTakesKey(int code, bool menuOpen) {
  if (code == GLFW_KEY_ESCAPE) return true;
  return menuOpen && (code == GLFW_KEY_SPACE || code == GLFW_KEY_R || code == GLFW_KEY_ENTER);
}
} // namespace

void UpdateIntroState(const Input& input) {
  if (input.WasPressed(GLFW_KEY_ENTER)) StartDrive();
  if (game.pcar.body.body) game.pcar.body.ClearVelocities();
}

void HandleDrivingKeys(const Input& input, RulesFrame& frame) {
  const InputBindings& b = inputBindings;
  const bool freeToDrive = game.timingRunning || !StageIsTimed();
  // A key the pause menu takes in this frame (ESC always, its other keys
  // while the menu stands open after ESC) reaches no binding: Enter that quits
  // must not also switch the gearbox.
  const bool menuOpen = game.paused != input.WasPressed(GLFW_KEY_ESCAPE);
  auto bound = [&](int code) { return input.WasPressed(code) && !PauseMenuTakesKey(code, menuOpen); };

  if (freeToDrive) {
    if (bound(b.gearDown))
      car.ShiftToGear(car.gear - 1);
    else if (bound(b.gearUp))
      car.ShiftToGear(car.gear + 1);
    if (bound(b.gearNeutral)) car.ShiftToGear(1);
  }
  if (bound(b.toggleAutoShifting)) {
    car.autoShifting = !car.autoShifting;
    Message(std::string("Gearbox: ") + (car.autoShifting ? "Automatic" : "Manual"));
  }
  if (bound(b.toggleHeadlights)) car.headlightsOn = !car.headlightsOn;
  if (bound(b.changeCamera)) CycleCameraMode();
  if (bound(b.unflip) && freeToDrive && !game.replay.IsPlaying()) {
    game.pcar.Unflip();
    ResetListenerHistory();
    if (game.timingRunning) {
      game.stageTime += 10.0f;
      centerText.Set("Added +10 seconds");
    }
  }
  // The menu rows below see the pause as it stands after ESC in this frame.
  if (input.WasPressed(GLFW_KEY_ESCAPE)) {
    game.paused = !game.paused;
    if (!game.paused) game.timeScale = 1.0f;
  }
  if (game.paused) {
    if (input.WasPressed(GLFW_KEY_SPACE)) {
      RestartStage();
      Unpause();
    }
    if (input.WasPressed(GLFW_KEY_R)) {
      // With nothing to play the clock must not go back to the countdown with
      // the car left mid-stage, where the next checkpoint lies behind it.
      if (game.replay.frames.empty())
        RestartStage();
      else
        ResetTiming();
      game.replay.StartPlayback();
      if (!game.replay.frames.empty()) Unpause();
    }
    if (input.WasPressed(GLFW_KEY_ENTER)) frame.quit = true;
  } else if (input.WasPressed(GLFW_KEY_SPACE)) {
    centerText.Set("Oh no, the handbrake is broken!!");
  }
  if (bound(b.toggleGUI)) game.showGUI = !game.showGUI;
  if (bound(b.toggleHUD)) game.showHUD = !game.showHUD;
  if (input.WasPressed(GLFW_KEY_F1)) game.debugLinesF1 = !game.debugLinesF1;
  if (input.WasPressed(GLFW_KEY_F2)) game.debugLinesF2 = !game.debugLinesF2;
  if (input.WasPressed(GLFW_KEY_F3)) game.debugRaycastF3 = !game.debugRaycastF3;
  if (input.WasPressed(GLFW_KEY_Y)) SetSlewMode(!game.slewMode);
  if (input.WasPressed(GLFW_KEY_P) && !game.paused) game.timeScale = game.timeScale == 0.0f ? 1.0f : 0.0f;
  if (input.WasPressed(GLFW_KEY_F5)) {
    game.replay.state = Recording;
    Message("Recording replay");
  }
  if (input.WasPressed(GLFW_KEY_F6)) {
    game.replay.state = Idle;
    Message(fmt::format("Stopped recording, frames: {}", game.replay.frames.size()));
  }
  if (input.WasPressed(GLFW_KEY_F7)) {
    game.replay.StartPlayback();
    if (!game.replay.frames.empty()) Message("Playing back replay");
  }
}

void ResetDrivingInputs() {
  drivingInputs = DrivingInputs{};
}

void UpdateDrivingState(const Input& input, RulesFrame& frame) {
  const bool timed = StageIsTimed();
  if (!game.timingRunning && game.stageTime >= 0.0f && timed && !game.replay.IsPlaying()) StartTiming();
  const bool notStarted = !game.timingRunning;

  // While the GUI takes the typing, the car keys read as released.
  const InputBindings& b = inputBindings;
  const bool keys = !frame.guiTakesKeyboard;
  auto held = [&](int code) { return keys && input.IsDown(code); };
  DrivingInputs& in = drivingInputs;
  input.UpdateKeyAxis(in.steerKey, keys ? b.steerLeft : -1, keys ? b.steerRight : -1, frame.scaledDt,
                      game.keyboardSteerAttack, game.keyboardSteerRelease);
  StepPedalKeys(in, held(b.throttle), held(b.brake), held(b.clutch), frame.scaledDt);

  const float* axes = input.joystickAxes.data();
  const int count = std::min({input.joystickAxisCount, static_cast<int>(input.joystickAxes.size()), kMaxAxes});
  UpdateAxisValues(in, AnyJoystickPresent(input) && count > 0, ReadAxis(b.steerAxis, axes, count), ReadAxis(b.brakeAxis, axes, count),
                   ReadAxis(b.throttleAxis, axes, count));

  ApplyCarInputs(in, notStarted && timed, car);

  if (input.anyKeyPressed && keys) HandleDrivingKeys(input, frame);

  StepCarFrame(game.pcar, car, frame.scaledDt);
  RestorePlaybackFrame(frame);
}
