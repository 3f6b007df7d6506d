// The default car driven in a flat Bullet world, one 0.0025 s sub-step at a
// time, no window. Expected figures come from the tuning and the formulas.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "default_car.h"
#include "engine.h"
#include "game_object.h"
#include "log_capture.h"
#include "vehicle_fixture.h"

using testsupport::VehicleWorld;

namespace {

constexpr float kPi = 3.1415927f;

// Road speed at a given engine rpm in a gear, from the gearing.
float SpeedAtRpm(const CarController& c, int gear, float rpm) {
  return c.speedScale / std::abs(c.gearRatios[gear] * c.gearFinalRatio) * rpm / 8500.0f;
}

// A car settled at rest on flat tarmac, in first gear.
struct DrivingTest : ::testing::Test {
  VehicleWorld w;
  void SetUp() override {
    w.BuildCar({0, 0.6f, -1500});
    w.Settle(3.0f);
    w.car.StopBody();
    w.controller.ShiftToGear(CarController::kFirst);
  }
};

TEST_F(DrivingTest, SettlesLevelAtTheRideHeightTheSpringsPredict) {
  // Each spring carries a quarter of the weight: rideHeight - m g / (4 k).
  const float expected = defaultcar::rideHeight - defaultcar::mass * 9.81f / (4.0f * defaultcar::springMult);
  // Bounced and rolled, not stopped by hand: the springs and dampers alone bring it to rest.
  w.car.body.SetLinearVelocity({0, 0.8f, 0});
  w.car.body.body->setAngularVelocity(btVector3(0, 0, 0.6f));
  w.Settle(3.0f);
  EXPECT_EQ(w.car.contactCount, 4);
  for (const WheelState& wheel : w.car.wheels) {
    EXPECT_TRUE(wheel.hasContact);
    EXPECT_NEAR(wheel.suspensionLength, expected, 0.001f);
  }
  EXPECT_NEAR(w.Position().y, expected - defaultcar::raycastOriginHeight, 0.001f);
  EXPECT_GT(w.Up().y, 0.99999f);
  // Still: between sub-steps the velocity only holds the spring impulse that
  // cancels the next sub-step's gravity, and the car no longer moves.
  EXPECT_LT(glm::length(w.Velocity() - glm::vec3(0, 9.81f * VehicleWorld::kDt, 0)), 0.001f);
  const glm::vec3 settled = w.Position();
  w.Settle(0.5f);
  EXPECT_LT(glm::length(w.Position() - settled), 1e-4f);
}

TEST_F(DrivingTest, AutomaticGearboxShiftsOnTheFirstSubStepPastTheGearingSpeeds) {
  CarController& c = w.controller;
  const float m = VehicleWorld::kDt * 0.25f;
  w.Drive(1.0f, 0.0f);
  float lastShiftTime = -1.0f;
  float previousSpeed = 0.0f;
  int shifts = 0;
  float maxSpeed = 0.0f;
  for (int i = 0; i < 400 * 20; ++i) {
    const int before = c.gear;
    const float timerBefore = c.shiftTimer;
    w.Step();
    const float t = i * VehicleWorld::kDt;
    maxSpeed = std::max(maxSpeed, w.car.forwardVelocity);
    if (c.gear != before) {
      ++shifts;
      ASSERT_EQ(c.gear, before + 1) << "only up-shifts at full throttle";
      ASSERT_GT(before, CarController::kNeutral);
      const float up = SpeedAtRpm(c, before, 7500.0f);
      EXPECT_GT(c.bodySpeed, up) << "gear " << before;
      // The sub-step before was still below the speed, unless the timer held the shift back.
      if (timerBefore > 0.5f + 4 * m) {
        EXPECT_LE(previousSpeed, up) << "gear " << before;
      }
      if (lastShiftTime >= 0.0f) {
        EXPECT_GT(t - lastShiftTime, 0.5f);
      }
      lastShiftTime = t;
    }
    previousSpeed = c.bodySpeed;
  }
  EXPECT_EQ(shifts, 5);
  EXPECT_EQ(c.gear, CarController::kTopGear);
  // Air drag, not the redline, ends the run: after 20 s the car is still
  // short of the last gear's redline speed, which it never passes.
  const float cap = SpeedAtRpm(c, CarController::kTopGear, 8500.0f);
  EXPECT_LT(w.car.forwardVelocity, cap);
  EXPECT_LE(maxSpeed, cap * 1.005f);
}

TEST_F(DrivingTest, PullsAwayFromExactRest) {
  ASSERT_EQ(glm::length(w.Velocity()), 0.0f);
  const float z0 = w.Position().z;
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(3.0f);
  EXPECT_GT(w.car.forwardVelocity, 8.0f);
  EXPECT_GT(w.Position().z - z0, 10.0f);
  EXPECT_NEAR(w.Position().x, 0.0f, 0.05f);
}

TEST_F(DrivingTest, ManualFirstGearPlateausAtItsRedline) {
  w.controller.autoShifting = false;
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(8.0f);
  const float redline = SpeedAtRpm(w.controller, CarController::kFirst, 8500.0f);
  const float v1 = w.car.forwardVelocity;
  w.StepSeconds(2.0f);
  EXPECT_EQ(w.controller.gear, CarController::kFirst);
  EXPECT_NEAR(w.car.forwardVelocity, v1, 0.01f);
  EXPECT_NEAR(w.car.forwardVelocity, redline, redline * 0.01f);
  EXPECT_LE(w.car.forwardVelocity, redline);
}

TEST_F(DrivingTest, ReverseDrivesBackwardsUpToItsRedline) {
  w.controller.ShiftToGear(CarController::kReverse);
  const float z0 = w.Position().z;
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(8.0f);
  const float redline = SpeedAtRpm(w.controller, CarController::kReverse, 8500.0f);
  EXPECT_LT(w.Position().z - z0, -20.0f);
  EXPECT_NEAR(w.car.forwardVelocity, -redline, redline * 0.01f);
  EXPECT_EQ(w.controller.gear, CarController::kReverse);
}

TEST_F(DrivingTest, ClutchOpenCoastsWithTheWheelsFollowingTheRoadInEveryGear) {
  CarController& c = w.controller;
  for (int gear = CarController::kReverse; gear <= CarController::kTopGear; ++gear) {
    for (float direction : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << "gear " << gear << ", direction " << direction);
      const float speed = 10.0f;
      w.car.body.SetTransform({0, defaultcar::restSuspensionLength, -1500}, glm::quat(1, 0, 0, 0));
      w.car.body.ClearVelocities();
      w.car.body.SetLinearVelocity(w.Forward() * speed * direction);
      c.ShiftToGear(gear);
      c.driveshaftSpeed = speed / c.speedScale;
      c.coupling = c.feedback = 0.0f;
      w.Drive(0.0f, 0.0f, 0.0f, 0.0f);
      w.StepSeconds(2.0f);
      // Rolling on, slowed only by drag: not braked to a stop by its own wheels.
      EXPECT_GT(w.car.forwardVelocity * direction, speed * 0.9f);
      EXPECT_EQ(std::signbit(w.car.wheelAngularVelocity), direction < 0.0f);
      EXPECT_NEAR(w.car.wheelAngularVelocity * w.car.wheelRadius, w.car.forwardVelocity, 0.2f);
    }
  }
}

TEST_F(DrivingTest, DeclutchingAtFullThrottlePassesNoTorque) {
  CarController& c = w.controller;
  c.autoShifting = false;
  c.ShiftToGear(CarController::kFirst + 1);
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(3.0f);
  const float before = w.car.forwardVelocity;
  ASSERT_GT(before, 10.0f);
  w.Drive(1.0f, 0.0f, 0.0f, 0.0f);
  float fastest = before;
  for (int i = 0; i < 200; ++i) {
    w.Step();
    fastest = std::max(fastest, w.car.forwardVelocity);
  }
  // The drive command of the sub-step before the clutch opened still acts once.
  EXPECT_LT(fastest, before + 0.05f);
  EXPECT_LT(w.car.forwardVelocity, before);
  EXPECT_GT(c.engineSpeed, 0.95f) << "the free engine revs up";
}

TEST(DrivingSlipTest, LargeWheelSlipLiftsTheYawLimit) {
  // On ice the wheels spin up at once; the frame step hands the slip ratio to
  // the body, so the steering aims at the full target, not the speed's limit.
  VehicleWorld w(false);
  SurfaceTable table;
  w.AddGroundPlane(0.0f, &table[SurfaceTable::Ice]);
  w.BuildCar({0, 0.6f, 0});
  w.Settle(2.0f);
  w.controller.ShiftToGear(CarController::kFirst);
  w.Drive(1.0f, 0.0f, 0.5f);
  w.StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(w.car.carSlipRatio, w.controller.slipLimit);
  const float radius = w.car.wheelBase / std::tan(0.5f * w.car.maxSteerAngle * kPi / 180.0f);
  const float limit = std::abs(w.car.forwardVelocity) / radius;
  const float target = w.car.turnRate + w.car.turnRateError;
  ASSERT_LT(limit, 0.5f);
  EXPECT_NEAR(target, -1.0f, 1e-4f);

  // With grip the slip stays small and the limit holds the target.
  w.AddGroundPlane(0.001f, &table[SurfaceTable::Tarmac]);
  w.Drive(0.3f, 0.0f, 0.5f);
  w.StepSeconds(1.0f);
  ASSERT_LT(std::abs(w.car.carSlipRatio), 1.5f);
  const float heldLimit = std::abs(w.car.forwardVelocity) /
                          (w.car.wheelBase / std::tan(0.5f * w.car.maxSteerAngle * kPi / 180.0f));
  EXPECT_LE(std::abs(w.car.turnRate + w.car.turnRateError), heldLimit + 1e-4f);
}

TEST_F(DrivingTest, BrakesToAStopAndHolds) {
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(5.0f);
  ASSERT_GT(w.car.forwardVelocity, 20.0f);
  w.Drive(0.0f, 1.0f);
  w.StepSeconds(6.0f);
  EXPECT_LT(std::abs(w.car.forwardVelocity), 0.01f);
  const glm::vec3 stopped = w.Position();
  w.StepSeconds(3.0f);
  EXPECT_LT(glm::length(w.Position() - stopped), 0.01f);
  // Stopped in first gear with the brake held: the stall guard keeps the clutch open.
  EXPECT_EQ(w.controller.gear, CarController::kFirst);
  EXPECT_EQ(w.controller.clutchInput, 0.0f);
  EXPECT_GE(w.controller.engineSpeed, 0.19f);
}

TEST(DrivingSlopeTest, BrakeHoldsTheCarOnASlope) {
  // A 10 degree ramp rising toward +Z.
  VehicleWorld w(false);
  const float slope = 10.0f * kPi / 180.0f;
  w.AddGroundGrid(100.0f, 5.0f, slope, &w.car.surfaceTable[SurfaceTable::Tarmac]);
  const float c = std::cos(slope);
  const glm::quat pitchUp = glm::angleAxis(-slope, glm::vec3(1, 0, 0));
  w.BuildCar({0, 0.6f / c, 0}, pitchUp);
  w.controller.ShiftToGear(CarController::kFirst);
  w.Drive(0.0f, 1.0f);
  w.StepSeconds(4.0f);
  EXPECT_EQ(w.car.contactCount, 4);
  const glm::vec3 held = w.Position();
  w.StepSeconds(3.0f);
  EXPECT_LT(glm::length(w.Position() - held), 0.005f);

  // Without the brake, in neutral, the road spins the wheels up backwards and
  // the car rolls down (the driveshaft's inertia holds it back at first).
  w.controller.ShiftToGear(CarController::kNeutral);
  w.Drive(0.0f, 0.0f);
  w.StepSeconds(2.0f);
  EXPECT_LT(w.Position().z, held.z - 0.4f);
  EXPECT_LT(w.car.forwardVelocity, -0.3f);
  EXPECT_LT(w.car.wheelAngularVelocity, 0.0f);
}

TEST_F(DrivingTest, SteeringTurnsTheWayTheFrontWheelsPointAndFlipsInReverse) {
  GameObject wheelObjects[4];
  for (int i = 0; i < 4; ++i)
    w.car.wheels[i].object = &wheelObjects[i];

  struct Case {
    int gear;
    float steer;
  };
  for (const Case& k : std::vector<Case>{{CarController::kFirst + 1, 0.3f},
                                         {CarController::kFirst + 1, -0.3f},
                                         {CarController::kReverse, 0.3f},
                                         {CarController::kReverse, -0.3f}}) {
    w.car.body.SetTransform({0, defaultcar::restSuspensionLength, -1500}, glm::quat(1, 0, 0, 0));
    w.car.body.ClearVelocities();
    w.controller.ShiftToGear(k.gear);
    w.controller.driveshaftSpeed = 0.0f;
    w.Drive(1.0f, 0.0f);
    w.StepSeconds(1.5f);
    const float speed = w.car.forwardVelocity;
    ASSERT_GT(std::abs(speed), 3.0f);
    const glm::vec3 p0 = w.Position();
    w.Drive(1.0f, 0.0f, k.steer);
    w.car.visualSteer = k.steer;
    // Where the front wheel objects point, still heading straight along +Z.
    w.car.wheelAngle = 0.0f;
    w.car.UpdateWheelObjects();
    const glm::vec3 heading = wheelObjects[PhysicsCar::FrontLeft].transform.rotation * glm::vec3(0, 0, -1);
    const glm::vec3 headingFR = wheelObjects[PhysicsCar::FrontRight].transform.rotation * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(heading, headingFR), 1.0f, 1e-4f);
    w.StepSeconds(1.0f);

    // The yaw target: -2 steer, flipped by the wheels' direction of spin.
    const float travel = w.car.wheelAngularVelocity > 0 ? 1.0f : -1.0f; // direction of travel
    EXPECT_EQ(travel > 0, speed > 0);
    EXPECT_LT(w.car.turnRate * k.steer * travel, 0.0f) << "gear " << k.gear << " steer " << k.steer;

    // The car moves toward the side the front wheels point to, forwards and
    // backwards alike (the yaw flips in reverse, the path bends the same way).
    const float lateral = w.Position().x - p0.x;
    EXPECT_GT(heading.x * lateral, 0.0f) << "gear " << k.gear << " steer " << k.steer;
    // Positive steer turns toward -X, which is the car's geometric right.
    EXPECT_LT(heading.x * k.steer, 0.0f);
  }
}

TEST_F(DrivingTest, SteadySteerAtSpeedGivesASteadyTurn) {
  w.controller.autoShifting = false;
  w.controller.ShiftToGear(CarController::kFirst + 2);
  w.Drive(1.0f, 0.0f);
  w.StepSeconds(6.0f);
  ASSERT_GT(w.car.forwardVelocity, 18.0f);
  const float steer = 0.15f;
  w.Drive(0.35f, 0.0f, steer);
  w.StepSeconds(1.0f);
  std::vector<float> rates;
  float maxSide = 0.0f;
  for (int i = 0; i < 400 * 4; ++i) {
    w.Step();
    rates.push_back(w.car.turnRate);
    maxSide = std::max(maxSide, std::abs(w.car.sideVelocity));
    ASSERT_GT(w.Up().y, 0.98f);
  }
  float mean = 0.0f;
  for (float r : rates)
    mean += r;
  mean /= static_cast<float>(rates.size());
  float spread = 0.0f;
  for (float r : rates)
    spread = std::max(spread, std::abs(r - mean));
  // Target -2 steer, inside the radius limit |v| tan(steer angle) / wheelBase.
  const float radius = defaultcar::wheelBase / std::tan(steer * 30.0f * kPi / 180.0f);
  ASSERT_LT(2.0f * steer, w.car.forwardVelocity / radius);
  EXPECT_NEAR(mean, -2.0f * steer, 0.01f);
  EXPECT_LT(spread, 0.01f);
  EXPECT_LT(maxSide, 1.5f);
  EXPECT_GT(w.car.forwardVelocity, 15.0f);
}

TEST_F(DrivingTest, UnflipPutsAnUpsideDownCarBackUprightAndStill) {
  // Roll it onto its roof, heading a little to the side.
  const glm::quat heading = glm::angleAxis(0.4f, glm::vec3(0, 1, 0));
  const glm::quat roof = heading * glm::angleAxis(kPi, glm::vec3(0, 0, 1));
  w.car.body.SetTransform({0, 1.0f, -1500}, roof);
  w.car.body.ClearVelocities();
  w.controller.ShiftToGear(CarController::kNeutral);
  w.StepSeconds(3.0f);
  ASSERT_LT(w.Up().y, -0.9f);
  ASSERT_EQ(w.car.contactCount, 0);
  // No wheel on the ground: the blended surface stays all zero.
  EXPECT_EQ(w.car.surface.Values(), (std::array<float, SurfaceInfo::kValueCount>{}));
  const glm::vec3 forward = w.Forward();
  const glm::vec3 before = w.Position();

  w.car.Unflip();
  EXPECT_GT(w.Up().y, 0.9999f);
  EXPECT_NEAR(glm::dot(w.Forward(), forward), 1.0f, 1e-4f);
  EXPECT_NEAR(w.Position().y, before.y + 1.0f, 1e-5f);
  EXPECT_EQ(glm::length(w.Velocity()), 0.0f);

  w.StepSeconds(3.0f);
  EXPECT_EQ(w.car.contactCount, 4);
  EXPECT_GT(w.Up().y, 0.9999f);
  const glm::vec3 settled = w.Position();
  w.StepSeconds(1.0f);
  EXPECT_LT(glm::length(w.Position() - settled), 0.001f);
  EXPECT_NEAR(w.Position().y, defaultcar::restSuspensionLength, 0.002f);

  // Standing on its nose the heading is undefined: it still comes back upright.
  w.car.body.SetTransform({0, 3.0f, -1500}, glm::angleAxis(kPi / 2, glm::vec3(1, 0, 0)));
  w.car.Unflip();
  EXPECT_GT(w.Up().y, 0.9999f);
  EXPECT_TRUE(std::isfinite(w.Forward().x) && std::isfinite(w.Forward().z));
}

TEST_F(DrivingTest, WheelRaysPassThroughTriggersAndUntouchedPropsButTheDebugRaySeesThem) {
  // A thin checkpoint trigger and a ghost prop slab just under the car, in neutral.
  w.controller.ShiftToGear(CarController::kNeutral);
  const glm::vec3 at = w.Position();
  btBoxShape* slab = gEngine.physics.CreateBoxShape({6, 0.1f, 8});
  btTransform pose(btQuaternion::getIdentity(), btVector3(at.x, 0.2f, at.z));
  btBoxShape* wideSlab = gEngine.physics.CreateBoxShape({10, 0.1f, 8});
  RigidBody trigger = gEngine.physics.CreateRigidBodyFiltered(wideSlab, 0.0f, pose, 0x20, -67);
  trigger.SetNoContactResponse(true);
  trigger.body->setUserIndex(101);
  pose.setOrigin(btVector3(at.x, 0.3f, at.z));
  RigidBody prop = gEngine.physics.CreateRigidBodyFiltered(slab, 0.0f, pose, 0x40, -33);
  prop.SetNoContactResponse(true);
  prop.body->setUserIndex(10);

  w.StepSeconds(2.0f);
  EXPECT_EQ(w.car.contactCount, 4);
  EXPECT_NEAR(w.MeanSuspensionLength(), defaultcar::restSuspensionLength, 0.001f);
  // Beside the car, the debug ray (every mask bit) stops on the prop, and
  // past the prop's edge on the trigger.
  const RaycastHit onProp = gEngine.physics.Raycast({at.x + 2.0f, 2.0f, at.z}, {0, -1, 0}, 5.0f, -1);
  ASSERT_TRUE(onProp.HasHit());
  EXPECT_EQ(onProp.collisionObject->getUserIndex(), 10);
  const RaycastHit onTrigger = gEngine.physics.Raycast({at.x + 4.0f, 2.0f, at.z}, {0, -1, 0}, 5.0f, -1);
  ASSERT_TRUE(onTrigger.HasHit());
  EXPECT_EQ(onTrigger.collisionObject->getUserIndex(), 101);

  // Once touched, the prop responds to contacts and the wheels stand on it.
  prop.SetNoContactResponse(false);
  w.StepSeconds(2.0f);
  EXPECT_EQ(w.car.contactCount, 4);
  EXPECT_NEAR(w.Position().y, 0.35f + defaultcar::restSuspensionLength, 0.01f);
}

TEST(PhysicsCarTest, InitLogsDimensionsAndMountsTheWheels) {
  VehicleWorld w;
  PhysicsCar defaults; // the built-in values, not the default car
  testsupport::LogCapture log;
  defaults.Init(nullptr);
  EXPECT_TRUE(log.Contains("Car dims: 3 2"));
  EXPECT_EQ(defaults.wheels[0].mountPosition, glm::vec3(-1, 0, 1.5f));
  EXPECT_EQ(defaults.wheels[1].mountPosition, glm::vec3(1, 0, 1.5f));
  EXPECT_EQ(defaults.wheels[2].mountPosition, glm::vec3(-1, 0, -1.5f));
  EXPECT_EQ(defaults.wheels[3].mountPosition, glm::vec3(1, 0, -1.5f));
  EXPECT_EQ(defaults.wheels[0].partner, &defaults.wheels[1]);
  EXPECT_EQ(defaults.wheels[3].partner, &defaults.wheels[2]);

  // The default car: mounts at half the track and wheel base, as shipped.
  w.BuildCar({0, 0.6f, 0});
  for (int i = 0; i < 4; ++i) {
    const auto& m = defaultcar::wheelMounts[static_cast<size_t>(i)];
    EXPECT_EQ(w.car.wheels[i].mountPosition, glm::vec3(m[0], m[1], m[2]));
    // The hull stays inside the wheel track, so no wheel ray can touch it.
    EXPECT_GT(std::abs(m[0]), defaultcar::hullMax[0] + 0.04f);
  }
}

TEST(PhysicsCarTest, WheelObjectsDropToTheirLimitsAndMissingOnesAreSkipped) {
  VehicleWorld w;
  PhysicsCar& car = w.car;
  car.wheelRadius = 0.3f;
  car.wheelMaxHeight = -0.07f;
  car.suspensionTravel = 1.0f;
  w.BuildCar({0, 5.0f, 0});
  GameObject objects[3];
  car.wheels[0].object = &objects[0];
  car.wheels[1].object = &objects[1];
  car.wheels[2].object = nullptr; // a car model without this wheel
  car.wheels[3].object = &objects[2];
  car.wheels[0].suspensionLength = 1.0f; // in the air
  car.wheels[1].suspensionLength = 0.0f; // fully compressed
  car.wheels[3].suspensionLength = 0.5f;
  car.visualSteer = 1.0f;
  car.wheelAngle = 0.0f;
  car.UpdateWheelObjects();
  const glm::vec3 o = car.GetPosition();
  EXPECT_NEAR(objects[0].transform.position.y, o.y + car.wheels[0].mountPosition.y - 0.7f, 1e-5f);
  EXPECT_NEAR(objects[1].transform.position.y, o.y + car.wheels[1].mountPosition.y + 0.07f, 1e-5f);
  EXPECT_NEAR(objects[2].transform.position.y, o.y + car.wheels[3].mountPosition.y - 0.2f, 1e-5f);

  // Front wheels follow the steer; right-side wheels carry an extra half turn.
  const glm::vec3 axleFL = objects[0].transform.rotation * glm::vec3(1, 0, 0);
  const glm::vec3 axleFR = objects[1].transform.rotation * glm::vec3(1, 0, 0);
  const glm::vec3 axleRR = objects[2].transform.rotation * glm::vec3(1, 0, 0);
  EXPECT_NEAR(glm::dot(axleFL, axleFR), -1.0f, 1e-4f);
  EXPECT_NEAR(axleRR.x, 1.0f, 1e-4f);
  EXPECT_NEAR(std::abs(axleFL.z), std::sin(30.0f * kPi / 180.0f), 1e-4f);
}

TEST(PhysicsCarTest, ZeroWheelBaseAndFullSteerStayFinite) {
  VehicleWorld w;
  w.car.wheelBase = 0.0f;
  w.car.maxSteerAngle = 90.0f;
  w.BuildCar({0, 0.6f, 0});
  w.controller.ShiftToGear(CarController::kFirst);
  w.Drive(1.0f, 0.0f, 1.0f);
  w.StepSeconds(2.0f);
  for (float v : {w.car.turnRate, w.car.turnRateError, w.car.forwardVelocity, w.Position().x, w.Position().z})
    EXPECT_TRUE(std::isfinite(v));
}


// What a drive leaves behind in the car, the drivetrain and the physics world
// (wheel contacts and suspension, clutch pull, contact points, broadphase,
// the step clock's left-over time) must not carry into the next drive: from
// the same start with the same inputs it is then the same drive bit for bit,
// which is what lets benchmark routes and tests compare drives. Forgetting
// only one side is not enough, which shows the drive reaches both.
TEST(DriveRepeat, ForgettingCarAndWorldGivesTheSameDriveBitForBit) {
  struct Case {
    const char* name;
    bool forgetCar, forgetWorld, same;
  };
  const Case cases[] = {
      {"car and world", true, true, true},
      {"car only", true, false, false},
      {"world only", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VehicleWorld w;
    // A box beside the line, so the body's pairs and contacts come and go.
    w.AddStaticBox({3.0f, 0.5f, 12.0f}, {1.0f, 1.0f, 1.0f}, glm::quat(1, 0, 0, 0),
                   &w.car.surfaceTable[SurfaceTable::Tarmac]);
    const glm::vec3 start(0.0f, 0.6f, 0.0f);
    w.BuildCar(start);
    auto drive = [&w] {
      w.controller.ShiftToGear(CarController::kFirst);
      // 100 frames: not a multiple of the three frames after which the sub-step phase repeats.
      for (int frame = 0; frame < 100; ++frame) {
        w.Drive(1.0f, 0.0f, frame > 40 ? 0.6f : 0.0f);
        w.StepFrame(1.0f / 60.0f);
      }
      std::array<float, 12> pose{};
      const btTransform t = w.car.body.GetTransform();
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) pose[size_t(3 * r + k)] = t.getBasis()[r][k];
      for (int k = 0; k < 3; ++k) pose[size_t(9 + k)] = t.getOrigin()[k];
      return pose;
    };
    const std::array<float, 12> first = drive();
    ASSERT_GT(glm::length(w.Position() - start), 5.0f) << "the drive went nowhere";

    w.car.StopBody();
    w.car.body.SetTransform(start, glm::quat(1, 0, 0, 0));
    w.car.body.ResumeSimulation(w.World());
    if (c.forgetCar) {
      w.car.ForgetMotion();
      w.controller.ForgetMotion();
    }
    if (c.forgetWorld) gEngine.physics.ForgetHistory();
    const std::array<float, 12> second = drive();
    EXPECT_EQ(std::memcmp(first.data(), second.data(), sizeof(first)) == 0, c.same);
  }
}

} // namespace
