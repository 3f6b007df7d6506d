/*
 * Fills ImGuiIO before each GUI frame from window state that GLFW callbacks keep up to date. Init
 * reads that state once and installs four hooks, which store size, focus and hover and then pass
 * the event on to the callback they replaced. NewFrame copies the stored values and runs the
 * mouse, cursor shape and gamepad steps. Other callbacks for these four events must be installed
 * before Init, since a later plain install would cut the hooks off.
 */
#include "gui_platform.h"

#include <cfloat>

#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "input.h"

namespace {
// One window, one platform: the callbacks find it here.
GuiPlatform* current = nullptr;
} // namespace

// Without a window or an ImGui context nothing is hooked, and window keeps its old value; while
// that is null, NewFrame and Shutdown return at once.
void GuiPlatform::Init(GLFWwindow* newWindow) {
  if (!newWindow || !ImGui::GetCurrentContext()) return;
  window = newWindow;
  current = this;
  ReadWindowState();
  // Zero marks that no frame has run yet; NewFrame then uses 1/60 s instead of the whole time
  // since GLFW started.
  time = 0.0;
  // No ImGui shape has the value -2 (None is -1, Arrow 0), so the first visible shape always
  // reaches glfwSetCursor.
  appliedShape = -2;
  // The backend's set; X11 themes may lack some (GLFW then reports an error),
  // and a missing one falls back to the arrow.
  GLFWerrorfun previousError = glfwSetErrorCallback(nullptr);
  cursors[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  cursors[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  cursors[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  cursors[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  cursors[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  glfwSetErrorCallback(previousError);
  // Each setter returns the callback it replaces. It is kept both for forwarding and for Shutdown.
  previousWindowSize = glfwSetWindowSizeCallback(window, OnWindowSize);
  previousFramebufferSize = glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
  previousFocus = glfwSetWindowFocusCallback(window, OnFocus);
  previousCursorEnter = glfwSetCursorEnterCallback(window, OnCursorEnter);
}

void GuiPlatform::ReadWindowState() {
  if (!window) return;
  // Window size is in screen coordinates and framebuffer size in pixels; the two differ on scaled
  // displays.
  glfwGetWindowSize(window, &windowWidth, &windowHeight);
  glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
  focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
  cursorInside = glfwGetWindowAttrib(window, GLFW_HOVERED) != 0;
}

// GLFW must still be running here. A second call finds a null window and does nothing.
void GuiPlatform::Shutdown() {
  if (!window) return;
  // Before the backend's own shutdown, which then puts back what it replaced.
  glfwSetWindowSizeCallback(window, previousWindowSize);
  glfwSetFramebufferSizeCallback(window, previousFramebufferSize);
  glfwSetWindowFocusCallback(window, previousFocus);
  glfwSetCursorEnterCallback(window, previousCursorEnter);
  // Taken by reference so that the slot itself is cleared and no destroyed cursor can be set
  // later.
  for (GLFWcursor*& cursor : cursors) {
    if (cursor) glfwDestroyCursor(cursor);
    cursor = nullptr;
  }
  window = nullptr;
  // Another object may have become current since; its registration stays.
  if (current == this) current = nullptr;
}

void GuiPlatform::NewFrame(Input& input) {
  if (!window) return;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
  // A minimised window can report 0 by 0; dividing would give infinity or NaN, so the last scale
  // stays. A 1280 wide window with a 2560 wide framebuffer gives 2.0.
  if (windowWidth > 0 && windowHeight > 0)
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(framebufferWidth) / static_cast<float>(windowWidth),
                                        static_cast<float>(framebufferHeight) / static_cast<float>(windowHeight));
  const double now = glfwGetTime();
  io.DeltaTime = time > 0.0 ? static_cast<float>(now - time) : 1.0f / 60.0f;
  time = now;
  UpdateMouse(input);
  UpdateCursorShape();
  UpdateGamepad();
}

void GuiPlatform::UpdateMouse(Input& input) {
  ImGuiIO& io = ImGui::GetIO();
  // When ImGui asks to move the pointer, its target is in MousePos, so it is saved before the next
  // line overwrites it.
  const ImVec2 previous = io.MousePos;
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  // A press this frame counts as held, so that a click shorter than a frame is not lost.
  for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i)
    io.MouseDown[i] = input.WasMouseButtonPressed(i) || glfwGetMouseButton(window, i) == GLFW_PRESS;
  if (io.WantSetMousePos && focused) {
    // GLFW reports no event for a move of its own.
    glfwSetCursorPos(window, static_cast<double>(previous.x), static_cast<double>(previous.y));
    // Stored by hand so that the position read below is already the new one.
    input.pointer = glm::dvec2(previous.x, previous.y);
  }
  // Either is enough: focus keeps a drag alive outside the window, and hover works over an
  // unfocused window. With neither, MousePos stays at -FLT_MAX, ImGui's value for no mouse.
  if (cursorInside || focused) {
    const glm::dvec2 p = input.pointer;
    io.MousePos = ImVec2(static_cast<float>(p.x), static_cast<float>(p.y));
  }
}

void GuiPlatform::UpdateCursorShape() {
  ImGuiIO& io = ImGui::GetIO();
  // The cursor mode is GLFW's own record, not a query of the display server.
  const int mode = glfwGetInputMode(window, GLFW_CURSOR);
  // A disabled cursor belongs to the mouse lock (Input::SetMouseLock); the switch to the normal
  // mode below would end that lock.
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) || mode == GLFW_CURSOR_DISABLED) return;
  const ImGuiMouseCursor shape = ImGui::GetMouseCursor();
  // ImGui wants no cursor or draws its own, so the system's is hidden. GLFW keeps the cursor
  // object meanwhile, which is why appliedShape stays valid.
  if (shape == ImGuiMouseCursor_None || io.MouseDrawCursor) {
    if (mode != GLFW_CURSOR_HIDDEN) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return;
  }
  if (shape != appliedShape) {
    GLFWcursor* cursor = shape >= 0 && shape < ImGuiMouseCursor_COUNT ? cursors[shape] : nullptr;
    glfwSetCursor(window, cursor ? cursor : cursors[ImGuiMouseCursor_Arrow]);
    // Holds the shape asked for, not the fallback: a shape without a cursor sets the arrow once,
    // not every frame.
    appliedShape = shape;
  }
  if (mode != GLFW_CURSOR_NORMAL) glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

void GuiPlatform::UpdateGamepad() {
  ImGuiIO& io = ImGui::GetIO();
  // Cleared before the early return, so that switching gamepad navigation off leaves no input
  // stuck. The helpers below only ever raise a value.
  for (float& v : io.NavInputs) v = 0.0f;
  if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad) == 0) return;
  int axesCount = 0, buttonsCount = 0;
  const float* axes = glfwGetJoystickAxes(GLFW_JOYSTICK_1, &axesCount);
  const unsigned char* buttons = glfwGetJoystickButtons(GLFW_JOYSTICK_1, &buttonsCount);
  auto button = [&](ImGuiNavInput nav, int b) {
    if (buttons && buttonsCount > b && buttons[b] == GLFW_PRESS) io.NavInputs[nav] = 1.0f;
  };
  // Maps the range v0 to v1 onto 0 to 1. With -0.3 and -0.9, an axis at -0.6 gives -0.3 / -0.6 =
  // 0.5. Values on the other side of v0 come out negative and lose to the 0 already stored; a
  // missing axis counts as v0 and gives 0.
  auto analog = [&](ImGuiNavInput nav, int axis, float v0, float v1) {
    float v = axes && axesCount > axis ? axes[axis] : v0;
    v = (v - v0) / (v1 - v0);
    if (v > 1.0f) v = 1.0f;
    if (io.NavInputs[nav] < v) io.NavInputs[nav] = v;
  };
  // The common pad layout: A B X Y, the shoulders, then the pad's arrows.
  button(ImGuiNavInput_Activate, 0);
  button(ImGuiNavInput_Cancel, 1);
  button(ImGuiNavInput_Menu, 2);
  button(ImGuiNavInput_Input, 3);
  button(ImGuiNavInput_DpadLeft, 13);
  button(ImGuiNavInput_DpadRight, 11);
  button(ImGuiNavInput_DpadUp, 10);
  button(ImGuiNavInput_DpadDown, 12);
  button(ImGuiNavInput_FocusPrev, 4);
  button(ImGuiNavInput_FocusNext, 5);
  // Buttons 4 and 5 each feed two inputs, window focus and tweak speed.
  button(ImGuiNavInput_TweakSlow, 4);
  button(ImGuiNavInput_TweakFast, 5);
  analog(ImGuiNavInput_LStickLeft, 0, -0.3f, -0.9f);
  analog(ImGuiNavInput_LStickRight, 0, +0.3f, +0.9f);
  analog(ImGuiNavInput_LStickUp, 1, +0.3f, +0.9f);
  analog(ImGuiNavInput_LStickDown, 1, -0.3f, -0.9f);
  if (axesCount > 0 && buttonsCount > 0)
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  else
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
}

void GuiPlatform::OnWindowSize(GLFWwindow* window, int width, int height) {
  if (current && window == current->window) {
    current->windowWidth = width;
    current->windowHeight = height;
  }
  // Forwarded for other windows too; only the stored size is limited to the hooked one.
  if (current && current->previousWindowSize) current->previousWindowSize(window, width, height);
}

void GuiPlatform::OnFramebufferSize(GLFWwindow* window, int width, int height) {
  if (current && window == current->window) {
    current->framebufferWidth = width;
    current->framebufferHeight = height;
  }
  if (current && current->previousFramebufferSize) current->previousFramebufferSize(window, width, height);
}

void GuiPlatform::OnFocus(GLFWwindow* window, int focused) {
  if (current && window == current->window) current->focused = focused != 0;
  if (current && current->previousFocus) current->previousFocus(window, focused);
}

void GuiPlatform::OnCursorEnter(GLFWwindow* window, int entered) {
  if (current && window == current->window) current->cursorInside = entered != 0;
  if (current && current->previousCursorEnter) current->previousCursorEnter(window, entered);
}
