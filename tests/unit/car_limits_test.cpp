#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "stage_limits.h"
#include "default_car.h"
#include "engine.h"
#include "game_state.h"
#include "log_capture.h"
#include "params.h"
#include "physics_callbacks.h"
#include "replay.h"
#include "timing.h"
#include "rules_world.h"
#include "temp_files.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::RulesWorld;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The game's car set and a start set as the start-up registers them, the
// shipped car applied, and the game's physics world with a flat tarmac collider.
class CarLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    game.carParams = ParamRegistry();
    RegisterAllParams();
    game.startParams = ParamRegistry();
    game.startParams.AddBoolInSection("start", "overrideStartPosition", &game.overrideStartPosition);
    game.startParams.AddVec3InSection("start", "startPosition", &game.startPosition);
    game.startParams.AddVec3InSection("start", "startRotation", &game.startRotation);
    game.checkpointCount = 0; // free roam: a reset touches no timing
    game.messages.entries.clear();
    game.slewMode = false;
    game.replay.state = Idle;
    ApplyDefaultCar(game.pcar, car);
    // At rest in neutral, whatever an earlier test left on the controls.
    car.throttleInput = car.brakeInput = car.steerInput = 0.0f;
    car.clutchInput = 1.0f;
    car.ShiftToGear(CarController::kNeutral);
    game.startPosition = {0.0f, 0.6f, 0.0f};
    game.startRotation = glm::vec3(0.0f);
  }

  // The car built where the start set puts it, on a flat collider.
  void BuildCarAtStart() {
    world = std::make_unique<RulesWorld>();
    world->AddGround(0.0f);
    CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), game.pcar, car,
                  game.startPosition, glm::quat(game.startRotation));
  }

  btRigidBody& Body() { return *game.pcar.body.body; }

  bool Said(const std::string& part) const {
    for (const HudMessage& m : game.messages.entries)
      if (m.text.find(part) != std::string::npos) return true;
    return false;
  }

  TempDir dir{"kestravel-car-limits"};
  std::unique_ptr<RulesWorld> world;
};

TEST_F(CarLimitsTest, ValuesThatCannotGiveAStableCarAreRefusedAndTheCarStaysOnItsWheels) {
  const struct {
    const char* file;
    const char* warning; // names the key
  } cases[] = {
      {"[car]\nmass = 1\n", "car:mass"}, // the compiled-in default
      {"[car]\nmass = 1e-30\n", "car:mass"},
      {"[car]\nmass = 20\n", "car:mass"}, // the dampers overshoot every sub-step
      // Springs or dampers the mass cannot carry: the value that breaks the set is named.
      {"[car]\nmass = 1200\ndampMult = 300000\n", "car:dampMult = 300000"},
      {"[car]\nspringMult = 1e9\n", "car:springMult = 1000000000"},
      {"[car]\nmass = 20\ndampMult = 300000\n", "car:dampMult = 300000"},
      {"[start]\noverrideStartPosition = 1\nstartPosition = 1e30, 0, 0\n", "start:startPosition"},
      {"[start]\nstartPosition = 0, -2e5, 0\n", "start:startPosition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ApplyDefaultCar(game.pcar, car);
    game.startPosition = {0.0f, 0.6f, 0.0f};
    const fs::path path = dir / "config.ini";
    ASSERT_TRUE(WriteFile(path, c.file));
    LogCapture log;
    LoadParamSet(game.carParams, path.string());
    ASSERT_TRUE((ParamFile{path.string(), &game.startParams}.Load()));
    EXPECT_TRUE(log.Contains(c.warning));
    EXPECT_EQ(game.pcar.mass, defaultcar::mass);
    EXPECT_EQ(game.pcar.springMult, defaultcar::springMult);
    EXPECT_EQ(game.pcar.dampMult, defaultcar::dampMult);
    EXPECT_EQ(game.startPosition, glm::vec3(0.0f, 0.6f, 0.0f));

    BuildCarAtStart();
    world->Step(static_cast<int>(2.0f / RulesWorld::kDt));
    const glm::vec3 p = game.pcar.body.GetPosition();
    EXPECT_TRUE(CarBodyOnStage(Body()));
    EXPECT_NE(Body().getActivationState(), DISABLE_SIMULATION);
    EXPECT_NEAR(p.y, 0.6f, 0.3f) << "on its wheels";
    EXPECT_FALSE(log.Contains("Overflow in AABB"));
    EXPECT_FALSE(log.Contains("Car body off the stage"));
    EXPECT_FALSE(Said("put back")) << "never loops through put-backs";
    world.reset();
  }

  // Masses the springs carry, and a start far out on a large stage, are taken.
  ASSERT_TRUE(WriteFile(dir / "ok.ini", "[car]\nmass = 400\n[start]\nstartPosition = 5000, 0.6, -9000\n"));
  LogCapture log;
  LoadParamSet(game.carParams, (dir / "ok.ini").string());
  ASSERT_TRUE((ParamFile{(dir / "ok.ini").string(), &game.startParams}.Load()));
  EXPECT_EQ(game.pcar.mass, 400.0f);
  EXPECT_EQ(game.startPosition, glm::vec3(5000.0f, 0.6f, -9000.0f));
  EXPECT_FALSE(log.Contains("Refused"));
}

TEST_F(CarLimitsTest, TheMassIsJudgedAgainstTheSpringsReadWithIt) {
  // Soft springs carry a light car; the same mass on the shipped springs is refused.
  ASSERT_TRUE(WriteFile(dir / "soft.ini", "[car]\nmass = 5\nspringMult = 100\ndampMult = 10\n"));
  LogCapture log;
  LoadParamSet(game.carParams, (dir / "soft.ini").string());
  EXPECT_EQ(game.pcar.mass, 5.0f);
  EXPECT_FALSE(log.Contains("car:mass"));

  ApplyDefaultCar(game.pcar, car);
  ASSERT_TRUE(WriteFile(dir / "stiff.ini", "[car]\nmass = 5\n"));
  LoadParamSet(game.carParams, (dir / "stiff.ini").string());
  EXPECT_EQ(game.pcar.mass, defaultcar::mass);
  EXPECT_TRUE(log.Contains("car:mass"));
  EXPECT_GT(MinimumStableCarMass(defaultcar::springMult, defaultcar::dampMult), 5.0f);
  EXPECT_LT(MinimumStableCarMass(defaultcar::springMult, defaultcar::dampMult), 100.0f);

  // Stiff dampers read with a mass that carries them are taken, in either order in the file.
  ApplyDefaultCar(game.pcar, car);
  ASSERT_TRUE(WriteFile(dir / "heavy.ini", "[car]\ndampMult = 300000\nmass = 4000\n"));
  log.Clear();
  LoadParamSet(game.carParams, (dir / "heavy.ini").string());
  EXPECT_EQ(game.pcar.dampMult, 300000.0f);
  EXPECT_EQ(game.pcar.mass, 4000.0f);
  EXPECT_FALSE(log.Contains("Refused"));
}

TEST_F(CarLimitsTest, TheStiffestSuspensionTheBoundAllowsCarriesTheCar) {
  // What the tuning window lets the springs and dampers reach: the car stands
  // on its wheels without a bounce, light or heavy.
  enum Stiff { Dampers, Springs, Both };
  for (const float mass : {100.0f, 1200.0f, 5000.0f}) {
    for (const Stiff stiff : {Dampers, Springs, Both}) {
      SCOPED_TRACE(std::to_string(mass) + " kg, stiff " + std::to_string(stiff));
      ApplyDefaultCar(game.pcar, car);
      game.messages.entries.clear();
      PhysicsCar& p = game.pcar;
      p.mass = mass;
      if (stiff == Both) p.springMult = MaximumStableSpringMult(p.mass, 0.0f) * 0.5f;
      if (stiff == Springs) p.springMult = MaximumStableSpringMult(p.mass, p.dampMult);
      if (stiff != Springs) p.dampMult = MaximumStableDampMult(p.mass, p.springMult);
      ASSERT_TRUE(CarSuspensionStable(p.mass, p.springMult, p.dampMult));
      BuildCarAtStart();
      LogCapture log;
      float highest = 0.0f;
      for (int i = 0; i < static_cast<int>(3.0f / RulesWorld::kDt); ++i) {
        world->Step();
        highest = std::max(highest, game.pcar.body.GetPosition().y);
      }
      EXPECT_FALSE(log.Contains("Car body off the stage"));
      EXPECT_FALSE(Said("put back"));
      EXPECT_LT(highest, 0.61f) << "no bounce";
      EXPECT_NEAR(game.pcar.body.GetPosition().y, 0.6f, 0.1f);
      world.reset();
    }
  }
}

TEST_F(CarLimitsTest, SaveNeverWritesAnUnstableCarSet) {
  const fs::path path = dir / "config.ini";
  const std::string text = "[car]\nmass = 1200\n";
  ASSERT_TRUE(WriteFile(path, text));
  const ParamFile file{path.string(), &game.carParams};
  game.pcar.dampMult = 300000.0f; // past every check of the window
  LogCapture log;
  EXPECT_FALSE(file.Save());
  EXPECT_TRUE(log.Contains("Not saving the car set"));
  EXPECT_EQ(testsupport::ReadFile(path), text);
  game.pcar.dampMult = defaultcar::dampMult;
  EXPECT_TRUE(file.Save());
  EXPECT_NE(testsupport::ReadFile(path).find("dampmult = 2400"), std::string::npos) << testsupport::ReadFile(path);
}

TEST_F(CarLimitsTest, ABrokenBodyIsPutBackAtTheStartBeforeThePhysicsDropsIt) {
  const struct {
    const char* name;
    glm::vec3 position, velocity, spin;
  } cases[] = {
      {"position NaN", {kNaN, 0.6f, 0.0f}, {}, {}},
      {"position 1e30", {1e30f, 0.6f, 0.0f}, {}, {}},
      {"position below the stage", {0.0f, -2e5f, 0.0f}, {}, {}},
      {"velocity 3e38", {0.0f, 0.6f, 0.0f}, {0.0f, 0.0f, 3e38f}, {}},
      {"velocity inf", {0.0f, 0.6f, 0.0f}, {kInf, 0.0f, 0.0f}, {}},
      {"spin NaN", {0.0f, 0.6f, 0.0f}, {}, {0.0f, kNaN, 0.0f}},
  };
  BuildCarAtStart();
  world->Step(500); // settled
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.messages.entries.clear();
    btTransform pose = Body().getWorldTransform();
    pose.setOrigin(ToBt(c.position));
    Body().setWorldTransform(pose);
    Body().setLinearVelocity(ToBt(c.velocity));
    Body().setAngularVelocity(ToBt(c.spin));
    LogCapture log;
    world->Step();
    EXPECT_TRUE(log.Contains("Car body off the stage")) << "an error line";
    EXPECT_FALSE(log.Messages(spdlog::level::err).empty());
    EXPECT_TRUE(Said("put back at the start"));
    EXPECT_LT(glm::length(game.pcar.body.GetPosition() - game.startPosition), 0.01f);
    // Simulated again: it settles on its wheels and stays there.
    world->Step(500);
    EXPECT_TRUE(CarBodyOnStage(Body()));
    EXPECT_NE(Body().getActivationState(), DISABLE_SIMULATION);
    EXPECT_NEAR(game.pcar.body.GetPosition().y, 0.6f, 0.3f);
    EXPECT_LT(glm::length(game.pcar.body.GetLinearVelocity()), 0.5f);
    EXPECT_FALSE(log.Contains("Overflow in AABB"));
    EXPECT_EQ(game.messages.entries.size(), 1u) << "one report per breakdown";
  }
}

TEST_F(CarLimitsTest, AStartOutsideTheStageGivesWayToTheTracksStart) {
  // A timed stage: a put-back loop would hold the clock in the countdown for good.
  game.checkpointCount = 3;
  game.trackStartPosition = {0.0f, 0.6f, 0.0f};
  game.trackStartRotation = glm::vec3(0.0f);
  const struct {
    const char* name;
    glm::vec3 start;
  } cases[] = {
      {"far out", {60000.0f, 0.6f, 0.0f}},
      {"under the lowest ground", {0.0f, -30.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.startPosition = c.start;
    game.stageFloor = 0.0f;
    game.messages.entries.clear();
    BuildCarAtStart();
    LogCapture log;
    world->Step(static_cast<int>(4.0f / RulesWorld::kDt));
    const glm::vec3 p = game.pcar.body.GetPosition();
    EXPECT_LT(glm::length(glm::vec2(p.x, p.z)), 0.05f) << "at the track's start";
    EXPECT_NEAR(p.y, 0.6f, 0.3f) << "on its wheels";
    EXPECT_LE(game.messages.entries.size(), 1u);
    EXPECT_LE(log.Messages(spdlog::level::warn).size() + log.Messages(spdlog::level::err).size(), 2u);
    EXPECT_TRUE(log.Contains("goes to the track's start"));
    EXPECT_GT(game.stageTime, 0.5f) << "the countdown ends";
    EXPECT_EQ(game.startPosition, c.start) << "the player's start is kept for the file";
    world.reset();
  }
}

TEST_F(CarLimitsTest, ACarDroppedPastTheEndOfTheStraightStageIsPutBackWithinTwoSeconds) {
  // The straight stage's ground: road and fields, 130 m wide, from 20 m behind
  // the start to 250 m past the 150 m finish; a run-off ending in the void.
  world = std::make_unique<RulesWorld>();
  world->AddStaticBox({0.0f, -0.05f, 190.0f}, {130.0f, 0.1f, 420.0f});
  game.stageFloor = LowestStaticGround(*world->World());
  EXPECT_NEAR(game.stageFloor, -0.1f, 0.05f);
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), game.pcar, car, game.startPosition,
                glm::quat(game.startRotation));
  world->Step(200);
  game.messages.entries.clear();
  // Idling on past the end of the run-off, at the drivetrain's creep.
  btTransform pose = Body().getWorldTransform();
  pose.setOrigin(btVector3(0.0f, 0.6f, 402.0f));
  Body().setWorldTransform(pose);
  Body().setLinearVelocity(btVector3(0.0f, 0.0f, 3.0f));
  LogCapture log;
  int steps = 0;
  while (steps < static_cast<int>(2.0f / RulesWorld::kDt) && !Said("Fell off the stage")) {
    world->Step();
    ++steps;
  }
  EXPECT_TRUE(Said("Fell off the stage: put back at the start"));
  EXPECT_TRUE(log.Contains("Car body fell off the stage"));
  EXPECT_LT(glm::length(game.pcar.body.GetPosition() - game.startPosition), 0.01f);
  world->Step(400);
  EXPECT_NEAR(game.pcar.body.GetPosition().y, 0.6f, 0.3f) << "standing at the start";
  EXPECT_EQ(game.messages.entries.size(), 1u);

  // A start set over the void past the run-off: the car falls once and then
  // stands at the track's own start, instead of falling from there for good.
  game.trackStartPosition = game.startPosition;
  game.startPosition = {0.0f, 0.6f, 410.0f};
  game.messages.entries.clear();
  log.Clear();
  ResetCarToStart();
  world->Step(static_cast<int>(6.0f / RulesWorld::kDt));
  EXPECT_LT(glm::length(game.pcar.body.GetPosition() - game.trackStartPosition), 0.3f);
  EXPECT_EQ(game.messages.entries.size(), 0u) << "put at the track's start straight away";
  EXPECT_TRUE(log.Contains("goes to the track's start"));
  EXPECT_EQ(game.startPosition, glm::vec3(0.0f, 0.6f, 410.0f));

  // A replay of a fall (one recorded before the guard) plays as recorded.
  game.replay.frames.assign(2, ReplayFrame{});
  for (ReplayFrame& f : game.replay.frames) {
    f.rotation[3] = 1.0f;
    f.position[1] = -40.0f;
    f.position[2] = 420.0f;
  }
  game.replay.state = Playing;
  game.messages.entries.clear();
  world->Step(400);
  EXPECT_NEAR(game.pcar.body.GetPosition().y, -40.0f, 0.5f);
  EXPECT_TRUE(game.messages.entries.empty());
  game.replay.state = Idle;
}

TEST_F(CarLimitsTest, ABodyBulletDisabledIsSimulatedAgainAfterTheStartOfStageReset) {
  game.startPosition = {0.0f, 1.5f, 0.0f}; // above its wheels' reach: a simulated car drops
  BuildCarAtStart();
  // What Bullet's bounds update does to a body whose bounds overflow: out of
  // the simulation for good (its own update would also spend its one
  // process-wide report, which other tests look for). The pose is sane again.
  Body().forceActivationState(DISABLE_SIMULATION);
  btTransform pose = Body().getWorldTransform();
  pose.setOrigin(btVector3(3.0f, 1.5f, 0.0f));
  Body().setWorldTransform(pose);
  world->Step(200);
  ASSERT_FLOAT_EQ(game.pcar.body.GetPosition().y, 1.5f) << "a disabled body stands still in the air";

  RestartStage();
  EXPECT_EQ(game.pcar.body.GetPosition(), game.startPosition);
  EXPECT_EQ(game.pcar.body.GetInterpolatedPosition(), game.startPosition) << "drawn at the start at once";
  world->Step(500);
  EXPECT_NE(Body().getActivationState(), DISABLE_SIMULATION);
  EXPECT_TRUE(CarBodyOnStage(Body()));
  EXPECT_NEAR(game.pcar.body.GetPosition().y, 0.6f, 0.3f) << "dropped onto its wheels";
  EXPECT_NEAR(game.pcar.body.GetPosition().x, 0.0f, 0.1f);
}

TEST_F(CarLimitsTest, ACarTooLightForItsSpringsIsCaughtBeforeThePhysicsDropsIt) {
  // Past the loader (the tuning window edits the mass live): the body breaks
  // every few sub-steps, yet the physics never drops it and the log says so
  // at most once a second.
  game.pcar.mass = 1.0f;
  BuildCarAtStart();
  LogCapture log;
  world->Step(static_cast<int>(3.0f / RulesWorld::kDt));
  EXPECT_TRUE(log.Contains("Car body off the stage"));
  EXPECT_FALSE(log.Contains("Overflow in AABB"));
  EXPECT_NE(Body().getActivationState(), DISABLE_SIMULATION);
  EXPECT_TRUE(std::isfinite(glm::length(game.pcar.body.GetPosition())));
  EXPECT_GE(log.Messages(spdlog::level::err).size(), 1u);
  EXPECT_LE(log.Messages(spdlog::level::err).size(), 4u);
}

} // namespace
