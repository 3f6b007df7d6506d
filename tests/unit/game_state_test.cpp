#include <gtest/gtest.h>

#include <memory>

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
  // A fresh record: other tests in this process may have changed the global one.
  const auto fresh = std::make_unique<GameState>();
  for (const GameState* g : {fresh.get(), &game}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&g->pcar) % 16, 0u);
    EXPECT_GE(g->messages.entries.capacity(), MessageLog::kCapacity);
  }
  const GameState& g = *fresh;
  EXPECT_TRUE(g.intro);
  EXPECT_FLOAT_EQ(g.stageTime, 3.0f);
  EXPECT_FLOAT_EQ(g.timeScale, 1.0f);
  EXPECT_TRUE(g.showHUD);
  EXPECT_FALSE(g.showGUI);
  EXPECT_EQ(g.bestTime, 0.0f);
  EXPECT_EQ(g.rng.state, 0u);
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
