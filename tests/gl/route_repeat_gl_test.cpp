// The whole game started as main starts it, then a short drive from the start
// at a fixed frame time: the same keys must give the same drive bit for bit,
// a second time in the same process (after RestartStageAfresh) and in a fresh
// process, so that benchmark routes and pictures compare from run to run.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <GLFW/glfw3.h>

#include "engine.h"
#include "fake_input.h"
#include "frame_loop.h"
#include "game_globals.h"
#include "game_state.h"
#include "input_bindings.h"
#include "particles.h"
#include "startup.h"
#include "subprocess.h"
#include "temp_files.h"
#include "timing.h"

namespace fs = std::filesystem;

namespace {

constexpr float kStep = 1.0f / 60.0f;
// Set in the fresh process this test starts: it drives and prints the pose.
constexpr const char* kChildVariable = "KESTRAVEL_ROUTE_REPEAT_CHILD";
constexpr const char* kPoseTag = "route pose: ";

void Frame(FrameLoop& loop) {
  ASSERT_TRUE(gEngine.BeginFrame());
  gEngine.deltaTime = kStep; // the wall clock's frame time would make every run another drive
  RunFrame(loop);
  gEngine.EndFrame();
}

// Every bit of the car body's pose and motion, as text.
std::string PoseText() {
  const btRigidBody& body = *game.pcar.body.body;
  const btTransform& t = body.getWorldTransform();
  std::string text;
  auto add = [&text](const btVector3& v) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%a %a %a ", double(v.x()), double(v.y()), double(v.z()));
    text += buffer;
  };
  add(t.getOrigin());
  for (int r = 0; r < 3; ++r) add(t.getBasis()[r]);
  add(body.getLinearVelocity());
  add(body.getAngularVelocity());
  return text;
}

// The countdown, then throttle with a bend to the left and a touch of brake.
// 331 frames: three frames of 1/60 s are twenty sub-steps of 1/400 s, so a
// multiple of three would end on the sub-step phase it started from, and a
// left-over step time carried into the next drive would go unseen.
std::string DriveShortRoute(FrameLoop& loop, testsupport::FakeInputDevice& device) {
  RestartStageAfresh();
  const InputBindings& b = inputBindings;
  for (int frame = 0; frame < 331; ++frame) {
    device.keys[b.throttle] = frame >= 150 && frame < 300 ? GLFW_PRESS : GLFW_RELEASE;
    device.keys[b.steerLeft] = frame >= 230 && frame < 280 ? GLFW_PRESS : GLFW_RELEASE;
    device.keys[b.brake] = frame >= 300 ? GLFW_PRESS : GLFW_RELEASE;
    Frame(loop);
  }
  return PoseText();
}

TEST(RouteRepeatGL, SameKeysGiveTheSameDriveInOneProcessAndInTwo) {
  KESTRAVEL_OWN_PROCESS("the game's whole start-up opens its own window");
  const bool child = std::getenv(kChildVariable) != nullptr;
  SeedParticleRandom();
  GameSession session;
  FrameLoop loop;
  const fs::path res = fs::path(KESTRAVEL_BINARY_DIR) / "res";
  const std::string resText = res.string(), config = (res / "config.ini").string();
  const char* argv[] = {"gl_tests", "-r", resText.c_str(), "-cfg", config.c_str()};
  ASSERT_TRUE(RunStartup(session, 5, argv)) << session.startupError;
  testsupport::ScopedInputDevice input(gEngine.input);
  Frame(loop); // the intro, whose frames step the physics too
  input.device.QueueKey(GLFW_KEY_ENTER, GLFW_PRESS);
  Frame(loop);
  input.device.QueueKey(GLFW_KEY_ENTER, GLFW_RELEASE);
  ASSERT_FALSE(game.intro);

  const std::string first = DriveShortRoute(loop, input.device);
  const glm::vec3 moved = game.pcar.GetPosition() - game.startPosition;
  EXPECT_GT(glm::length(moved), 5.0f) << "the route went nowhere";
  EXPECT_EQ(DriveShortRoute(loop, input.device), first) << "the second drive in this process differs";
  ReleaseSession(session);
  if (child) {
    std::printf("%s%s\n", kPoseTag, first.c_str());
    return;
  }

  const testsupport::TempDir dir("route-repeat");
  setenv(kChildVariable, "1", 1);
  const testsupport::ProcessResult other =
      testsupport::RunSelf("RouteRepeatGL.SameKeysGiveTheSameDriveInOneProcessAndInTwo", dir.Path());
  unsetenv(kChildVariable);
  ASSERT_EQ(other.exitCode, 0) << other.output;
  std::string otherPose;
  for (const std::string& line : testsupport::SplitLines(other.output))
    if (line.starts_with(kPoseTag)) otherPose = line.substr(std::string(kPoseTag).size());
  EXPECT_EQ(otherPose, first) << "a fresh process drove another route";
}

} // namespace
