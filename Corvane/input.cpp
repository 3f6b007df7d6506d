/*
 * Gathers each frame's keyboard, mouse and joystick input. Update clears the last frame's events
 * and polls; GLFW then calls the static callbacks, which find the engine's Input and append to its
 * lists, and joystick button changes join them as key events. The Was... queries search these
 * lists and hold until the next Update, while IsDown and IsMouseButtonDown ask the device for the
 * present state. Update and those queries reach GLFW through InputDevice; Init and the mouse
 * settings call it directly.
 */
#include "input.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "engine.h"

namespace {
// Null without an engine. Callers test for it before they call GLFW.
GLFWwindow* EngineWindow() {
  return Engine::instance ? Engine::instance->window.handle : nullptr;
}

Input* EngineInput() {
  return Engine::instance ? &Engine::instance->input : nullptr;
}

// The GLFW backend dereferences its data unchecked: forward only once it is set up.
bool GuiBackendReady() {
  // The context comes first, because GetIO needs one.
  return ImGui::GetCurrentContext() && ImGui::GetIO().BackendPlatformUserData;
}

// The action must match exactly, so a key repeat does not count as a press.
bool HasEvent(const std::vector<KeyEvent>& events, int key, int action) {
  return std::any_of(events.begin(), events.end(),
                     [&](const KeyEvent& e) { return e.key == key && e.action == action; });
}
} // namespace

void InputDevice::PollEvents() {
  if (EngineWindow()) glfwPollEvents();
}

int InputDevice::GetKey(int key) {
  GLFWwindow* window = EngineWindow();
  return window ? glfwGetKey(window, key) : GLFW_RELEASE;
}

int InputDevice::GetMouseButton(int button) {
  GLFWwindow* window = EngineWindow();
  return window ? glfwGetMouseButton(window, button) : GLFW_RELEASE;
}

bool InputDevice::JoystickPresent(int jid) {
  return EngineWindow() && glfwJoystickPresent(jid) == GLFW_TRUE;
}

// The array belongs to GLFW and must not be freed. A null result goes with a count of 0, so a loop
// bounded by the count never reads it.
const unsigned char* InputDevice::GetJoystickButtons(int jid, int* count) {
  *count = 0;
  if (!EngineWindow()) return nullptr;
  const unsigned char* buttons = glfwGetJoystickButtons(jid, count);
  if (!buttons) *count = 0;
  return buttons;
}

const float* InputDevice::GetJoystickAxes(int jid, int* count) {
  *count = 0;
  if (!EngineWindow()) return nullptr;
  const float* axes = glfwGetJoystickAxes(jid, count);
  if (!axes) *count = 0;
  return axes;
}

// Answers from the stored pointer without asking GLFW. On false, x and y are left as they were.
bool InputDevice::GetCursorPos(double* x, double* y) {
  const Input* input = EngineInput();
  if (!EngineWindow() || !input) return false;
  *x = input->pointer.x;
  *y = input->pointer.y;
  return true;
}

InputDevice& InputDevice::Glfw() {
  // Built on first use, so an Input constructed during static initialisation already gets a valid
  // device.
  static InputDevice device;
  return device;
}

void Input::Init() {
  if (keyEvents.capacity() < 32) keyEvents.reserve(32);
  if (mouseButtonEvents.capacity() < 8) mouseButtonEvents.reserve(8);
  GLFWwindow* window = EngineWindow();
  if (!window) return;
  // These replace the GUI backend's callbacks and forward to it themselves.
  glfwSetKeyCallback(window, KeyCallback);
  glfwSetScrollCallback(window, ScrollCallback);
  glfwSetCharCallback(window, CharCallback);
  glfwSetMouseButtonCallback(window, MouseButtonCallback);
  // The callback reports only moves, so the starting position is read once here.
  glfwGetCursorPos(window, &pointer.x, &pointer.y);
  glfwSetCursorPosCallback(window, CursorPosCallback);
}

void Input::Update() {
  // Saved before polling, so that GetCursorDelta spans exactly one Update.
  previousCursorPosition = cursorPosition;
  // Cleared before the poll, not after: the callbacks fill these fields inside PollEvents.
  keyEvents.clear();
  mouseButtonEvents.clear();
  scroll = 0.0f;
  anyKeyPressed = false;
  anyKeyReleased = false;

  device->PollEvents();

  // Button edges against the previous frame's held set, then the new held set.
  for (int jid = 0; jid < kJoystickCount; ++jid) {
    if (!device->JoystickPresent(jid)) continue;
    int count = 0;
    const unsigned char* buttons = device->GetJoystickButtons(jid, &count);
    for (int b = 0; b < count; ++b) {
      bool held = heldJoystickButtons.count(b) != 0;
      if (buttons[b] == GLFW_PRESS && !held) {
        // Button 3 becomes key code 503, so WasPressed finds it the same way as a keyboard key.
        keyEvents.push_back({kJoystickButtonCode + b, 0, GLFW_PRESS, 0});
        anyKeyPressed = true;
      } else if (buttons[b] == GLFW_RELEASE && held) {
        keyEvents.push_back({kJoystickButtonCode + b, 0, GLFW_RELEASE, 0});
        anyKeyReleased = true;
      }
    }
  }
  // Rebuilt only after the edges are found. Cleared earlier, a button held for two frames would
  // report a press in both; as it is, the second frame finds it held and adds nothing.
  heldJoystickButtons.clear();
  for (int jid = 0; jid < kJoystickCount; ++jid) {
    if (!device->JoystickPresent(jid)) continue;
    int count = 0;
    const unsigned char* buttons = device->GetJoystickButtons(jid, &count);
    for (int b = 0; b < count; ++b) {
      if (buttons[b] == GLFW_PRESS) heldJoystickButtons[b] = true;
    }
  }

  for (int jid = 0; jid < kJoystickCount; ++jid) {
    if (!device->JoystickPresent(jid)) continue;
    int count = 0;
    const float* axes = device->GetJoystickAxes(jid, &count);
    // Another device may return null with a count; this keeps assign from reading through it.
    if (!axes) count = 0;
    joystickAxes.assign(axes, axes + count);
    joystickAxisCount = count;
  }

  double x = 0.0, y = 0.0;
  // On failure the old position stays, so the delta becomes zero.
  if (device->GetCursorPos(&x, &y)) cursorPosition = glm::vec2(static_cast<float>(x), static_cast<float>(y));
}

// The flag spares the search in frames without a press. Both KeyCallback and the joystick loop set
// it along with their events.
bool Input::WasPressed(int code) const {
  return anyKeyPressed && HasEvent(keyEvents, code, GLFW_PRESS);
}

bool Input::IsDown(int code) const {
  if (code < kJoystickButtonCode) {
    // GLFW reports an error for every code outside its key range.
    if (code < GLFW_KEY_SPACE || code > GLFW_KEY_LAST) return false;
    return device->GetKey(code) == GLFW_PRESS;
  }
  // Code 503 asks for button 3. The first present joystick with more than 3 buttons decides.
  int button = code - kJoystickButtonCode;
  for (int jid = 0; jid < kJoystickCount; ++jid) {
    if (!device->JoystickPresent(jid)) continue;
    int count = 0;
    const unsigned char* buttons = device->GetJoystickButtons(jid, &count);
    if (count > button) return buttons[button] == GLFW_PRESS;
  }
  return false;
}

// Searches events, not the present state, so a click pressed and released between two polls still
// counts.
bool Input::WasMouseButtonPressed(int button) const {
  return HasEvent(mouseButtonEvents, button, GLFW_PRESS);
}

bool Input::WasMouseButtonReleased(int button) const {
  return HasEvent(mouseButtonEvents, button, GLFW_RELEASE);
}

bool Input::IsMouseButtonDown(int button) const {
  // GLFW reports an error for buttons outside this range.
  if (button < GLFW_MOUSE_BUTTON_1 || button > GLFW_MOUSE_BUTTON_LAST) return false;
  return device->GetMouseButton(button) == GLFW_PRESS;
}

void Input::SetMouseLock(bool lock) {
  GLFWwindow* window = EngineWindow();
  if (!window) return;
  glfwSetInputMode(window, GLFW_CURSOR, lock ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
  // Setting raw motion where it is unsupported is a GLFW error.
  if (glfwRawMouseMotionSupported())
    glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, lock ? GLFW_TRUE : GLFW_FALSE);
  // GLFW moves the pointer itself here (and back on unlock) and reports no
  // event for its own moves.
  glfwGetCursorPos(window, &pointer.x, &pointer.y);
}

// Raw motion takes effect only while the cursor is disabled, and the next SetMouseLock overwrites
// this choice.
void Input::SetRawMouseMotion(bool on) {
  GLFWwindow* window = EngineWindow();
  if (window && glfwRawMouseMotionSupported())
    glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, on ? GLFW_TRUE : GLFW_FALSE);
}

void Input::UpdateKeyAxis(float& value, int negativeCode, int positiveCode, float dt, float attack,
                          float release) const {
  // The positive key wins when both are held.
  float target = IsDown(positiveCode) ? 1.0f : (IsDown(negativeCode) ? -1.0f : 0.0f);
  // The direction to the target, at full strength from 0.1 away and weaker inside that. Towards 1,
  // a value of 0 gives 1 and 0.95 gives about 0.5, so the axis settles instead of swinging around
  // the target.
  float step = std::clamp(target - value, -0.1f, 0.1f) / 0.1f;
  float next;
  // With the value in [-1, 1] this holds only when no key is down; a reversal uses attack. At
  // value 0.5, dt 0.016 and release 5, the step is -1 and the result 0.42.
  if (std::fabs(value) > std::fabs(target)) {
    next = value + step * dt * release;
    // A long frame could carry the value past zero to the other side; it stops at zero instead.
    if ((value > 0.0f && next < 0.0f) || (value < 0.0f && next > 0.0f)) next = 0.0f;
  } else {
    next = value + step * dt * attack;
  }
  // Catches overshoot: 0.9 with dt * attack = 0.5 would give 1.4 and becomes 1.
  value = std::clamp(next, -1.0f, 1.0f);
}

void Input::KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  Input* input = EngineInput();
  if (!input) return;
  if (action == GLFW_PRESS) input->anyKeyPressed = true;
  if (action == GLFW_RELEASE) input->anyKeyReleased = true;
  input->keyEvents.push_back({key, scancode, action, mods});
  if (GuiBackendReady()) ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
  if (input->keyCallback) input->keyCallback(key, scancode, action, mods);
}

void Input::MouseButtonCallback(GLFWwindow* window, int button, int action, int mods) {
  Input* input = EngineInput();
  if (!input) return;
  if (GuiBackendReady()) ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
  // The button number goes into the key field, where HasEvent looks for it.
  input->mouseButtonEvents.push_back({button, 0, action, mods});
}

void Input::CursorPosCallback(GLFWwindow*, double x, double y) {
  if (Input* input = EngineInput()) input->pointer = glm::dvec2(x, y);
}

void Input::ScrollCallback(GLFWwindow*, double, double yoffset) {
  Input* input = EngineInput();
  if (!input) return;
  // Written straight to ImGuiIO, so a context is enough and the backend need not be set up.
  if (ImGui::GetCurrentContext()) ImGui::GetIO().MouseWheel = static_cast<float>(yoffset);
  input->scroll = static_cast<float>(yoffset);
  if (input->scrollCallback) input->scrollCallback(yoffset);
}

void Input::CharCallback(GLFWwindow*, unsigned int codepoint) {
  if (ImGui::GetCurrentContext()) ImGui::GetIO().AddInputCharacter(codepoint);
}

bool IsKeyCodeDown(int code) {
  return Engine::instance && Engine::instance->input.IsDown(code);
}
