#include <gtest/gtest.h>

#include "game_state.h"
#include "game_wiring.h"
#include "random.h"

TEST(Pcg32RandomTest, KnownIncrementGivesTheReferenceSequence) {
  Pcg32Random a(0x333A31323A343900ULL);
  EXPECT_FLOAT_EQ(a.NextFloat(), 1503469310.0f * 0x1p-32f);
  EXPECT_FLOAT_EQ(a.NextFloat(), 646153530.0f * 0x1p-32f);

  // Two generators built alike agree call for call, and stay inside [0, 1].
  Pcg32Random b, c;
  EXPECT_EQ(b.increment, BuildTimeIncrement());
  for (int i = 0; i < 10000; ++i) {
    const float x = b.NextFloat();
    ASSERT_EQ(x, c.NextFloat());
    ASSERT_GE(x, 0.0f);
    ASSERT_LE(x, 1.0f);
  }
}

TEST(Pcg32RandomTest, TimeTextPacksTheLastEightBytes) {
  EXPECT_EQ(PackTimeText("23:12:49"), 0x333A31323A343900ULL);
  EXPECT_EQ(PackTimeText("00:00:00"), 0x303A30303A303000ULL);
  // The build's own time has the same shape: a digit on top, the NUL at the bottom.
  const uint64_t v = BuildTimeIncrement();
  EXPECT_EQ(v & 0xFF, 0u);
  EXPECT_EQ((v >> 48) & 0xFF, static_cast<uint64_t>(':'));
  EXPECT_EQ((v >> 24) & 0xFF, static_cast<uint64_t>(':'));
}

TEST(GameStateTest, DefaultsAloneGiveAPlayableStart) {
  EXPECT_TRUE(game.intro);
  EXPECT_FLOAT_EQ(game.stageTime, 3.0f);
  EXPECT_FLOAT_EQ(game.timeScale, 1.0f);
  EXPECT_TRUE(game.showHUD);
  EXPECT_FALSE(game.showGUI);
  EXPECT_EQ(game.bestTime, 0.0f);
  EXPECT_GE(game.messages.entries.capacity(), MessageLog::kCapacity);
  EXPECT_EQ(game.rng.state, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&game.pcar) % 16, 0u);
  EXPECT_TRUE(quickDebugValues.empty());
}

TEST(GameStateTest, WiringPointsTheCarAtTheGame) {
  WireGameHooks(car, game);
  EXPECT_EQ(car.pcar, &game.pcar);
  EXPECT_EQ(game.pcar.quickDebugValues, &quickDebugValues);
  EXPECT_EQ(game.replay.messages, &game.messages);
  ASSERT_TRUE(car.playShiftClip);
  car.playShiftClip(true, glm::vec3(0.0f), glm::vec3(0.0f)); // no clip resolved yet: nothing plays

  game.Fz = 0.25f;
  EXPECT_FLOAT_EQ(car.LoadFactor(), 0.25f);

  ASSERT_TRUE(car.isReplayPlaying);
  EXPECT_FALSE(car.isReplayPlaying());
  game.replay.state = Playing;
  EXPECT_FALSE(car.isReplayPlaying()) << "playing with no frames is not playing";
  game.replay.frames.resize(1);
  EXPECT_TRUE(car.isReplayPlaying());
  game.replay.state = Idle;
  game.replay.frames.clear();
}
