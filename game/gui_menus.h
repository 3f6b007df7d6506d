#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <imgui.h>

#include "params.h"

class CarController;
class PhysicsCar;
class Pcg32Random;
class Texture;
struct SplatDefinition;
struct SurfaceInfo;

// The five sets the start-up builds, each with the file it is saved to and loaded from.
struct GuiParamFiles {
  ParamFile bindings;
  ParamFile config;
  ParamFile car;
  ParamFile map;
  ParamFile start;
};

// What the tuning interface keeps for the whole run besides the game state;
// the start-up points it at what it built.
struct GuiState {
  GuiParamFiles files;
  const Texture* introTexture = nullptr;
  // The generator the particles draw from; the "Test" menu draws from it too.
  Pcg32Random* particleRandom = nullptr;
  const std::map<std::string, SurfaceInfo>* configSurfaces = nullptr;
  const std::vector<SplatDefinition>* splatDefinitions = nullptr;
  // "Plot" window: pixels per unit of slip ratio and per unit of force. The
  // curve is the car's own, whose slip is scaled by 100 before the curve.
  glm::vec2 tirePlotScale{10000.0f, 300.0f};
  float introLookAtDistance = 10.0f;
  // The field of view the player configured (the file's, "Load params" or the
  // "FoV" slider); "Save params" writes it instead of the intro's or driving
  // camera's value. NaN: the file's own value is kept.
  float configuredFov = NAN;
};
extern GuiState guiState;

// Saves or loads one set through its file (loading is the checked read of
// ParamFile::Load). A missing file, a registry that is not set or holds no
// parameters, or a failed read or write is said on screen and in the log and
// leaves the file and the set as they were; `what` names the set in those
// lines ("car params"). True on success.
bool SaveParamSetFile(const ParamFile& file, const char* what);
bool LoadParamSetFile(const ParamFile& file, const char* what);

// After the car set was read again: the body's mass and friction, the wheel
// mounts and the gearing follow the values read (the set's read refuses a
// mass that would make the body static).
void ApplyCarSet(PhysicsCar& pcar, CarController& controller);
// The game's fog, ambient and colour block onto the scene, when there is one.
void ApplySceneUniforms();

// The GUI of one frame after the 3D scene: the intro picture alone in the
// intro state; else the replay dialog and, with showGUI, the menu bar and windows.
// The menu's "Quit" sets `quit`.
void DrawFrameGui(bool& quit);
void DrawReplayFileDialog();
void DrawMainMenuBar(bool& quit);
// The "Drive" window and its sections.
void DrawDriveWindow();

// The torque editor's bars, side by side in the "Drive" window.
inline constexpr float kTorqueBarWidth = 18.0f;
inline constexpr float kTorqueBarHeight = 160.0f;
inline constexpr int kTorqueBars = 20;

// Where the "Drive", "Plot" and engine windows open when ImGui has no place
// of its own for them yet (ImGuiCond_FirstUseEver): side by side below the
// menu bar (`top` pixels high), none over another, the "Drive" window wide
// enough for the torque editor's bars beside a scrollbar. On a display too
// narrow for three columns the "Plot" and engine windows share the second.
struct GuiWindowPlace {
  ImVec2 pos, size;
};
struct TuningWindowLayout {
  GuiWindowPlace drive, plot, engine;
};
TuningWindowLayout FirstUseTuningLayout(ImVec2 display, const ImGuiStyle& style, float top);
// The narrowest "Drive" window that shows the torque editor whole.
float TorqueEditorWindowWidth(const ImGuiStyle& style);
