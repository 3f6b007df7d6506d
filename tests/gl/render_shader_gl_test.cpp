/*
 * Builds real shader programs in a live GL context and compares what the driver holds with what
 * Shader, AssetManager and DebugDraw report. Each test opens the engine's window first, because GL
 * calls need a current context. The failure tests feed broken or empty sources to Build, then read
 * the captured log and ask which program the shader would draw with. That program belongs to
 * shaders[0] of the asset store, so the tests that compare against it build it first. The debug
 * line tests use the same fallback through gFallbackShader and end by reading pixels.
 */
#include <GL/glew.h>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include "asset_manager.h"
#include "debug_draw.h"
#include "game_globals.h"
#include "gl_window.h"
#include "log_capture.h"
#include "render_gl_helpers.h"
#include "shader.h"
#include "temp_files.h"

namespace {

// Each uniform feeds an output, since a GLSL compiler may drop unused ones from the active list
// and the exact list of names would then differ. Reading _Weights[2] keeps the array active, and
// the driver lists it once, as "_Weights[0]". blockValue sits in a uniform block and so has no
// location of its own.
const char* kUniformShader = R"(#shader vertex
#version 330 core
layout(location = 0) in vec3 position;
SCENE_VERTEX_UNIFORMS
uniform float _Weights[3];
layout(std140) uniform Block { vec4 blockValue; };
out float v_extra;
void main() {
  v_extra = _Time + _CamPos.x + _FogParams.y + _Weights[2] + blockValue.x;
  gl_Position = _P * _V * _M * vec4(position, 1.0);
}
#shader fragment
#version 330 core
in float v_extra;
layout(location = 0) out vec4 color;
SCENE_FRAGMENT_UNIFORMS
void main() { color = _InputColor1 * _InputColor2 + vec4(v_extra); }
)";

// The fault is in the vertex stage alone; the fragment stage compiles. The failure line therefore
// reads "VS: 0" with a driver-chosen number after "FS: ", which the test leaves open.
const char* kBrokenShader =
    "#shader vertex\n#version 330 core\nvoid main() { this does not compile }\n"
    "#shader fragment\n#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n";

// Sorted because the driver may list active uniforms in any order. Duplicates are kept, so a
// uniform stored twice fails the comparison.
std::vector<std::string> Names(const Shader& s) {
  std::vector<std::string> names;
  for (const ShaderUniform& u : s.uniforms)
    names.push_back(u.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RenderShaderGL, CompileLinkAndExactUniformNames) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  Shader shader;
  ASSERT_TRUE(testsupport::BuildShaderFromText(shader, "uniforms", kUniformShader));
  // Exact names: no lost last character, no NUL kept; block members left out.
  EXPECT_EQ(Names(shader), (std::vector<std::string>{"_CamPos", "_FogParams", "_InputColor1", "_InputColor2",
                                                     "_M", "_P", "_Time", "_V", "_Weights[0]"}));
  for (const ShaderUniform& u : shader.uniforms) {
    EXPECT_EQ(u.name.find('\0'), std::string::npos);
    // Asks the driver again with the stored name: a name with a wrong character would come back as
    // -1 and not match.
    EXPECT_EQ(u.location, glGetUniformLocation(shader.program, u.name.c_str())) << u.name;
  }
  EXPECT_NE(shader.GetUniformLocation("_M"), -1);

  // glUniform calls write to the current program, so Bind has to come before the setters.
  shader.Bind();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), shader.program);
  testsupport::LogCapture log;
  EXPECT_TRUE(shader.SetFloat("_Time", 2.5f));
  EXPECT_TRUE(shader.SetFloat("_NotThere", 1.0f)); // location -1: no GL error
  float time = 0;
  // Read back from the driver, so a setter that merely remembered the value would be caught.
  glGetUniformfv(shader.program, shader.GetUniformLocation("_Time"), &time);
  EXPECT_EQ(time, 2.5f);
  EXPECT_TRUE(shader.SetInt("_Time", 1) == false); // wrong type: the check reports it with the name
  EXPECT_TRUE(log.Contains("OpenGL Error called from uniforms"));
  shader.DeleteProgram();
}

TEST(RenderShaderGL, BrokenShaderFallsBackAndReloadKeepsTheFallback) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  testsupport::TempDir dir("render-reload");
  const std::string path = (dir / "broken.glsl").string();
  // The source goes through a file because Reload works from a path; without one it just logs that
  // the path is empty, as the fallback does further down.
  ASSERT_TRUE(testsupport::WriteFile(path, kBrokenShader));

  AssetManager assets;
  assets.Init();
  Shader& fallback = assets.shaders[0];
  fallback.Build();
  const GLuint fallbackProgram = fallback.program;
  // With a program of 0 the comparisons below could hold without any fallback having been built.
  ASSERT_NE(fallbackProgram, 0u);
  EXPECT_FALSE(fallback.usesFallback);

  ShaderSource source;
  Shader::LoadFromFile(source, path);
  Shader* broken = assets.AddShader(Shader("broken", source), path);
  testsupport::LogCapture log;
  broken->Build();
  EXPECT_TRUE(log.Contains("Failed to compile shader:\n------------------------------------\nA vertex shader "
                           "\x1b[1;33m'broken'\x1b[0m failed compiling with message:\n"));
  EXPECT_TRUE(log.Contains("Compiling shader failed. Using magenta instead. VS: 0, FS: "));
  EXPECT_TRUE(broken->usesFallback);
  EXPECT_EQ(broken->ActiveProgram(), fallbackProgram);
  EXPECT_NE(broken->GetUniformLocation("_M"), -1); // the fallback's uniforms

  // Reloading the broken shader must not delete the shared program.
  broken->Reload();
  broken->Reload();
  // glIsProgram turns false once a program that is not current has been deleted, so this shows the
  // shared one survived both reloads.
  EXPECT_TRUE(glIsProgram(fallbackProgram));
  EXPECT_EQ(broken->ActiveProgram(), fallbackProgram);
  broken->DeleteProgram();
  EXPECT_TRUE(glIsProgram(fallbackProgram));

  // A rebuilt fallback is what failed shaders draw with from then on.
  broken->Build();
  fallback.Reload();
  EXPECT_TRUE(log.Contains("Attempting to reload shader but path is empty."));
  ASSERT_NE(fallback.program, 0u);
  // The driver may hand out a freed number again. Old 3 and new 3 passes; old 3 still alive beside
  // new 5 fails, as the old program would have leaked.
  EXPECT_FALSE(glIsProgram(fallbackProgram) && fallback.program != fallbackProgram);
  // broken was built before the fallback's reload, so it must look the program up through the
  // fallback and not hold a copied number.
  EXPECT_EQ(broken->ActiveProgram(), fallback.program);
  broken->Bind();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), fallback.program);

  // Shutdown deletes the fallback's program exactly once.
  log.Clear();
  // Copied first, since unloading may clear the field.
  const GLuint finalProgram = fallback.program;
  glUseProgram(0); // a current program is only flagged for deletion
  assets.UnloadGpuObjects();
  EXPECT_FALSE(glIsProgram(finalProgram));
  // glDeleteProgram on a number already freed raises GL_INVALID_VALUE, so a second delete would
  // show here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The driver's logs count their NUL: what is logged must be the text alone.
TEST(RenderShaderGL, CompileAndLinkLogsHoldOnlyTheDriverText) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // Compiles, but the called function is defined nowhere: only the link fails.
  const std::string undefinedCall =
      "#version 330 core\nvoid f();\nvoid main() { f(); gl_Position = vec4(0); }\n";
  const std::string solid = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n";
  struct Case {
    const char* name;
    std::string vertex, fragment;
    const char* prefix;
    bool trimmed; // compile logs lose their trailing blanks, link logs are kept as read
  } cases[] = {
      {"compile", "#version 330 core\nvoid main() { nonsense }\n", solid, "failed compiling with message:\n",
       true},
      {"link", undefinedCall, solid, "Shader linking error detected for link: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    Shader shader(c.name, ShaderSource{"", c.vertex, c.fragment});
    shader.Build();
    EXPECT_TRUE(shader.usesFallback);
    std::string driverText;
    for (const std::string& m : log.Messages(spdlog::level::err)) {
      const size_t at = m.find(c.prefix);
      // Cuts off everything up to the end of the prefix and leaves the driver's words. With
      // several matches the last one stays.
      if (at != std::string::npos) driverText = m.substr(at + std::strlen(c.prefix));
    }
    // Validation must not have wiped the reasons of a failed link.
    ASSERT_FALSE(driverText.empty());
    EXPECT_EQ(driverText.find('\0'), std::string::npos);
    if (c.trimmed) {
      // For "abc" the last non-blank is at 2, and 2 + 1 equals the size 3. For "abc\n" the size is
      // 4 and the check fails.
      EXPECT_EQ(driverText.find_last_not_of(" \n\r\t\f\v") + 1, driverText.size());
    }
  }
}

TEST(RenderShaderGL, EmptyStagesReportBothAndUseTheFallback) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  AssetManager assets;
  assets.Init();
  assets.shaders[0].Build();
  testsupport::LogCapture log;
  Shader empty("nothing", ShaderSource{});
  // An empty vertex stage must not end the build early: the fragment stage is still tried, so one
  // run reports both.
  empty.Build();
  EXPECT_TRUE(
      log.Contains("You are attempting to compile vertex shader of nothing, but the source text is empty!"));
  EXPECT_TRUE(log.Contains(
      "You are attempting to compile fragment shader of nothing, but the source text is empty!"));
  EXPECT_TRUE(log.Contains("Compiling shader failed. Using magenta instead. VS: 0, FS: 0"));
  EXPECT_EQ(empty.ActiveProgram(), assets.shaders[0].program);
}

TEST(RenderShaderGL, DebugLinesBeforeTheStoreShareOneFallback) {
  KESTRAVEL_OWN_PROCESS("the debug lines' fallback shader before any asset store of the process");
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  // The window's set-up may already have initialised the lines.
  if (!DebugDraw::IsInited()) DebugDraw::Init(64);
  ASSERT_NE(gFallbackShader, nullptr);
  // Taken before the store exists, so the later equality shows that the store took over this
  // program instead of building a second one.
  const GLuint early = gFallbackShader->program;
  EXPECT_NE(early, 0u);
  EXPECT_FALSE(DebugDraw::LineShader().usesFallback);
  EXPECT_NE(DebugDraw::LineShader().GetUniformLocation("_VP"), -1);

  AssetManager assets;
  assets.Init();
  EXPECT_EQ(gFallbackShader, &assets.shaders[0]);
  EXPECT_EQ(assets.shaders[0].program, early); // adopted, already built
  EXPECT_EQ(assets.materials[0].shader, &assets.shaders[0]);

  // A second Init only logs.
  testsupport::LogCapture log;
  DebugDraw::Init(64);
  EXPECT_TRUE(log.Contains("Attempting to init DebugDraw multiple times, it has already been inited"));
}

TEST(RenderShaderGL, DebugLinesDrawOverTheScene) {
  ASSERT_TRUE(testsupport::OpenEngineWindow());
  if (!DebugDraw::IsInited()) DebugDraw::Init(64);
  // Target and viewport are set here because an earlier test may have left others bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 800, 600);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A vertical line through the middle of the view in clip space.
  DebugDraw::Line({0, -1, 0}, {0, 1, 0}, {0, 1, 0, 1});
  // With the identity matrix the positions are already clip coordinates: x = 0 lands at (0 + 1) *
  // 400 = 400 in a view 800 wide.
  DebugDraw::Render(glm::mat4(1));
  EXPECT_TRUE(DebugDraw::Vertices().empty());
  glFinish();
  bool found = false;
  // 400 is the border between pixel columns 399 and 400, and which one gets the line is up to the
  // rasteriser, so a few columns around it are tried.
  for (int x = 398; x <= 401 && !found; ++x)
    found = testsupport::ColorNear(testsupport::ReadPixel(x, 300), {0, 255, 0});
  EXPECT_TRUE(found);
  // A column far from the line must keep the clear colour; otherwise a view filled with green
  // would pass too.
  EXPECT_TRUE(testsupport::ColorNear(testsupport::ReadPixel(100, 300), {0, 0, 0}));
}

} // namespace
