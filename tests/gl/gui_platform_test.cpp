#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "engine.h"
#include "gl_window.h"

namespace {

// What a platform frame hands the GUI (the time step aside: two clocks).
struct PlatformFrame {
  ImVec2 displaySize, framebufferScale, mousePos;
  bool mouseDown[5];
  float navInputs[ImGuiNavInput_COUNT];
  bool hasGamepad;
};

PlatformFrame Read() {
  const ImGuiIO& io = ImGui::GetIO();
  PlatformFrame f{io.DisplaySize, io.DisplayFramebufferScale, io.MousePos, {}, {}, false};
  for (int i = 0; i < 5; ++i) f.mouseDown[i] = io.MouseDown[i];
  for (int i = 0; i < ImGuiNavInput_COUNT; ++i) f.navInputs[i] = io.NavInputs[i];
  f.hasGamepad = (io.BackendFlags & ImGuiBackendFlags_HasGamepad) != 0;
  return f;
}

// The window's events until `done`, for at most `ms` milliseconds.
bool PollUntil(const std::function<bool()>& done, int ms = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    gEngine.input.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void ExpectSameFrame(const std::string& what) {
  gEngine.guiPlatform.NewFrame(gEngine.input);
  const PlatformFrame ours = Read();
  // The backend's, from its own queries of the display server; it also takes
  // the press its callback saw, which the engine's input forwards to it.
  ImGui_ImplGlfw_NewFrame();
  const PlatformFrame its = Read();
  SCOPED_TRACE(what);
  EXPECT_EQ(ours.displaySize.x, its.displaySize.x);
  EXPECT_EQ(ours.displaySize.y, its.displaySize.y);
  EXPECT_EQ(ours.framebufferScale.x, its.framebufferScale.x);
  EXPECT_EQ(ours.framebufferScale.y, its.framebufferScale.y);
  // The pointer: where the window's events put it, not where the backend's
  // query finds it, which in a test run is wherever another test's window
  // (its mouse lock grabs and centres the pointer) last moved it.
  const GuiPlatform& p = gEngine.guiPlatform;
  const glm::dvec2 at = gEngine.input.pointer;
  if (p.focused || p.cursorInside) {
    EXPECT_EQ(ours.mousePos.x, static_cast<float>(at.x));
    EXPECT_EQ(ours.mousePos.y, static_cast<float>(at.y));
  } else {
    EXPECT_EQ(ours.mousePos.x, -FLT_MAX);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ours.mouseDown[i], its.mouseDown[i]) << "button " << i;
  for (int i = 0; i < ImGuiNavInput_COUNT; ++i) EXPECT_EQ(ours.navInputs[i], its.navInputs[i]) << "nav " << i;
  EXPECT_EQ(ours.hasGamepad, its.hasGamepad);
}

// The pointer moves, a button is pressed and released within one frame, the
// mouse lock comes and goes, the window is resized: the frame the engine hands
// the GUI from its callbacks is the one the backend builds from its queries.
// The moves are reported as GLFW reports a player's (the real pointer is
// shared with the other tests' windows); the game's own runs under real
// pointer events (tests/e2e) click its GUI.
TEST(GuiPlatform, HandsTheGuiWhatItsGlfwBackendWouldFromTheWindowsEvents) {
  ASSERT_TRUE(testsupport::StartEngine());
  GLFWwindow* window = gEngine.window.handle;
  ASSERT_TRUE(gEngine.guiPlatform.Ready());
  int width = 0, height = 0;
  glfwGetWindowSize(window, &width, &height);

  const struct {
    int x, y;
    bool click;
  } moves[] = {{10, 20, false}, {width - 1, 1, true}, {width / 2, height - 1, false}, {123, 45, true}};
  for (const auto& m : moves) {
    Input::CursorPosCallback(window, m.x, m.y); // as GLFW reports the player's move
    if (m.click) {
      // Down and up again before the frame: the frame still sees it held.
      Input::MouseButtonCallback(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
      Input::MouseButtonCallback(window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    }
    ExpectSameFrame("pointer at " + std::to_string(m.x) + ", " + std::to_string(m.y) +
                    (m.click ? " with a click" : ""));
    gEngine.input.mouseButtonEvents.clear();
  }

  // The mouse lock: GLFW centres the pointer and puts it back on unlock, both
  // without an event; the lock reads it again.
  Input::CursorPosCallback(window, 300.0, 200.0);
  gEngine.input.SetMouseLock(true);
  double x = 0.0, y = 0.0;
  glfwGetCursorPos(window, &x, &y);
  EXPECT_EQ(glm::dvec2(x, y), gEngine.input.pointer) << "locked";
  Input::CursorPosCallback(window, 310.0, 190.0); // a move while locked, as GLFW reports one
  gEngine.input.SetMouseLock(false);
  glfwGetCursorPos(window, &x, &y);
  EXPECT_EQ(glm::dvec2(x, y), gEngine.input.pointer) << "unlocked";
  ExpectSameFrame("after the mouse lock");

  glfwSetWindowSize(window, 640, 480);
  ASSERT_TRUE(PollUntil([] { return gEngine.guiPlatform.windowWidth == 640 && gEngine.guiPlatform.windowHeight == 480; }));
  EXPECT_EQ(gEngine.guiPlatform.framebufferWidth, 640);
  EXPECT_EQ(gEngine.window.settings.width, 640) << "the window's own callback still runs";
  ExpectSameFrame("after a resize");
  glfwSetWindowSize(window, width, height);
  EXPECT_TRUE(PollUntil([&] { return gEngine.guiPlatform.windowWidth == width && gEngine.guiPlatform.windowHeight == height; }));
}

} // namespace
