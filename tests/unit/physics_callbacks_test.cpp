/*
 * Checks what happens inside a physics sub-step and on contacts: slew mode, replay recording and
 * playback, hit sounds, collision particles and the waking of props. A RulesWorld supplies the
 * scene and the stepping, while the results are read from the shared game and car objects and from
 * the bodies. The contact tests replace the clock, sound and particle hooks with recorders, so
 * hits are counted instead of heard or drawn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio_engine.h"
#include "game_state.h"
#include "physics_callbacks.h"
#include "resets.h"
#include "rules_world.h"

using testsupport::RulesWorld;

namespace {

// w = 1 makes the rotation the identity, since an all-zero quaternion is no rotation. The velocity
// of 4 becomes 2 at playback speed 0.5.
ReplayFrame FrameAt(float z, float time) {
  ReplayFrame f{};
  f.rotation[3] = 1.0f;
  f.position[2] = z;
  f.velocity[2] = 4.0f;
  f.stageTime = time;
  return f;
}

TEST(PhysicsTick, SlewModeHoldsTheCarAndTheDrivetrainWhileTheClockAndRecordingRun) {
  RulesWorld world;
  world.BuildBoxCar({0, 0, 0});
  game.replay.state = Recording;
  game.stageTime = 1.0f;
  car.engineSpeed = 0.0f;

  game.pcar.body.SetLinearVelocity({0, 0, 10});
  game.slewMode = true;
  world.Step(4);
  EXPECT_EQ(game.pcar.body.GetLinearVelocity(), glm::vec3(0.0f));
  EXPECT_EQ(car.engineSpeed, 0.0f) << "the controller does not run in slew mode";
  EXPECT_EQ(game.replay.frames.size(), 4u);
  // Four sub-steps of 0.0025 s move the clock by 0.01 although the car is held.
  EXPECT_NEAR(game.stageTime, 1.01f, 1e-5f);

  game.slewMode = false;
  world.Step();
  EXPECT_GT(car.engineSpeed, 0.1f) << "the controller runs again";
  EXPECT_EQ(game.replay.frames.size(), 5u);
  EXPECT_EQ(game.replay.frames[0].stageTime, 1.0f) << "a frame holds the clock before its sub-step";
}

TEST(PhysicsTick, PlaybackAppliesEachFrameThenLoopsAndResetsTheProps) {
  RulesWorld world;
  RigidBody prop = world.AddProp({10, 0, 0}, {1, 1, 1}, 5.0f);
  world.BuildBoxCar({0, 0, 0});
  // The time is 9 + z in each frame, so one expected value checks both position and clock.
  game.replay.frames = {FrameAt(1, 10), FrameAt(2, 11), FrameAt(3, 12)};
  game.replay.playbackSpeed = 0.5f;
  game.replay.StartPlayback();

  // Lifted and made solid so that the reset, which undoes both, can be seen.
  prop.SetTransform({10, 5, 0}, glm::quat(1, 0, 0, 0));
  prop.SetNoContactResponse(false);
  const float expected[] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    world.Step();
    EXPECT_EQ(game.pcar.body.GetPosition(), glm::vec3(0, 0, expected[i]));
    EXPECT_EQ(game.pcar.body.GetLinearVelocity(), glm::vec3(0, 0, 2)) << "velocity x playback speed";
    EXPECT_EQ(game.stageTime, 9.0f + expected[i]) << "the clock shows the frame's time";
    // Midway through the frames the prop still stands where it was put: the reset belongs to the
    // loop, not to each frame.
    if (i == 1) {
      EXPECT_EQ(prop.GetPosition().y, 5.0f);
    }
  }
  EXPECT_EQ(prop.GetPosition(), glm::vec3(10, 0, 0)) << "the props are reset when playback loops";
  EXPECT_TRUE(prop.body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);

  // A cursor the seek slider left past the end starts again from frame 0.
  game.replay.cursor = 17;
  world.Step();
  EXPECT_EQ(game.pcar.body.GetPosition().z, 1.0f);

  // Playing with no frames runs the clock as Idle does.
  game.replay.frames.clear();
  game.stageTime = 0.0f;
  world.Step();
  EXPECT_FLOAT_EQ(game.stageTime, RulesWorld::kDt);
}

// A box car falling onto a static slab gives hard contacts (thousands of N s).
class Contacts : public ::testing::Test {
protected:
  RulesWorld world;
  // Seconds returned by the clock hook. It changes only when a test sets it, so the contacts of
  // one drop share the same time.
  double now = 100.0;
  std::vector<float> hits;
  int particles = 0;
  AudioClip clip;

  void SetUp() override {
    world.AddStaticBox({0, -1, 0}, {40, 2, 40});
    world.BuildBoxCar({0, 1.0f, 0});
    ruleHooks.clock = [] { return Clock(); };
    current = this;
    ruleHooks.playHit = [this](AudioClip&, const glm::vec3&, float impulse) { hits.push_back(impulse); };
    ruleHooks.emitCollisionParticle = [this](const glm::vec3&) { ++particles; };
    game.hitClips = {&clip};
  }
  void TearDown() override { current = nullptr; }

  // The clock lambda captures nothing and reaches the running test through this pointer. SetUp
  // sets it and TearDown clears it, so it does not outlive the fixture.
  static Contacts* current;
  static double Clock() { return current->now; }

  // Drops the car from just above the slab at 5 m/s until it lands.
  void Drop() {
    game.pcar.body.SetTransform({0, 0.7f, 0}, glm::quat(1, 0, 0, 0));
    game.pcar.body.SetLinearVelocity({0, -5, 0});
    // 40 sub-steps are 0.1 s, about 0.5 m of travel at 5 m/s.
    world.Step(40);
  }
};
Contacts* Contacts::current = nullptr;

TEST_F(Contacts, AHardHitPlaysOneSoundAtMostEveryFifthOfASecond) {
  Drop();
  ASSERT_EQ(hits.size(), 1u) << "several contact points of one landing give one sound";
  EXPECT_GT(hits[0], 50.0f);
  EXPECT_EQ(game.lastHitTime, 100.0f);

  now = 100.2;
  Drop();
  EXPECT_EQ(hits.size(), 1u) << "exactly 0.2 s later is not more than 0.2 s";
  EXPECT_EQ(game.lastHitTime, static_cast<float>(100.2)) << "every hard hit moves the gap on";
  now = 100.3;
  Drop();
  EXPECT_EQ(hits.size(), 1u);
  // 0.7 s after the last hard hit. The drop at 100.3 stayed silent because the gap is measured
  // from the silent hit at 100.2, not from the last sound at 100.
  now = 101.0;
  Drop();
  EXPECT_EQ(hits.size(), 2u);

  // Without a "car_hit" clip nothing plays, and the gap still moves on.
  game.hitClips.clear();
  now = 102.0;
  Drop();
  EXPECT_EQ(hits.size(), 2u);
  EXPECT_EQ(game.lastHitTime, 102.0f);
}

TEST_F(Contacts, CollisionParticlesOnlyWhileParticlesAreOnAndUpdated) {
  const struct {
    bool doCollisionParticles, emitParticles, emits;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.doCollisionParticles << c.emitParticles);
    game.doCollisionParticles = c.doCollisionParticles;
    game.emitParticles = c.emitParticles;
    // The counter belongs to the fixture and would carry over from the case before.
    particles = 0;
    Drop();
    EXPECT_EQ(particles > 0, c.emits);
  }
}

TEST(Props, WakeWhenTheCarOrAnotherPropTouchesThem) {
  RulesWorld world;
  // Props rest in the air (no gravity on a ghost that does not move) until touched.
  RigidBody near = world.AddProp({0, 0, 5}, {1, 1, 1}, 5.0f);
  // Its centre is 0.9 from the first prop's, so the two boxes overlap from the start.
  RigidBody far = world.AddProp({0, 0, 5.9f}, {1, 1, 1}, 5.0f);
  RigidBody alone = world.AddProp({20, 0, 0}, {1, 1, 1}, 5.0f);
  for (RigidBody* p : {&near, &far, &alone})
    p->body->setGravity(btVector3(0, 0, 0));
  world.BuildBoxCar({0, 0, 0});
  auto ghost = [](const RigidBody& b) {
    return (b.body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
  };
  world.Step();
  EXPECT_FALSE(ghost(near) || ghost(far)) << "two props touching wake each other";
  EXPECT_TRUE(ghost(alone));

  ResetMovingObjects();
  EXPECT_TRUE(ghost(near) && ghost(far));
  EXPECT_EQ(near.GetPosition(), glm::vec3(0, 0, 5));
  // Moved out of reach, so that the car alone can wake the near prop this time.
  far.SetTransform({0, 0, 30}, glm::quat(1, 0, 0, 0));
  game.pcar.body.SetLinearVelocity({0, 0, 10});
  // Ends once the prop wakes. The bound of 400 sub-steps is one second, so a car that misses fails
  // the test instead of hanging it.
  for (int i = 0; i < 400 && ghost(near); ++i)
    world.Step();
  // Some more time lets the push show in the position.
  world.Step(40);
  EXPECT_FALSE(ghost(near)) << "the car wakes the prop it touches";
  EXPECT_GT(near.GetPosition().z, 5.0f) << "and pushes it";
  EXPECT_TRUE(ghost(alone));
}

} // namespace
