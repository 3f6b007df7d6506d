// The drivetrain on its own: no physics world, the car record supplies the
// road speed and contact state that the wheel code would write.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "car_controller.h"
#include "default_car.h"
#include "physics_car.h"

namespace {

constexpr float kDt = 0.0025f;

struct Drivetrain : ::testing::Test {
  PhysicsCar pcar;
  CarController car;

  void SetUp() override {
    car.pcar = &pcar;
    pcar.contactCount = 4;
    pcar.surface.tireCMult = 1.0f;
    car.ComputeGearing();
  }
  // The default car in a gear at full throttle, clutch engaged.
  void DefaultCarInGear(int gear) {
    ApplyDefaultCar(pcar, car);
    car.ComputeGearing();
    car.gear = gear;
    car.clutchInput = 1.0f;
    car.throttleInput = 1.0f;
  }
  // The drivetrain's four steps with a given road speed (straight-line travel).
  void Step(float forwardVelocity, int subSteps = 1) {
    for (int i = 0; i < subSteps; ++i) {
      pcar.forwardVelocity = forwardVelocity;
      car.bodySpeed = std::abs(forwardVelocity);
      car.StepDrivetrain(kDt);
    }
  }
};

TEST(SampleCurveTest, EndsInterpolationAndNaN) {
  const float table[5] = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
  struct Case {
    float t;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c : std::vector<Case>{{-1.0f, 0.0f},
                                         {0.0f, 0.0f},
                                         {0.25f, 1.0f},
                                         {0.375f, 1.5f},
                                         {0.625f, 3.0f},
                                         {0.999999f, 7.999996f},
                                         {1.0f, 8.0f},
                                         {5.0f, 8.0f},
                                         {inf, 8.0f},
                                         {-inf, 0.0f},
                                         {nan, 0.0f}}) {
    EXPECT_NEAR(SampleCurve(table, 5, c.t), c.expected, 1e-4f) << "t = " << c.t;
  }
  EXPECT_EQ(SampleCurve(table, 0, 0.5f), 0.0f);
  EXPECT_EQ(SampleCurve(nullptr, 5, 0.5f), 0.0f);
}

TEST(DefaultCarTorque, TableFitsTheEditorAndPowerMultCarriesItsScale) {
  // The tuning window edits each point within 0..1: the shipped curve peaks at 1.
  float peak = 0.0f;
  for (float v : defaultcar::engineTorque) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    peak = std::max(peak, v);
  }
  EXPECT_EQ(peak, 1.0f);
  // Full-throttle engine torque of the tuned car (what the handling figures hold).
  const struct {
    float engineSpeed, torque;
  } cases[] = {{0.0f, 0.328f}, {3.0f / 19.0f, 0.451f}, {11.0f / 19.0f, 0.656f}, {0.5f, 0.640625f}, {1.0f, 0.574f}};
  for (const auto& c : cases)
    EXPECT_NEAR(SampleCurve(defaultcar::engineTorque.data(), 20, c.engineSpeed) * defaultcar::powerMult, c.torque,
                1e-5f)
        << "engine speed " << c.engineSpeed;
}

TEST(PlotHistoryTest, FillsFromIndexOneThenScrolls) {
  PlotHistory h;
  ASSERT_EQ(h.values.size(), 256u);
  h.Push(5.0f);
  EXPECT_EQ(h.index, 1);
  EXPECT_EQ(h.values[1], 5.0f);
  for (int i = 0; i < 300; ++i)
    h.Push(static_cast<float>(i));
  EXPECT_EQ(h.index, 255);
  EXPECT_EQ(h.values.size(), 256u);
  EXPECT_EQ(h.values.back(), 299.0f);
  EXPECT_EQ(h.values[254], 298.0f);
}

TEST_F(Drivetrain, GearingFiguresOfThePartsGearbox) {
  PhysicsCar defaults; // wheel radius 0.3
  CarController c;
  c.pcar = &defaults;
  c.ComputeGearing();
  EXPECT_NEAR(c.speedScale, 123.60f, 0.01f);
  // Redline speed in first gear and the automatic up-shift speed (7500 rpm).
  const float first = c.gearRatios[2] * c.gearFinalRatio;
  EXPECT_NEAR(c.speedScale / first, 15.45f, 0.01f);
  EXPECT_NEAR(c.speedScale / first * 7500.0f / 8500.0f, 13.63f, 0.01f);

  // The default car: the same formula with its own wheel.
  const float expected = defaultcar::wheelRadius * 2.0f * 3.1415927f * 141.66667f /
                         (defaultcar::gearRatios[7] * defaultcar::gearFinalRatio) * 1.2f;
  ApplyDefaultCar(pcar, car);
  car.ComputeGearing();
  EXPECT_FLOAT_EQ(car.speedScale, expected);
}

TEST_F(Drivetrain, ZeroTorqueTableIdlesAndThrottleDoesNothing) {
  car.gear = CarController::kNeutral;
  car.throttleInput = 1.0f;
  for (int i = 0; i < 400; ++i) {
    Step(0.0f);
    EXPECT_LE(car.engineSpeed, 0.2f);
    EXPECT_GE(car.engineSpeed, 0.15f);
  }
  EXPECT_EQ(car.debug_throttleTorque, 0.0f);

  // In gear, full throttle and no throttle give the same drivetrain.
  CarController idle = car;
  for (CarController* c : {&car, &idle}) {
    c->gear = CarController::kFirst;
    c->clutchInput = 1.0f;
  }
  idle.throttleInput = 0.0f;
  for (int i = 0; i < 400; ++i) {
    for (CarController* c : {&car, &idle}) {
      pcar.forwardVelocity = 1.0f;
      c->bodySpeed = 1.0f;
      c->StepDrivetrain(kDt);
    }
  }
  EXPECT_EQ(car.engineSpeed, idle.engineSpeed);
  EXPECT_EQ(car.driveshaftSpeed, idle.driveshaftSpeed);
}

TEST_F(Drivetrain, PullsAwayFromExactRest) {
  // A turning wheel on a car whose forward speed is exactly zero slips fully.
  DefaultCarInGear(CarController::kFirst);
  Step(0.0f, 40);
  ASSERT_GT(pcar.wheelAngularVelocity, 0.0f);
  EXPECT_EQ(car.slipRatio, car.slipLimit);
  EXPECT_GT(pcar.accelInput, 0.0f);

  // A still wheel at rest gives no slip and no force.
  CarController still;
  still.pcar = &pcar;
  still.ComputeGearing();
  still.gear = CarController::kNeutral;
  pcar.forwardVelocity = 0.0f;
  still.StepDrivetrain(kDt);
  EXPECT_EQ(still.slipRatio, 0.0f);
  EXPECT_EQ(pcar.accelInput, 0.0f);
}

TEST_F(Drivetrain, NeutralDecouplesAndFollowsTheRoad) {
  car.gear = CarController::kNeutral;
  car.clutchInput = 1.0f;
  car.driveshaftSpeed = 0.1f;
  car.brakeInput = 0.5f;
  Step(5.0f);
  EXPECT_GT(car.desiredSpeed, 0.0f);
  EXPECT_FLOAT_EQ(car.driveRoadImpulse,
                  -pcar.accelInput * car.driveImpulseMult * 0.4f - pcar.brakeMult * car.brakeInput);
  Step(-5.0f);
  EXPECT_EQ(car.coupling, 0.0f);
  EXPECT_TRUE(car.IsNeutral());
  EXPECT_LT(car.desiredSpeed, 0.0f); // follows the sign of the road speed
  // Rolling backwards: the road load follows the direction of travel.
  EXPECT_FLOAT_EQ(car.driveRoadImpulse,
                  pcar.accelInput * car.driveImpulseMult * 0.4f - pcar.brakeMult * car.brakeInput);
  EXPECT_EQ(car.transEngineDiff, 0.0f);
}

TEST_F(Drivetrain, ReverseSpinsTheWheelsBackwards) {
  DefaultCarInGear(CarController::kReverse);
  Step(0.0f, 200);
  EXPECT_LT(car.overallRatio, 0.0f);
  EXPECT_LT(car.desiredSpeed, 0.0f);
  EXPECT_LT(pcar.wheelAngularVelocity, 0.0f);
  EXPECT_LT(pcar.accelInput, 0.0f);
}

TEST_F(Drivetrain, StallGuardOpensTheClutchInFirstGearAndWithManualShifting) {
  struct Case {
    int gear;
    bool autoShifting;
    float brake;
    float engineSpeed;
    bool opened;
  };
  for (const Case& c : std::vector<Case>{{CarController::kFirst, true, 1.0f, 0.2f, true},
                                         {CarController::kFirst + 2, false, 0.5f, 0.2f, true},
                                         {CarController::kFirst + 2, true, 1.0f, 0.2f, false},
                                         {CarController::kFirst, true, 0.0f, 0.2f, false},
                                         {CarController::kFirst, true, 1.0f, 0.5f, false}}) {
    CarController c2;
    c2.pcar = &pcar;
    c2.ComputeGearing();
    c2.gear = c.gear;
    c2.autoShifting = c.autoShifting;
    c2.brakeInput = c.brake;
    c2.engineSpeed = c.engineSpeed;
    c2.driveshaftSpeed = c.engineSpeed / (c2.gearRatios[c.gear] * c2.gearFinalRatio);
    c2.clutchInput = 1.0f;
    pcar.forwardVelocity = 1.0f;
    c2.StepDrivetrain(kDt);
    EXPECT_EQ(c2.clutchInput == 0.0f, c.opened) << "gear " << c.gear << " auto " << c.autoShifting;
  }
}

TEST_F(Drivetrain, ShiftToGearClampsAndPlaysTheMatchingClip) {
  std::vector<bool> played;
  car.playShiftClip = [&](bool up, const glm::vec3&, const glm::vec3&) { played.push_back(up); };
  car.gear = 7;
  car.ShiftToGear(8);
  EXPECT_EQ(car.gear, 7);
  car.gear = 0;
  car.ShiftToGear(-1);
  EXPECT_EQ(car.gear, 0);
  EXPECT_TRUE(played.empty());

  car.ShiftToGear(3); // no body: still plays, at the origin
  car.ShiftToGear(2);
  car.ShiftToGear(100);
  EXPECT_EQ(car.gear, 7);
  EXPECT_EQ(played, (std::vector<bool>{true, false, true}));

  CarController bare; // no car, no clip hook
  bare.ShiftToGear(4);
  EXPECT_EQ(bare.gear, 4);
}

TEST_F(Drivetrain, AutomaticShiftingRules) {
  ApplyDefaultCar(pcar, car);
  car.ComputeGearing();
  car.clutchInput = 1.0f;
  const float upSpeed = [&](int g) { return car.speedScale / (car.gearRatios[g] * car.gearFinalRatio); }(2) *
                        7500.0f / 8500.0f;

  // Neutral and reverse never shift, whatever the speed.
  for (int g : {CarController::kReverse, CarController::kNeutral}) {
    car.gear = g;
    car.shiftTimer = 10.0f;
    Step(upSpeed * 3.0f, 10);
    EXPECT_EQ(car.gear, g);
  }

  // Airborne: the timer stands still and nothing shifts.
  car.gear = CarController::kFirst;
  car.shiftTimer = 0.1f;
  pcar.contactCount = 0;
  Step(upSpeed + 1.0f, 400);
  EXPECT_EQ(car.shiftTimer, 0.1f);
  EXPECT_EQ(car.gear, CarController::kFirst);

  // With the timer run out, the clutch must be engaged above 0.8 to shift.
  pcar.contactCount = 4;
  car.shiftTimer = 10.0f;
  car.clutchInput = 0.8f;
  Step(upSpeed + 1.0f);
  EXPECT_EQ(car.gear, CarController::kFirst);
  EXPECT_FLOAT_EQ(car.shiftTimer, 10.0f + kDt);
  car.clutchInput = 0.81f;
  Step(upSpeed + 1.0f);
  EXPECT_EQ(car.gear, CarController::kFirst + 1);
  car.gear = CarController::kFirst;
  car.clutchInput = 1.0f;
  car.shiftTimer = 0.1f;

  // On the ground the timer must pass 0.5 s first.
  pcar.contactCount = 4;
  int subSteps = 0;
  while (car.gear == CarController::kFirst && subSteps < 1000) {
    Step(upSpeed + 1.0f);
    ++subSteps;
  }
  // 0.1 s on the timer, 0.4 s more to reach 0.5, then the first step past it.
  EXPECT_NEAR(subSteps, 161, 1);
  EXPECT_EQ(car.gear, CarController::kFirst + 1);
  EXPECT_LE(car.shiftTimer, kDt);

  // A replay with frames keeps the gear.
  car.isReplayPlaying = [] { return true; };
  car.shiftTimer = 10.0f;
  Step(0.5f, 10);
  EXPECT_EQ(car.gear, CarController::kFirst + 1);
  car.isReplayPlaying = nullptr;

  // Down from second to first at low revs, but never below first.
  car.shiftTimer = 10.0f;
  Step(0.5f, 1);
  EXPECT_EQ(car.gear, CarController::kFirst);
  car.shiftTimer = 10.0f;
  Step(0.5f, 1);
  EXPECT_EQ(car.gear, CarController::kFirst);

  // A gear from a file far past the top: an up-shift at the redline stays in the top gear.
  car.gear = std::numeric_limits<int>::max();
  car.shiftTimer = 10.0f;
  Step(upSpeed * 4.0f, 1);
  EXPECT_EQ(car.gear, CarController::kTopGear);
}

TEST_F(Drivetrain, BadConfigurationValuesStayFinite) {
  struct Case {
    const char* name;
    void (*apply)(PhysicsCar&, CarController&);
  };
  const std::vector<Case> cases = {
      {"top gear ratio 0", [](PhysicsCar&, CarController& c) { c.gearRatios[7] = 0.0f; }},
      {"final ratio 0", [](PhysicsCar&, CarController& c) { c.gearFinalRatio = 0.0f; }},
      {"wheel radius 0", [](PhysicsCar& p, CarController&) { p.wheelRadius = 0.0f; }},
      {"engine inertia 0", [](PhysicsCar&, CarController& c) { c.engineInertia = 0.0f; }},
      {"drive inertia 0", [](PhysicsCar&, CarController& c) { c.driveInertia = 0.0f; }},
      {"gear from a file 99", [](PhysicsCar&, CarController& c) { c.gear = 99; }},
      {"gear from a file -7", [](PhysicsCar&, CarController& c) { c.gear = -7; }},
  };
  for (const Case& c : cases) {
    PhysicsCar p;
    CarController ctl;
    ApplyDefaultCar(p, ctl);
    ctl.pcar = &p;
    p.contactCount = 4;
    p.surface.tireCMult = 1.0f;
    ctl.gear = CarController::kFirst + 1;
    c.apply(p, ctl);
    ctl.ComputeGearing();
    ctl.clutchInput = 1.0f;
    ctl.throttleInput = 1.0f;
    for (int i = 0; i < 400; ++i) {
      p.forwardVelocity = i * 0.01f;
      ctl.bodySpeed = p.forwardVelocity;
      ctl.StepDrivetrain(kDt);
    }
    for (float v : {ctl.speedScale, ctl.engineSpeed, ctl.driveshaftSpeed, ctl.slipRatio, ctl.desiredSpeed,
                    ctl.driveRoadImpulse, ctl.overallRatio, p.accelInput, p.wheelAngularVelocity})
      EXPECT_TRUE(std::isfinite(v)) << c.name;
    EXPECT_GE(ctl.GearRatio(), -3.0f) << c.name;
  }
}

} // namespace
