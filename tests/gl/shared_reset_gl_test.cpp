// What the shared reset puts back once the engine's window, GUI context and
// audio device are open, which stay for the rest of the process: a writer
// changes each kind of state as a test can, a reader sees it as opened again
// once the reset has run (the window-less kinds: unit/shared_reset_test.cpp).
#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "asset_manager.h"
#include "audio_engine.h"
#include "debug_draw.h"
#include "engine.h"
#include "game_globals.h"
#include "gl_utils.h"
#include "gl_window.h"
#include "shader.h"
#include "sound_files.h"

namespace {

// The line shader's "_VP" is sent, not found in the cache of values its program already holds.
bool LineMatrixIsSent() {
  Shader& lines = DebugDraw::LineShader();
  lines.Bind();
  const int before = gGLState.stats.uniformCalls;
  lines.SetMatrix("_VP", glm::mat4(2.0f));
  return gGLState.stats.uniformCalls == before + 1;
}

TEST(SharedResetGL, PutsBackWhatATestLeavesInTheOpenEngine) {
  ASSERT_TRUE(testsupport::StartEngine());
  ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
  ASSERT_TRUE(DebugDraw::IsInited());
  ASSERT_TRUE(gEngine.soloud.isInitialized());
  // As the reset before this test left them: as opened.
  const WindowSettings opened = gEngine.window.settings;
  const float openedAspect = gEngine.window.aspect;
  ImGuiContext* const gui = ImGui::GetCurrentContext();
  AudioClip tone;
  tone.setData(testsupport::MakeTone(440.0f, 0.5f, 48000, {0.5f}), 1, 48000);

  const testsupport::ResetCase cases[] = {
      {"the window's size after a resize",
       [] { Window::FramebufferSizeCallback(gEngine.window.handle, 1000, 500); },
       [&] {
         GLint viewport[4] = {};
         glGetIntegerv(GL_VIEWPORT, viewport);
         return gEngine.window.settings.width == opened.width && gEngine.window.settings.height == opened.height &&
                gEngine.window.aspect == openedAspect && viewport[2] == opened.width && viewport[3] == opened.height;
       }},
      {"the GUI's font scale", [] { ImGui::GetIO().FontGlobalScale = 2.0f; },
       [] { return ImGui::GetIO().FontGlobalScale == 1.0f; }},
      {"the GUI's style", [] { ImGui::GetStyle().Alpha = 0.5f; }, [] { return ImGui::GetStyle().Alpha == 1.0f; }},
      {"the GUI's keyboard navigation", [] { ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard; },
       [] { return (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0; }},
      {"a GUI frame and window left open with a key held (an assertion's early return)",
       [] {
         gEngine.BeginFrame();
         ImGui::Begin("left open");
         ImGui::GetIO().KeysDown[GLFW_KEY_F] = true;
       },
       [] { return !GImGui->WithinFrameScope && !ImGui::GetIO().KeysDown[GLFW_KEY_F]; }},
      {"a GUI context made by hand and made current", [] { ImGui::SetCurrentContext(ImGui::CreateContext()); },
       [&] { return ImGui::GetCurrentContext() == gui; }},
      {"the fallback shader after an asset store came and went",
       [] {
         AssetManager assets;
         assets.Init();
       },
       [] {
         // A shader that fails to build draws magenta with it.
         Shader broken("broken", ShaderSource{});
         broken.Build();
         return gFallbackShader && glIsProgram(gFallbackShader->program) &&
                broken.ActiveProgram() == gFallbackShader->program;
       }},
      {"debug lines drawn but never rendered", [] { DebugDraw::Line(glm::vec3(0), glm::vec3(1), glm::vec4(1)); },
       [] { return DebugDraw::Vertices().empty(); }},
      {"the uniform values the cache remembers", [] { LineMatrixIsSent(); }, [] { return LineMatrixIsSent(); }},
      {"the GL state cache", [] { DebugDraw::LineShader().Bind(); },
       [] { return gGLState.program == GLStateCache::kUnknown && gGLState.stats.programSwitches == 0; }},
      {"a pointer and a focus a test fed the input and the GUI by callback",
       [] {
         Input::CursorPosCallback(gEngine.window.handle, -1234.0, -5678.0);
         gEngine.guiPlatform.focused = !gEngine.guiPlatform.focused;
         gEngine.guiPlatform.windowWidth = 1;
       },
       [] {
         GLFWwindow* w = gEngine.window.handle;
         double x = 0.0, y = 0.0;
         glfwGetCursorPos(w, &x, &y);
         int width = 0, height = 0;
         glfwGetWindowSize(w, &width, &height);
         return gEngine.input.pointer == glm::dvec2(x, y) &&
                gEngine.guiPlatform.focused == (glfwGetWindowAttrib(w, GLFW_FOCUSED) != 0) &&
                gEngine.guiPlatform.windowWidth == width;
       }},
      {"a voice left playing on the engine's audio",
       [&] { gEngine.soloud.setLooping(gEngine.soloud.play(tone), true); },
       [] { return gEngine.soloud.getActiveVoices().empty(); }},
  };
  for (const testsupport::ResetCase& c : cases)
    testsupport::ExpectResetPutsBack(c);
  EXPECT_TRUE(gEngine.soloud.isInitialized()) << "the engine's audio device stays open";
  EXPECT_EQ(ImGui::GetCurrentContext(), gui) << "the engine's GUI context stays";
}

} // namespace
