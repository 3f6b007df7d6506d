#pragma once

#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

struct GLFWwindow;

struct KeyEvent {
  int key = 0;
  int scancode = 0;
  int action = 0; // GLFW's: 0 release, 1 press, 2 repeat
  int mods = 0;
};

// Codes from here up are joystick buttons (code - 500).
constexpr int kJoystickButtonCode = 500;
// Joysticks 0 to 15, GLFW's whole range: buttons and axes are read from all of them.
constexpr int kJoystickCount = 16;

// Everything Input asks of the devices. The default forwards to GLFW on the
// engine window; tests put a fake in its place.
class InputDevice {
public:
  virtual ~InputDevice() = default;
  virtual void PollEvents();
  virtual int GetKey(int key); // GLFW_PRESS or GLFW_RELEASE
  virtual int GetMouseButton(int button);
  virtual bool JoystickPresent(int jid);
  virtual const unsigned char* GetJoystickButtons(int jid, int* count);
  virtual const float* GetJoystickAxes(int jid, int* count);
  virtual bool GetCursorPos(double* x, double* y); // false when there is no window

  static InputDevice& Glfw();
};

class Input {
public:
  float scroll = 0.0f;
  std::vector<KeyEvent> keyEvents;
  std::vector<KeyEvent> mouseButtonEvents;
  std::unordered_map<int, bool> heldJoystickButtons;
  // Axis values of the present joystick with the highest number; a frame with
  // no joystick keeps the last values.
  std::vector<float> joystickAxes;
  int joystickAxisCount = 0;
  bool anyKeyPressed = false;
  bool anyKeyReleased = false;
  glm::vec2 previousCursorPosition{0.0f, 0.0f};
  glm::vec2 cursorPosition{0.0f, 0.0f};
  // The pointer as the window's events last placed it (GLFW's virtual position
  // while the cursor is disabled): asking GLFW would be a round trip to the
  // display server on X11. Moves GLFW makes itself send no event: whoever
  // makes one (the mouse lock) reads it again.
  glm::dvec2 pointer{0.0, 0.0};
  void (*keyCallback)(int key, int scancode, int action, int mods) = nullptr;
  void (*scrollCallback)(double yoffset) = nullptr;
  InputDevice* device = &InputDevice::Glfw();

  Input() = default;
  ~Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void Init();
  void Update();

  bool WasPressed(int code) const;
  bool IsDown(int code) const;
  bool WasMouseButtonPressed(int button) const;
  bool WasMouseButtonReleased(int button) const;
  bool IsMouseButtonDown(int button) const;

  glm::vec2 GetCursorPosition() const { return cursorPosition; }
  glm::vec2 GetCursorDelta() const { return cursorPosition - previousCursorPosition; }
  float GetScroll() const { return scroll; }

  void SetMouseLock(bool lock);
  void SetRawMouseMotion(bool on);

  // Smooths a digital key pair into an axis value in [-1, 1].
  void UpdateKeyAxis(float& value, int negativeCode, int positiveCode, float dt, float attack,
                     float release) const;

  static void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void CursorPosCallback(GLFWwindow* window, double x, double y);
  static void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
  static void ScrollCallback(GLFWwindow* window, double xoffset, double yoffset);
  static void CharCallback(GLFWwindow* window, unsigned int codepoint);
};

// Input::IsDown on the engine's input; false without an engine.
bool IsKeyCodeDown(int code);
