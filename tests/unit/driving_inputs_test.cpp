#include <gtest/gtest.h>

#include "car_controller.h"
#include "driving_inputs.h"

TEST(DrivingInputs, PedalKeysMoveByTenTimesTheScaledFrameTime) {
  DrivingInputs in;
  StepPedalKeys(in, true, false, false, 0.016f);
  EXPECT_NEAR(in.throttleKey, 0.16f, 1e-6f);
  EXPECT_EQ(in.brakeKey, 0.0f);
  EXPECT_NEAR(in.clutchKey, 0.16f, 1e-6f); // rises towards engaged while not held
  StepPedalKeys(in, false, false, false, 0.016f);
  EXPECT_NEAR(in.throttleKey, 0.0f, 1e-6f);

  // Held long enough, every value stays inside [0, 1].
  for (int i = 0; i < 100; ++i)
    StepPedalKeys(in, true, true, false, 0.05f);
  EXPECT_EQ(in.throttleKey, 1.0f);
  EXPECT_EQ(in.brakeKey, 1.0f);
  EXPECT_EQ(in.clutchKey, 1.0f);
  StepPedalKeys(in, true, true, true, 0.05f);
  EXPECT_NEAR(in.clutchKey, 0.5f, 1e-6f);

  // A paused frame (scaled dt 0) leaves them where they are.
  const DrivingInputs before = in;
  StepPedalKeys(in, false, false, false, 0.0f);
  EXPECT_EQ(in.throttleKey, before.throttleKey);
  EXPECT_EQ(in.clutchKey, before.clutchKey);
}

TEST(DrivingInputs, AxesReturnToRestWhenTheJoystickGoesAway) {
  DrivingInputs in;
  UpdateAxisValues(in, true, -0.5f, 0.25f, 1.0f);
  EXPECT_EQ(in.steerAxis, -0.5f);
  EXPECT_EQ(in.brakeAxis, 0.25f);
  EXPECT_EQ(in.throttleAxis, 1.0f);
  UpdateAxisValues(in, false, -0.5f, 0.25f, 1.0f);
  EXPECT_EQ(in.steerAxis, 0.0f);
  EXPECT_EQ(in.brakeAxis, 0.0f);
  EXPECT_EQ(in.throttleAxis, 0.0f);
}

TEST(DrivingInputs, CarInputsAreClampedAndHeldBeforeTheStart) {
  struct Case {
    DrivingInputs in;
    bool hold;
    float steer, brake, throttle, clutch;
  };
  const Case cases[] = {
      // Keys and axes add up; the sum is clamped.
      {{0.75f, 0.5f, 0.0f, 1.0f, 0.5f, 0.75f, 0.0f}, false, 1.0f, 0.0f, 1.0f, 1.0f},
      // An axis bound without normalising rests at -1: the pedal reads 0, not -1.
      {{0.0f, 0.0f, 0.0f, 1.0f, -1.0f, -1.0f, -1.0f}, false, -1.0f, 0.0f, 0.0f, 1.0f},
      // Before the start: full brake and an open clutch whatever is pressed.
      {{0.25f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, true, 0.25f, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CarController controller;
    ApplyCarInputs(c.in, c.hold, controller);
    EXPECT_EQ(controller.steerInput, c.steer);
    EXPECT_EQ(controller.brakeInput, c.brake);
    EXPECT_EQ(controller.throttleInput, c.throttle);
    EXPECT_EQ(controller.clutchInput, c.clutch);
  }
}
