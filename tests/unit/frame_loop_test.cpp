#include <string>

#include <GL/glew.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "fake_input.h"
#include "input_bindings.h"

#include "engine.h"
#include "frame_loop.h"
#include "game_state.h"
#include "messages.h"

namespace {

float FixedClock() {
  return 10.0f;
}

// The first frame after loading spans the whole load: only it is clamped,
// and the scaled time follows the time scale the last frame left.
TEST(FrameLoop, FirstFrameTimeIsClampedAndTheScaleApplies) {
  FrameLoop loop;
  game.timeScale = 1.0f;
  gEngine.deltaTime = 6.5f;
  BeginFrameStage(loop);
  EXPECT_EQ(loop.dt, FrameLoop::kMaxFirstFrameTime);
  EXPECT_EQ(loop.scaledDt, FrameLoop::kMaxFirstFrameTime);

  gEngine.deltaTime = 0.25f;
  BeginFrameStage(loop);
  EXPECT_EQ(loop.dt, 0.25f);

  game.timeScale = 0.0f; // paused or frozen
  BeginFrameStage(loop);
  EXPECT_EQ(loop.dt, 0.25f);
  EXPECT_EQ(loop.scaledDt, 0.0f);
}

TEST(FrameLoop, KeyEventsGoToTheMessagesWhenAsked) {
  SetProgramClockSource(FixedClock);
  FrameLoop loop;
  gEngine.input.keyEvents = {{65, 30, 1, 0}};
  game.outputKeyEvents = false;
  BeginFrameStage(loop);
  EXPECT_TRUE(game.messages.entries.empty());
  game.outputKeyEvents = true;
  BeginFrameStage(loop);
  ASSERT_EQ(game.messages.entries.size(), 1u);
  EXPECT_EQ(game.messages.entries[0].text, "EVENT: Key: 65, action: 1, scancode: 30, mods: 0");
}

// What the last frame's GUI left decides whether this frame's rules see the keys.
TEST(FrameLoop, TheRulesSkipTheKeysWhileTheGuiTookTheKeyboard) {
  testsupport::ScopedInputDevice fake(gEngine.input);
  const bool showHUD = game.showHUD;
  game.intro = false;
  FrameLoop loop;
  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "GUI took the keyboard" : "GUI let go");
    fake.device.QueueKey(inputBindings.toggleHUD, GLFW_PRESS);
    fake.device.QueueKey(inputBindings.toggleHUD, GLFW_RELEASE);
    gEngine.input.Update();
    loop.guiTakesKeyboard = taken;
    GameRulesStage(loop);
    EXPECT_EQ(game.showHUD, taken ? showHUD : !showHUD);
  }
}

} // namespace
