#pragma once

#include <string>

#include "config_file.h"
#include "param_registry.h"

// One bound joystick axis.
struct AxisBinding {
  int index = -1; // joystick axis number; negative when not bound
  float deadzone = 0.0f;
  bool normalized = false; // rests at -1 (a pedal): mapped to [0, 1]
  bool invert = false;
};

// Codes below 500 are GLFW keys; from 500 up, joystick button (code - 500).
struct InputBindings {
  // Joystick button codes accepted from a file: 500 to 500 + this - 1.
  static constexpr int kMaxJoystickButtons = 256;

  int steerLeft = 65;            // A
  int steerRight = 68;           // D
  int throttle = 87;             // W
  int brake = 83;                // S
  int clutch = 340;              // left Shift
  int gearUp = 46;               // period
  int gearDown = 44;             // comma
  int gearNeutral = 78;          // N
  int toggleAutoShifting = 257;  // Enter
  int toggleHeadlights = 76;     // L
  int changeCamera = 67;         // C
  int unflip = 70;               // F
  int restartStage = 256;        // Escape
  int toggleGUI = 96;            // grave accent
  int toggleHUD = 258;           // Tab
  int toggleMouseLock = 341;     // left Control
  int cameraMoveForward = 328;   // keypad 8
  int cameraMoveBack = 325;      // keypad 5
  int cameraMoveLeft = 324;      // keypad 4
  int cameraMoveRight = 326;     // keypad 6
  int cameraZoomIn = 334;        // keypad +
  int cameraZoomOut = 333;       // keypad -
  AxisBinding steerAxis;
  AxisBinding brakeAxis;
  AxisBinding throttleAxis;
  ParamRegistry registry; // section "bindings"

  // Adds every binding to the registry; reads nothing. The registry is read
  // through ReadParamSet (params.h), which refuses codes that are neither a
  // GLFW key nor a joystick button and non-finite deadzones.
  void Register();
  void RegisterAxisBinding(const std::string& name, AxisBinding& binding);
};

// True for a GLFW key code or a joystick button code.
bool IsValidBindingCode(int code);

// Value of one bound axis this frame; 0 when unbound or past the axis count.
float ReadAxis(const AxisBinding& binding, const float* axes, int count);
float ApplyDeadzone(float value, float deadzone);

extern InputBindings inputBindings;
