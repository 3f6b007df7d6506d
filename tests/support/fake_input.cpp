/*
 * Plays back scripted input: the Queue calls store closures, and PollEvents runs them, each
 * updating the held state it has, if any, before calling Input's static callback. The Set calls
 * act at once, without a poll. The getters read the maps, where an unknown key or button counts as
 * released.
 */
#include "fake_input.h"

#include <GL/glew.h>

#include <GLFW/glfw3.h>

namespace testsupport {

void FakeInputDevice::PollEvents() {
  // Swapped out first, so an event queued by a callback waits for the next poll instead of growing
  // the vector being walked.
  std::vector<std::function<void()>> events;
  events.swap(pendingEvents);
  for (auto& event : events)
    event();
}

int FakeInputDevice::GetKey(int key) {
  askedKeys.push_back(key);
  auto it = keys.find(key);
  return it == keys.end() ? GLFW_RELEASE : it->second;
}

int FakeInputDevice::GetMouseButton(int button) {
  auto it = mouseButtons.find(button);
  return it == mouseButtons.end() ? GLFW_RELEASE : it->second;
}

bool FakeInputDevice::JoystickPresent(int jid) {
  return joysticks.count(jid) != 0;
}

const unsigned char* FakeInputDevice::GetJoystickButtons(int jid, int* count) {
  auto it = joysticks.find(jid);
  if (it == joysticks.end()) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<int>(it->second.size());
  return it->second.data();
}

const float* FakeInputDevice::GetJoystickAxes(int jid, int* count) {
  auto it = axes.find(jid);
  if (joysticks.count(jid) == 0 || it == axes.end()) {
    *count = 0;
    return nullptr;
  }
  *count = static_cast<int>(it->second.size());
  return it->second.data();
}

bool FakeInputDevice::GetCursorPos(double* x, double* y) {
  *x = cursorX;
  *y = cursorY;
  return true;
}

void FakeInputDevice::QueueKey(int key, int action, int scancode, int mods) {
  pendingEvents.push_back([this, key, action, scancode, mods] {
    // Set before the callback, so a GetKey inside it sees the new state; a repeat leaves the held
    // state alone.
    if (action != GLFW_REPEAT) keys[key] = action;
    Input::KeyCallback(nullptr, key, scancode, action, mods);
  });
}

void FakeInputDevice::QueueMouseButton(int button, int action) {
  pendingEvents.push_back([this, button, action] {
    mouseButtons[button] = action;
    Input::MouseButtonCallback(nullptr, button, action, 0);
  });
}

void FakeInputDevice::QueueScroll(double yoffset) {
  pendingEvents.push_back([yoffset] { Input::ScrollCallback(nullptr, 0.0, yoffset); });
}

void FakeInputDevice::SetJoystickButton(int jid, int button, bool down) {
  auto& buttons = joysticks[jid];
  // Button 3 on an empty joystick grows it to 4 entries, with 0 to 2 released.
  if (static_cast<int>(buttons.size()) <= button) buttons.resize(button + 1, GLFW_RELEASE);
  buttons[button] = down ? GLFW_PRESS : GLFW_RELEASE;
}

void FakeInputDevice::SetJoystickAxes(int jid, std::vector<float> values) {
  // Adds an empty button list if there is none and keeps one already set; without this entry
  // GetJoystickAxes would report no axes.
  joysticks[jid];
  axes[jid] = std::move(values);
}

} // namespace testsupport
