/*
 * Ties action codes and three joystick axes to the "bindings" section and turns raw axis readings
 * into control values. Register gives the registry pointers to this object's own fields, so later
 * reads write into them directly and the object must not move.
 */
#include "input_bindings.h"

#include <cmath>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "input.h"

bool IsValidBindingCode(int code) {
  // With the base at 500, codes 500 to 755 pass and 756 is refused.
  if (code >= kJoystickButtonCode) return code - kJoystickButtonCode < InputBindings::kMaxJoystickButtons;
  return code >= GLFW_KEY_SPACE && code <= GLFW_KEY_LAST;
}

void InputBindings::Register() {
  const int s = registry.FindOrAddSection("bindings");
  registry.currentSection = s;
  const std::pair<const char*, int*> codes[] = {
      {"steerLeft", &steerLeft},
      {"steerRight", &steerRight},
      {"throttle", &throttle},
      {"brake", &brake},
      {"clutch", &clutch},
      {"gearUp", &gearUp},
      {"gearDown", &gearDown},
      {"gearNeutral", &gearNeutral},
      {"toggleAutoShifting", &toggleAutoShifting},
      {"toggleHeadlights", &toggleHeadlights},
      {"changeCamera", &changeCamera},
      {"unflip", &unflip},
      {"restartStage", &restartStage},
      {"toggleGUI", &toggleGUI},
      {"toggleHUD", &toggleHUD},
      {"toggleMouseLock", &toggleMouseLock},
      {"cameraMoveForward", &cameraMoveForward},
      {"cameraMoveBack", &cameraMoveBack},
      {"cameraMoveLeft", &cameraMoveLeft},
      {"cameraMoveRight", &cameraMoveRight},
      {"cameraZoomIn", &cameraZoomIn},
      {"cameraZoomOut", &cameraZoomOut},
  };
  for (const auto& [key, value] : codes)
    registry.AddInt(s, key, value);
  RegisterAxisBinding("steerAxis", steerAxis);
  RegisterAxisBinding("brakeAxis", brakeAxis);
  RegisterAxisBinding("throttleAxis", throttleAxis);
}

// "steerAxis" yields the keys steerAxis, steerAxisDeadzone, steerAxisNormalized and
// steerAxisInvert.
void InputBindings::RegisterAxisBinding(const std::string& name, AxisBinding& binding) {
  const int s = registry.FindOrAddSection("bindings");
  registry.AddInt(s, name, &binding.index);
  registry.AddFloat(s, name + "Deadzone", &binding.deadzone);
  registry.AddBool(s, name + "Normalized", &binding.normalized);
  registry.AddBool(s, name + "Invert", &binding.invert);
}

float ApplyDeadzone(float value, float deadzone) {
  if (deadzone <= 0.0f) return value;
  if (deadzone >= 1.0f) return 0.0f;
  const float magnitude = std::fabs(value);
  if (magnitude < deadzone) return 0.0f;
  // Rescaling makes the output start from 0 at the edge of the deadzone instead of jumping: 0.6
  // with a deadzone of 0.2 gives 0.4 / 0.8 = 0.5. A deadzone of 1 would divide by zero, hence the
  // earlier return.
  return std::copysign((magnitude - deadzone) / (1.0f - deadzone), value);
}

float ReadAxis(const AxisBinding& binding, const float* axes, int count) {
  if (!axes || binding.index < 0 || binding.index >= count) return 0.0f;
  const float raw = axes[binding.index];
  const float sign = binding.invert ? -1.0f : 1.0f;
  // The sign is applied before the mapping, so an inverted pedal resting at +1 also reads 0.
  if (binding.normalized) return ApplyDeadzone((sign * raw + 1.0f) * 0.5f, binding.deadzone);
  return ApplyDeadzone(sign * raw, binding.deadzone);
}
