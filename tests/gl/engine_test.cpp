#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <spdlog/fmt/fmt.h>

#include <GL/glew.h>

#include "debug_draw.h"
#include "engine.h"
#include "frame_loop.h"
#include "game_globals.h"
#include "gl_window.h"
#include "log_capture.h"
#include "scene.h"
#include "subprocess.h"
#include "test_support.h"

namespace {

std::string LastLines(const std::string& text, size_t n) {
  std::vector<std::string> lines = testsupport::SplitLines(text);
  std::string out;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
    out += lines[i] + "\n";
  return out;
}

bool EndsWith(const std::string& line, const std::string& tail) {
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Also run on its own by EngineExit below, in a fresh folder, to read its log.txt.
TEST(EngineRun, InitFramesAndScenes) {
  KESTRAVEL_OWN_PROCESS("the first engine start of the process: its assets and log lines");
  ASSERT_TRUE(testsupport::StartEngine());
  EXPECT_TRUE(gEngine.physics.initialized);
  EXPECT_TRUE(gEngine.assetManager.initialized);
  ASSERT_EQ(gEngine.assetManager.audioClips.size(), 1u) << "clip placeholder";

  testsupport::LogCapture log;
  Scene* first = gEngine.CreateScene(8);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(log.Contains("Scene already exists"));
  Scene* second = gEngine.CreateScene(16);
  EXPECT_EQ(gEngine.scene, second);
  EXPECT_EQ(second->Capacity(), 16u);
  EXPECT_TRUE(log.Contains("Scene already exists. Destroying old scene.."));

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(gEngine.BeginFrame());
    EXPECT_EQ(gEngine.scene->time, static_cast<float>(gEngine.lastTime));
    gEngine.scene->Draw();
    gEngine.EndFrame();
  }
  EXPECT_GT(gEngine.lastTime, 0.0);
  EXPECT_GE(gEngine.deltaTime, 0.0f);

  // Turning the post-process pass off reaches the scene at the next frame begin.
  gEngine.drawFrameBuffer = false;
  ASSERT_TRUE(gEngine.BeginFrame());
  EXPECT_FALSE(gEngine.scene->frameBufferEnabled);
  EXPECT_FALSE(gEngine.appliedDrawFrameBuffer);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  gEngine.EndFrame();
  // So does a scene made while it is off.
  gEngine.CreateScene(16);
  ASSERT_TRUE(gEngine.BeginFrame());
  EXPECT_FALSE(gEngine.scene->frameBufferEnabled);
  gEngine.EndFrame();

  // Lines of a frame with debug lines off are dropped.
  gEngine.drawDebugLines = false;
  ASSERT_TRUE(gEngine.BeginFrame());
  DebugDraw::Line(glm::vec3(0), glm::vec3(1), glm::vec4(1));
  gEngine.EndFrame();
  EXPECT_TRUE(DebugDraw::Vertices().empty());

  // Physics debug lines are collected after the frame's lines were drawn: they wait for the next frame.
  gEngine.drawDebugLines = true;
  gEngine.debugPhysics = true;
  gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(glm::vec3(1)), 1.0f, glm::vec3(0),
                                    glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(gEngine.BeginFrame());
  gEngine.EndFrame();
  EXPECT_FALSE(DebugDraw::Vertices().empty());
  gEngine.DestroyScene();
  EXPECT_EQ(gEngine.scene, nullptr);
}

// The frame begin clears to the colour the game handed over last frame and
// the frame loop clears again only when its fog colour is another: every
// frame still starts on this frame's fog colour, the frame of a change too.
TEST(FrameClear, EveryFrameStartsOnItsFogColour) {
  ASSERT_TRUE(testsupport::StartEngine());
  Scene* scene = gEngine.CreateScene(8);
  ASSERT_NE(scene, nullptr);
  auto centre = [] {
    unsigned char p[4] = {};
    glReadPixels(gEngine.window.settings.width / 2, gEngine.window.settings.height / 2, 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return glm::ivec3(p[0], p[1], p[2]);
  };
  FrameLoop loop;
  const struct {
    glm::vec4 fog;
    glm::ivec3 atBegin; // what the engine's own clear left
    glm::ivec3 expected;
  } frames[] = {
      {{1, 0, 0, 1}, {94, 143, 69}, {255, 0, 0}}, // the engine's green, then the first fog colour
      {{1, 0, 0, 1}, {255, 0, 0}, {255, 0, 0}},   // handed over: no second clear needed
      {{0, 0, 1, 1}, {255, 0, 0}, {0, 0, 255}},   // an edit shows in its own frame
      {{0, 0, 1, 1}, {0, 0, 255}, {0, 0, 255}},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    scene->sceneUniforms.inputColor1 = frames[i].fog;
    ASSERT_TRUE(gEngine.BeginFrame());
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre()[c], frames[i].atBegin[c], 1) << "after the frame begin";
    BeginFrameStage(loop);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre()[c], frames[i].expected[c], 1) << "after the frame stage";
    gEngine.EndFrame();
  }
  gEngine.DestroyScene();
}

TEST(EngineExit, LogEndsWithTheShutdownLines) {
  const auto dir = testsupport::MakeTempDir("engine-exit");
  testsupport::ProcessResult child = testsupport::RunSelf("EngineRun.InitFramesAndScenes", dir);
  const std::string text = testsupport::ReadFile(dir / "log.txt");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(text.find(fmt::format("Initialized Bullet. Version {}", btGetVersion())), std::string::npos);
  EXPECT_NE(
      text.find("Initialized AssetManager with capacities: mesh: 128, texture: 64, shader: 16, material: "
                "64, clips: 64"),
      std::string::npos);
  EXPECT_NE(text.find("Finished initializing engine"), std::string::npos);
  std::vector<std::string> lines = testsupport::SplitLines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(EndsWith(lines[lines.size() - 2], "[info] Shutting down..")) << LastLines(text, 3);
  EXPECT_TRUE(EndsWith(lines.back(), "[info] Goodbye! See you soon!")) << LastLines(text, 3);
}

// Only meaningful without a display: run by the test below with DISPLAY removed.
TEST(EngineNoDisplay, FailedWindowStartsNothing) {
  if (std::getenv("DISPLAY")) GTEST_SKIP() << "run without a display by EngineNoDisplayExit";
  EXPECT_NE(gEngine.InitWindow(nullptr), 0);
  gEngine.Init(); // refused without a window
  EXPECT_FALSE(gEngine.physics.initialized);
  EXPECT_FALSE(gEngine.assetManager.initialized);
}

TEST(EngineNoDisplayExit, ShutsDownOnlyWhatStarted) {
  const auto dir = testsupport::MakeTempDir("engine-nodisplay");
  testsupport::ProcessResult child =
      testsupport::RunSelf("EngineNoDisplay.FailedWindowStartsNothing", dir, {"DISPLAY", "WAYLAND_DISPLAY"});
  const std::string text = testsupport::ReadFile(dir / "log.txt");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;
  std::vector<std::string> lines = testsupport::SplitLines(text);
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_TRUE(EndsWith(lines[lines.size() - 2], "Shutting down..")) << LastLines(text, 3);
  EXPECT_TRUE(EndsWith(lines.back(), "Goodbye! See you soon!")) << LastLines(text, 3);
}
