/*
 * Draws one frame's GUI and moves parameter sets between memory and their files. DrawFrameGui is
 * the entry: it shows the intro picture alone, or the replay dialog followed by the menu bar and
 * the windows switched on in game. The menu's saves and loads go through TransferParamSetFile, and
 * where a loaded set needs it, an Apply function then carries the values on to the physics body or
 * the scene. What must last from frame to frame sits in guiState and game.
 */
#include "gui_menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "config_values.h"
#include "engine.h"
#include "file_dialog.h"
#include "game_state.h"
#include "gui_plot.h"
#include "particles.h"
#include "scene.h"

namespace fs = std::filesystem;

GuiState guiState;

namespace {

void Say(const std::string& text) {
  game.messages.Push(text);
}

// The error_code overload turns a failed lookup into false instead of an exception. A directory or
// an empty path counts as not there.
bool FileIsThere(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// The words of one direction in the lines both directions write.
struct Transfer {
  bool save;
  const char* verb;        // "save"
  const char* failedVerb;  // "save" (Could not ...)
  const char* doing;       // "Saving"
  const char* done;        // "Saved"
  const char* preposition; // "into"
};
constexpr Transfer kSave{true, "save", "save", "Saving", "Saved", "into"};
constexpr Transfer kLoad{false, "load", "read", "Reading", "Loaded", "from"};

// The one path for both directions, with the wording taken from t. The first failed check ends it
// with false, so no transfer starts until the set and the file have both been found; a save
// therefore does not create a file. Success goes to the log alone, failures to the screen as well.
bool TransferParamSetFile(const ParamFile& file, const char* what, const Transfer& t) {
  if (!file.set || file.set->entries.empty()) {
    // The start set and the bindings are registered only after a readable
    // configuration at start-up; an empty set would rewrite the file for nothing.
    spdlog::warn("Cannot {} {}: the set holds no parameters", t.verb, what);
    Say(std::string("Cannot ") + t.verb + " " + what + ": nothing registered");
    return false;
  }
  if (!FileIsThere(file.path)) {
    spdlog::warn("Cannot {} {}: {} not found", t.verb, what, file.path);
    Say(std::string("Cannot ") + t.verb + " " + what + ": " + file.path + " not found");
    return false;
  }
  if (!(t.save ? file.Save() : file.Load())) {
    spdlog::error("{} {} {} {} failed", t.doing, what, t.preposition, file.path);
    Say(std::string("Could not ") + t.failedVerb + " " + what + " " + t.preposition + " " + file.path);
    return false;
  }
  spdlog::info("{} {} {} {}", t.done, what, t.preposition, file.path);
  return true;
}

// The config set binds the engine camera's fov, which the intro and driving
// cameras change at run time: save the configured value, not theirs.
bool SaveConfigSet(const ParamFile& file) {
  float& fov = gEngine.camera.fov;
  bool bound = false;
  if (file.set)
    for (const ParamEntry& e : file.set->entries)
      if (const auto* p = std::get_if<float*>(&e.binding); p && *p == &fov) bound = true;
  float configured = guiState.configuredFov;
  if (bound && !std::isfinite(configured)) {
    // Never changed here: keep what the file says.
    ConfigData data;
    if (ConfigFile(file.path).Read(data)) configured = GetConfigFloat(data, "graphics", "fov", fov);
  }
  // The configured value stands in the camera only while the set is written, because the set is
  // bound to that variable. With 60 configured and 45 at run time, the file gets 60 and the camera
  // has 45 again afterwards, whether or not the save succeeded.
  const float runtime = fov;
  if (bound && std::isfinite(configured)) fov = configured;
  const bool ok = SaveParamSetFile(file, "params");
  fov = runtime;
  return ok;
}

} // namespace

bool SaveParamSetFile(const ParamFile& file, const char* what) {
  return TransferParamSetFile(file, what, kSave);
}

bool LoadParamSetFile(const ParamFile& file, const char* what) {
  return TransferParamSetFile(file, what, kLoad);
}

void ApplyCarSet(PhysicsCar& pcar, CarController& controller) {
  if (btRigidBody* body = pcar.body.body) {
    btVector3 inertia(0, 0, 0);
    // Inertia depends on mass and shape, so it is worked out before setMassProps stores both, and
    // updateInertiaTensor then renews the world-space tensor from the stored values. Without a
    // shape the inertia stays zero, which Bullet takes as no rotation from torque.
    if (btCollisionShape* shape = body->getCollisionShape()) shape->calculateLocalInertia(pcar.mass, inertia);
    body->setMassProps(pcar.mass, inertia);
    body->updateInertiaTensor();
    body->setFriction(controller.collisionFriction);
    // A sleeping body would not respond to the new values until something woke it.
    body->activate(true);
  }
  // These two run even when there is no rigid body.
  pcar.UpdateWheelMounts();
  controller.ComputeGearing();
}

void ApplySceneUniforms() {
  if (gEngine.scene) gEngine.scene->sceneUniforms = game.sceneUniforms;
}

void DrawReplayFileDialog() {
  FileDialog& dialog = FileDialog::Instance();
  // Placing a closed dialog would move whatever window comes next.
  if (!dialog.IsOpened()) return;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // A display 1920 pixels wide gives a dialog of 1720; below 400 the width stays at 200.
  const ImVec2 size(std::max(io.DisplaySize.x - 200.0f, 200.0f), 600.0f);
  const int flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                    ImGuiWindowFlags_NoSavedSettings;
  // False leaves the dialog for the next frame. Once it is true, the dialog is closed and the
  // cursor override dropped whether or not a file was confirmed.
  if (!dialog.Display("file_dialog", flags, size, size)) return;
  if (dialog.IsOk()) {
    const fs::path path(dialog.GetFilePathName());
    // The dialog shown decides: only a save dialog asks before overwriting,
    // whatever mode a refused reopen may have left behind.
    const int shown = (dialog.Flags() & FileDialogFlags_ConfirmOverwrite) ? 0 : 1;
    if (shown != game.replayDialogMode)
      spdlog::warn("Replay dialog mode changed to {} while the dialog was open; using {}", game.replayDialogMode,
                   shown);
    if (shown == 1)
      game.replay.Load(path);
    else
      game.replay.Save(path);
  }
  dialog.Close();
  game.cursorOverride = false;
}

void DrawMainMenuBar(bool& quit) {
  if (!ImGui::BeginMainMenuBar()) return;
  const GuiParamFiles& files = guiState.files;
  if (ImGui::BeginMenu("File")) {
    if (ImGui::MenuItem("Load Bindings")) LoadParamSetFile(files.bindings, "bindings");
    ImGui::Separator();
    if (ImGui::MenuItem("Save params")) SaveConfigSet(files.config);
    if (ImGui::MenuItem("Load params") && LoadParamSetFile(files.config, "params")) {
      // The value just loaded becomes the configured one; otherwise the next "Save params" would
      // write the old one back.
      guiState.configuredFov = gEngine.camera.fov;
      ApplySceneUniforms();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Save Car Params")) SaveParamSetFile(files.car, "car params");
    // The short circuit keeps ApplyCarSet from running after a failed load.
    if (ImGui::MenuItem("Load Car Params") && LoadParamSetFile(files.car, "car params")) ApplyCarSet(game.pcar, car);
    ImGui::Separator();
    if (ImGui::MenuItem("Save Map Params")) SaveParamSetFile(files.map, "map params");
    if (ImGui::MenuItem("Load Map Params") && LoadParamSetFile(files.map, "map params")) ApplySceneUniforms();
    if (ImGui::MenuItem("Save start position")) SaveParamSetFile(files.start, "start position");
    ImGui::Separator();
    if (ImGui::MenuItem("Load replay")) OpenReplayDialog(true);
    if (ImGui::MenuItem("Save replay")) OpenReplayDialog(false);
    ImGui::Separator();
    if (ImGui::MenuItem("Quit")) quit = true;
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("View")) {
    ImGui::MenuItem("Car Debug Lines", "F1", &game.debugLinesF1);
    ImGui::MenuItem("Splat Debug", "F2", &game.debugLinesF2);
    ImGui::MenuItem("Camera Raycast Debug", "F3", &game.debugRaycastF3);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Window")) {
    // Checkboxes leave the menu open when clicked, so several windows can be switched in one
    // visit; a MenuItem would close it.
    ImGui::Checkbox("Drive", &game.showDriveWindow);
    ImGui::Checkbox("Tire", &game.showTireWindow);
    ImGui::Checkbox("Engine", &game.showEngineWindow);
    ImGui::Checkbox("ImGui Demo", &game.showImGuiDemo);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Test")) {
    if (ImGui::MenuItem("Push it works!")) game.messages.Push("It works!!!", PackColor(glm::vec4(1.0f)));
    if (ImGui::MenuItem("Push random number")) {
      char text[64];
      // Drawing from the particles' generator advances it, so a test push changes the random
      // numbers they get next. Without a pointer the generator in particleEffects is used.
      Pcg32Random& random = guiState.particleRandom ? *guiState.particleRandom : particleEffects.rng;
      std::snprintf(text, sizeof(text), "%f", static_cast<double>(random.NextFloat()));
      game.messages.Push(text, PackColor(glm::vec4(1.0f)));
    }
    ImGui::EndMenu();
  }
  ImGui::EndMainMenuBar();
}

float TorqueEditorWindowWidth(const ImGuiStyle& style) {
  // The bars sit inside the tree node's indent; the window keeps its padding
  // on the left and the scrollbar plus a border on the right.
  return kTorqueBars * kTorqueBarWidth + style.IndentSpacing + 2.0f * style.WindowPadding.x + style.ScrollbarSize +
         2.0f * std::max(style.WindowBorderSize, 1.0f);
}

TuningWindowLayout FirstUseTuningLayout(ImVec2 display, const ImGuiStyle& style, float top) {
  // Wide enough for the labels beside the widgets, the plot's curve and the
  // engine window's lines.
  const float driveWidth = std::max(TorqueEditorWindowWidth(style), 440.0f);
  const float plotWidth = 440.0f, engineWidth = 320.0f, narrowestColumn = 200.0f;
  const float height = std::max(display.y - top, 0.0f);
  TuningWindowLayout layout;
  // With a drive width of 440 the three columns need 440 + 440 + 320 = 1200 pixels.
  if (display.x >= driveWidth + plotWidth + engineWidth) {
    layout.drive = {{0.0f, top}, {driveWidth, height}};
    layout.plot = {{driveWidth, top}, {plotWidth, height}};
    layout.engine = {{driveWidth + plotWidth, top}, {engineWidth, height}};
    return layout;
  }
  // Below the width of three: the "Drive" window first, what is left for the
  // other two, one above the other.
  const float drive = std::max(std::min(driveWidth, display.x - narrowestColumn), display.x * 0.5f);
  // At 1000 pixels wide, drive is max(min(440, 800), 500) = 500 and the column is capped at 440.
  // At 600, drive shrinks to 400 to leave 200. At 300 both get half, 150.
  const float column = std::min(display.x - drive, plotWidth);
  // Rounded down to a whole pixel, with the exact rest for the engine window: 701 pixels split
  // into 420 and 281.
  const float plotHeight = std::floor(height * 0.6f);
  layout.drive = {{0.0f, top}, {drive, height}};
  layout.plot = {{drive, top}, {column, plotHeight}};
  layout.engine = {{drive, top + plotHeight}, {column, height - plotHeight}};
  return layout;
}

namespace {
// ImGui applies both to the next window begun, so this must come directly before that window is
// drawn. Once ImGui has a saved place for the window, the calls have no effect.
void PlaceOnFirstUse(const GuiWindowPlace& place) {
  ImGui::SetNextWindowPos(place.pos, ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(place.size, ImGuiCond_FirstUseEver);
}
} // namespace

void DrawFrameGui(bool& quit) {
  if (game.intro) {
    DrawCenteredImage(guiState.introTexture, 1.0f);
    return;
  }
  // Ahead of the showGUI test, so an open dialog can still be finished while the rest of the GUI
  // is hidden.
  DrawReplayFileDialog();
  if (!game.showGUI) return;
  DrawMainMenuBar(quit);
  // The menu bar is one frame high.
  const TuningWindowLayout layout =
      FirstUseTuningLayout(ImGui::GetIO().DisplaySize, ImGui::GetStyle(), ImGui::GetFrameHeight());
  if (game.showTireWindow) {
    PlaceOnFirstUse(layout.plot);
    DrawTireCurveWindow();
  }
  if (game.showDriveWindow) {
    PlaceOnFirstUse(layout.drive);
    DrawDriveWindow();
  }
  if (game.showEngineWindow) {
    PlaceOnFirstUse(layout.engine);
    gEngine.DrawDebugWindow();
  }
  if (game.showImGuiDemo) ImGui::ShowDemoWindow(&game.showImGuiDemo);
}
