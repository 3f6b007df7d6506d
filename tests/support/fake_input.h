#pragma once

#include <functional>
#include <map>
#include <vector>

#include "input.h"

namespace testsupport {

// Stands in for GLFW: keys, mouse buttons and joysticks the test sets, and
// events (callback calls) that the next PollEvents delivers in order.
class FakeInputDevice : public InputDevice {
public:
  std::map<int, int> keys;                             // key -> GLFW_PRESS / GLFW_RELEASE
  std::map<int, int> mouseButtons;                     // button -> GLFW_PRESS / GLFW_RELEASE
  std::map<int, std::vector<unsigned char>> joysticks; // present joysticks and their button states
  std::map<int, std::vector<float>> axes;              // axis values of present joysticks
  double cursorX = 0.0, cursorY = 0.0;
  std::vector<std::function<void()>> pendingEvents;
  std::vector<int> askedKeys; // every key code GetKey was called with

  void PollEvents() override;
  int GetKey(int key) override;
  int GetMouseButton(int button) override;
  bool JoystickPresent(int jid) override;
  const unsigned char* GetJoystickButtons(int jid, int* count) override;
  const float* GetJoystickAxes(int jid, int* count) override;
  bool GetCursorPos(double* x, double* y) override;

  // Queue a keyboard event for the next poll; press and release also set the held state.
  void QueueKey(int key, int action, int scancode = 0, int mods = 0);
  void QueueMouseButton(int button, int action);
  void QueueScroll(double yoffset);
  void SetJoystickButton(int jid, int button, bool down);
  // Makes the joystick present (without buttons unless set) with these axes.
  void SetJoystickAxes(int jid, std::vector<float> values);
};

// Installs a fake device on an Input and restores the previous one after.
class ScopedInputDevice {
public:
  explicit ScopedInputDevice(Input& input) : input_(input), previous_(input.device) {
    input.device = &device;
  }
  ~ScopedInputDevice() { input_.device = previous_; }
  ScopedInputDevice(const ScopedInputDevice&) = delete;
  ScopedInputDevice& operator=(const ScopedInputDevice&) = delete;

  FakeInputDevice device;

private:
  Input& input_;
  InputDevice* previous_;
};

} // namespace testsupport
