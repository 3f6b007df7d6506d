/*
 * Checks windows, engine start, frames and input against a real GLFW display. Resize, focus and
 * key events are made by calling the engine's static callbacks with the window's handle, so their
 * effects can be read straight after the call. Tests that must come first in a process, end GLFW
 * or change the environment say so through KESTRAVEL_OWN_PROCESS; others share the global gEngine
 * and switch back the flags they set. The last two tests look from outside: one runs
 * Engine.InitAndFrames as a child and reads its log, the other runs the game program without a
 * display.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "engine.h"
#include "game_globals.h"
#include "gl_window.h"
#include "log_capture.h"
#include "scene.h"
#include "subprocess.h"
#include "test_support.h"

namespace {

// Turns "4.6.0 ..." into 4 * 100 + 6 = 406 and "3.30" into 330. GL writes 3.3 but GLSL writes
// 3.30, which is why the thresholds below are 303 and 330. Null or unreadable text gives 0 and
// fails either check.
int VersionNumber(const char* text) {
  int major = 0, minor = 0;
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return major * 100 + minor;
}

TEST(Window, DefaultWindowHasTheContextTheEngineNeeds) {
  KESTRAVEL_OWN_PROCESS("the first window of the process and its log lines");
  // Has to exist before the window opens, as the lines checked at the end are written during
  // opening.
  testsupport::LogCapture log;
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  const Window& window = gEngine.window;
  EXPECT_TRUE(window.initialized);
  ASSERT_NE(window.handle, nullptr);
  EXPECT_EQ(window.settings.title, "Corvane");
  EXPECT_EQ(window.settings.width, 800);
  EXPECT_EQ(window.settings.height, 600);
  EXPECT_FLOAT_EQ(window.aspect, 800.0f / 600.0f);
  EXPECT_EQ(glfwGetWindowAttrib(window.handle, GLFW_RESIZABLE), GLFW_TRUE);

  EXPECT_GE(VersionNumber(reinterpret_cast<const char*>(glGetString(GL_VERSION))), 303);
  EXPECT_GE(VersionNumber(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION))), 330);
  EXPECT_TRUE(GLEW_VERSION_4_3 || GLEW_ARB_program_interface_query);
  // GLEW's entry points are function pointers that stay null when the driver lacks them; the
  // version or extension check alone does not show they were loaded.
  EXPECT_NE(glGetProgramInterfaceiv, nullptr);
  EXPECT_NE(glGetProgramResourceName, nullptr);
  // The default (compatibility) context accepts front-face-only polygon modes.
  glPolygonMode(GL_FRONT, GL_LINE);
  // A core profile would answer GL_FRONT with GL_INVALID_ENUM, so no error here means a
  // compatibility context.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glPolygonMode(GL_FRONT, GL_FILL);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

  EXPECT_TRUE(log.Contains("OS: Linux "));
  EXPECT_TRUE(log.Contains("Created windowed window: width 800, height 600"));
  EXPECT_TRUE(log.Contains("GL version: "));
  EXPECT_TRUE(log.Contains("Device: "));
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty());
}

TEST(Window, FullscreenModesOpenAtTheMonitorResolution) {
  KESTRAVEL_OWN_PROCESS("Window::Terminate ends GLFW for every window of the process");
  struct Case {
    int mode;
    const char* logged;
  } cases[] = {{1, "borderless fullscreen"}, {2, "exclusive fullscreen"}, {7, "windowed"}};
  for (const Case& c : cases) {
    testsupport::LogCapture log;
    Window window;
    WindowSettings settings;
    settings.fullscreenMode = c.mode;
    ASSERT_EQ(window.Init(&settings), 0) << c.mode;
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    // The mode is dereferenced next, and GLFW returns null when it fails.
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(window.settings.width, mode->width);
    EXPECT_EQ(window.settings.height, mode->height);
    EXPECT_NE(glfwGetWindowMonitor(window.handle), nullptr);
    EXPECT_TRUE(
        log.Contains(std::string("Created ") + c.logged + " window: width " + std::to_string(mode->width)));

    log.Clear();
    window.Maximize(); // full screen: nothing happens
    EXPECT_TRUE(log.Lines().empty());
    // This ends GLFW as a whole, so the next round's Init has to start it again.
    window.Terminate();
    EXPECT_FALSE(window.initialized);
    EXPECT_EQ(window.handle, nullptr);
  }
}

TEST(Window, ResizeUpdatesWindowCameraAndViewportButIgnoresMinimise) {
  ASSERT_TRUE(testsupport::StartEngine());
  testsupport::LogCapture log;
  // GLFW reports 0 by 0 for a minimised window. Taking it over would make the aspect 0 / 0, so the
  // old size and aspect must stay and nothing is logged.
  Window::FramebufferSizeCallback(gEngine.window.handle, 0, 0);
  EXPECT_EQ(gEngine.window.settings.width, 800);
  EXPECT_FLOAT_EQ(gEngine.camera.aspect, 800.0f / 600.0f);
  EXPECT_TRUE(log.Lines().empty());

  Window::FramebufferSizeCallback(gEngine.window.handle, 1000, 500);
  EXPECT_EQ(gEngine.window.settings.width, 1000);
  EXPECT_EQ(gEngine.window.settings.height, 500);
  EXPECT_FLOAT_EQ(gEngine.window.aspect, 2.0f);
  EXPECT_FLOAT_EQ(gEngine.camera.aspect, 2.0f);
  // The x scale of a perspective matrix is its y scale divided by the aspect. The y scale is 1
  // (see Engine.InitAndFrames), so an aspect of 2 gives 0.5.
  EXPECT_NEAR(gEngine.camera.projection[0][0], 0.5f, 1e-5f);
  EXPECT_TRUE(log.Contains("Changed resolution to 1000:500, aspect ratio: 2"));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1000);
  EXPECT_EQ(viewport[3], 500);
}

TEST(Window, ResizeRebuildsTheSceneFramebufferOnlyWhileItIsInUse) {
  ASSERT_TRUE(testsupport::StartEngine());
  Scene* scene = gEngine.CreateScene(8);
  scene->CreateFrameBuffer(800, 600, 1);
  testsupport::LogCapture log;
  Window::FramebufferSizeCallback(gEngine.window.handle, 640, 480);
  EXPECT_EQ(scene->frameBuffer.width, 640);
  EXPECT_EQ(scene->frameBuffer.height, 480);
  EXPECT_TRUE(log.Contains("Rebuilding framebuffer"));

  log.Clear();
  // With the framebuffer switched off the scene keeps its 640 by 480 buffer, while the viewport
  // still follows the window to 700 by 350.
  scene->frameBufferEnabled = false;
  Window::FramebufferSizeCallback(gEngine.window.handle, 700, 350);
  EXPECT_EQ(scene->frameBuffer.width, 640);
  EXPECT_FALSE(log.Contains("Rebuilding framebuffer"));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 700);
  EXPECT_EQ(viewport[3], 350);
  // The streamed message is evaluated only when the check fails, and then the list has at least
  // one entry, so index 0 is valid.
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty()) << log.Messages(spdlog::level::err)[0];
}

TEST(Window, RegainingFocusReloadsShadersOnlyWhenAsked) {
  std::filesystem::path dir = testsupport::MakeTempDir("kestravel-hot-reload");
  ASSERT_FALSE(dir.empty());
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before LoadAll reads it.
  std::ofstream(dir / "tint.glsl") << "#shader vert\n#version 330 core\nlayout(location = 0) in vec3 p;\n"
                                      "void main() { gl_Position = vec4(p, 1.0); }\n"
                                      "#shader frag\n#version 330 core\nout vec4 c;\n"
                                      "void main() { c = vec4(1.0); }\n";
  ASSERT_TRUE(testsupport::StartEngine());
  gEngine.assetManager.LoadAll(dir.string());
  std::filesystem::remove_all(dir);
  // Shows that the file gave a shader of its own; if "tint" led to the "_INVALID_" entry, the
  // reload checks below would prove nothing.
  ASSERT_NE(gEngine.assetManager.GetShader("tint"), gEngine.assetManager.GetShader("_INVALID_"));

  testsupport::LogCapture log;
  gEngine.hotReloadShaders = false;
  // Three steps: flag off with focus gained, flag on with focus lost, flag on with focus gained.
  // The log need not be cleared between them because the first two must write no such line.
  Window::FocusCallback(gEngine.window.handle, 1);
  EXPECT_FALSE(log.Contains("Recompiling shader"));
  gEngine.hotReloadShaders = true;
  Window::FocusCallback(gEngine.window.handle, 0);
  EXPECT_FALSE(log.Contains("Recompiling shader"));
  Window::FocusCallback(gEngine.window.handle, 1);
  EXPECT_TRUE(log.Contains("Recompiling shader: "));
  // The built-in entry is left out of the reload.
  EXPECT_FALSE(log.Contains("Recompiling shader: _INVALID_"));
  // gEngine is shared with later tests, which must not start reloading on focus.
  gEngine.hotReloadShaders = false;
}

TEST(Window, NoDisplayFailsCleanly) {
  KESTRAVEL_OWN_PROCESS("removes DISPLAY from the process and needs no window yet");
  // Both variables go, since either one could still lead GLFW to a display.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testsupport::LogCapture log;
  EXPECT_EQ(gEngine.InitWindow(nullptr), 1);
  EXPECT_FALSE(gEngine.window.initialized);
  EXPECT_TRUE(log.Contains("GLFW failed to initialize"));
  EXPECT_TRUE(log.Contains("GLFW Error "));
  gEngine.Init(); // refuses without a window instead of crashing
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_FALSE(gEngine.BeginFrame());
}

TEST(Engine, InitAndFrames) {
  KESTRAVEL_OWN_PROCESS("the first engine start of the process and its log lines");
  testsupport::LogCapture log;
  ASSERT_TRUE(testsupport::StartEngine());
  const char* order[] = {"Initialized imGui", "Initialized input callbacks", "Finished initializing engine"};
  std::vector<testsupport::LogCapture::Line> lines = log.Lines();
  size_t at = 0;
  for (const char* wanted : order) {
    // The position never moves back, so the texts must appear in this order, with other lines
    // allowed between. A missing text runs the position to the end, and the check then fails for
    // it and for those after it.
    while (at < lines.size() && lines[at].text != wanted)
      ++at;
    EXPECT_LT(at, lines.size()) << wanted;
  }
  ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
  EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
  EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
  EXPECT_FLOAT_EQ(gEngine.camera.aspect, gEngine.window.aspect);
  // This element is 1 / tan(fov / 2) in a perspective matrix; 1 means a vertical field of view of
  // 90 degrees.
  EXPECT_NEAR(gEngine.camera.projection[1][1], 1.0f, 1e-5f);
  EXPECT_NE(gEngine.camera.viewProjection, glm::mat4(0.0f));

  // The engine's callbacks are installed over the GUI backend's.
  GLFWwindow* handle = gEngine.window.handle;
  // GLFW has no getter for callbacks: setting one returns the previous, so each is read by
  // replacing it with null. Init below installs them again.
  EXPECT_EQ(glfwSetKeyCallback(handle, nullptr), &Input::KeyCallback);
  EXPECT_EQ(glfwSetMouseButtonCallback(handle, nullptr), &Input::MouseButtonCallback);
  EXPECT_EQ(glfwSetScrollCallback(handle, nullptr), &Input::ScrollCallback);
  EXPECT_EQ(glfwSetCharCallback(handle, nullptr), &Input::CharCallback);
  gEngine.input.Init();

  double before = glfwGetTime();
  ASSERT_TRUE(gEngine.BeginFrame());
  // The first frame counts from time 0, not from a previous frame. If it begins at 0.41 s, both
  // deltaTime and lastTime are 0.41, which is no less than the time read just before.
  EXPECT_GE(gEngine.deltaTime, static_cast<float>(before));
  EXPECT_FLOAT_EQ(gEngine.deltaTime, static_cast<float>(gEngine.lastTime));
  // Keys reach the GUI through the engine's callback.
  Input::KeyCallback(handle, GLFW_KEY_F, 0, GLFW_PRESS, 0);
  EXPECT_TRUE(ImGui::GetIO().KeysDown[GLFW_KEY_F]);
  EXPECT_TRUE(gEngine.input.WasPressed(GLFW_KEY_F));
  ImGui::Text("%s", "frame");
  gEngine.EndFrame();

  gEngine.drawWireframe = true;
  ASSERT_TRUE(gEngine.BeginFrame());
  GLint modes[2] = {};
  // The compatibility context returns two values, front then back, so wireframe is expected on
  // front faces alone.
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_FILL);
  EXPECT_GE(gEngine.deltaTime, 0.0f);
  gEngine.EndFrame();
  gEngine.drawWireframe = false;

  glfwSetWindowShouldClose(handle, GLFW_TRUE);
  EXPECT_FALSE(gEngine.BeginFrame());
  // EndFrame is called even though BeginFrame refused the frame, and it must cope with having none
  // open.
  gEngine.EndFrame();
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty()) << log.Messages(spdlog::level::err)[0];
}

TEST(Input, WindowQueriesStayWithinGlfwRanges) {
  ASSERT_TRUE(testsupport::StartEngine());
  testsupport::LogCapture log;
  Input& input = gEngine.input;
  // GLFW raises an error for key codes outside GLFW_KEY_SPACE (32) to GLFW_KEY_LAST. IsDown has to
  // turn such codes away before asking GLFW, or the error list below would not be empty.
  for (int code : {-1, 0, 31, GLFW_KEY_LAST + 1, 499, 500, 531, 100000})
    EXPECT_FALSE(input.IsDown(code)) << code;
  EXPECT_FALSE(input.IsDown(GLFW_KEY_A));
  EXPECT_FALSE(input.IsMouseButtonDown(-1));
  EXPECT_FALSE(input.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LAST + 1));
  input.Update();
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty()) << log.Messages(spdlog::level::err)[0];

  input.SetMouseLock(true);
  EXPECT_EQ(glfwGetInputMode(gEngine.window.handle, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
  // Unlocking also leaves the cursor normal for the tests that share this window.
  input.SetMouseLock(false);
  EXPECT_EQ(glfwGetInputMode(gEngine.window.handle, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
  input.SetRawMouseMotion(true); // a no-op where raw motion is unsupported
  EXPECT_TRUE(log.Messages(spdlog::level::err).empty()) << log.Messages(spdlog::level::err)[0];
}

// The engine shuts down at exit what it started: the last lines of a run.
TEST(Engine, ShutdownAtExitAfterFrames) {
  std::filesystem::path dir = testsupport::MakeTempDir("kestravel-shutdown");
  ASSERT_FALSE(dir.empty());
  // The child runs with dir as its directory and leaves log.txt there. Shutdown happens as a
  // process exits, so its lines can only be read from outside.
  testsupport::ProcessResult child = testsupport::RunSelf("Engine.InitAndFrames", dir);
  std::string text = testsupport::ReadFile(dir / "log.txt");
  // Removed before the checks, because a failing ASSERT returns at once and would leave the
  // directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(child.exitCode, 0) << child.output;
  EXPECT_EQ(text.find("[error]"), std::string::npos) << text;
  std::vector<std::string> lines = testsupport::SplitLines(text);
  // Guards the index below: size() is unsigned, so with one line size() - 2 would wrap to a huge
  // number.
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_TRUE(lines[lines.size() - 2].ends_with("] [info] Shutting down..")) << text;
  EXPECT_TRUE(lines.back().ends_with("] [info] Goodbye! See you soon!")) << text;
}

// The game program itself: a clear error and a non-zero exit without a display.
TEST(Program, ExitsWithAnErrorWhenTheWindowCannotBeMade) {
  std::filesystem::path dir = testsupport::MakeTempDir("kestravel-nodisplay");
  ASSERT_FALSE(dir.empty());
  testsupport::ProcessResult run =
      testsupport::RunProgram({KESTRAVEL_BINARY_DIR "/game/kestravel", "-r", "res", "-cfg", "config.ini"},
                              dir, {"DISPLAY", "WAYLAND_DISPLAY"});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Could not create the window"), std::string::npos) << run.output;
  // Shows that the options were accepted, so the exit code of 1 comes from the window and not from
  // the command line.
  EXPECT_EQ(run.output.find("Unknown argument"), std::string::npos) << run.output;
}

} // namespace
