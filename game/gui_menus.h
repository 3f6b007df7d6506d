#pragma once

#include <cmath>
#include <functional>
#include <string>

#include <glm/glm.hpp>

class CarController;
class ParamRegistry;
class PhysicsCar;
class Pcg32Random;
class Texture;

// One parameter set as the File menu saves and loads it: its registry and the file it lives in.
struct ParamSetFile {
  std::string path;
  ParamRegistry* registry = nullptr;
};

// The five sets the start-up builds (bindings, config, car, map and start).
struct GuiParamFiles {
  ParamSetFile bindings;
  ParamSetFile config;
  ParamSetFile car;
  ParamSetFile map;
  ParamSetFile start;
};

// What the tuning interface keeps for the whole run besides the game state.
struct GuiState {
  GuiParamFiles files;
  const Texture* introTexture = nullptr;
  // The generator the particles draw from; the "Test" menu draws from it too (game.rng when null).
  Pcg32Random* particleRandom = nullptr;
  // "Plot" window: pixels per unit of slip ratio and per unit of force. The
  // curve is the car's own, whose slip is scaled by 100 before the curve.
  glm::vec2 tirePlotScale{10000.0f, 300.0f};
  float introLookAtDistance = 10.0f;
  // The field of view the player configured (config file or the "FoV" slider);
  // "Save params" writes it instead of the intro's or driving camera's value. NaN: unknown.
  float configuredFov = NAN;
};
extern GuiState guiState;

// Saves or loads one set through its file. A missing file, a registry that
// is not set or a failed read or write is said on screen and in the log;
// `what` names the set in those lines ("car params"). True on success.
bool SaveParamSetFile(const ParamSetFile& file, const char* what);
bool LoadParamSetFile(const ParamSetFile& file, const char* what);

// After the car set was read again: the body's mass and friction, the wheel
// mounts and the gearing follow the values read. A mass that is not a
// positive number keeps the body's mass (with a warning).
void ApplyCarSet(PhysicsCar& pcar, CarController& controller);
// The game's fog, ambient and colour block onto the scene, when there is one.
void ApplySceneUniforms();

// The GUI of one frame after the 3D scene: the intro picture alone in the
// intro state; else the replay dialog and, with showGUI, the menu bar and windows.
void DrawFrameGui(bool& quit);
void DrawReplayFileDialog();
void DrawMainMenuBar(bool& quit);
// The "Drive" window and its sections.
void DrawDriveWindow();
