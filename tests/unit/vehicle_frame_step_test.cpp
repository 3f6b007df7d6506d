// The game's per-frame car step: steer handed to the body, drawn steering
// smoothed over the frame's scaled time, slip ratio copied into the body.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "car_controller.h"
#include "car_frame_step.h"
#include "physics_car.h"

namespace {

TEST(CarFrameStepTest, SmoothsTheDrawnSteeringAndCopiesInputs) {
  struct Case {
    float scaledDt;
    float visualAfter; // from 0 toward a steer input of 1
  };
  const Case cases[] = {
      {0.05f, 0.5f},                                     // k = 10 dt
      {0.016f, 0.16f},                                   // a 60 Hz frame
      {1.0f, 1.0f},                                      // a long frame reaches the input, no overshoot
      {0.0f, 0.0f},                                      // paused
      {-0.1f, 0.0f},                                     // a clock running backwards moves nothing
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},   // nor does a broken one
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scaledDt);
    PhysicsCar pcar;
    CarController car;
    car.steerInput = 1.0f;
    car.slipRatio = -2.5f;
    StepCarFrame(pcar, car, k.scaledDt);
    EXPECT_EQ(pcar.steerInput, 1.0f);
    EXPECT_EQ(pcar.carSlipRatio, -2.5f);
    EXPECT_NEAR(pcar.visualSteer, k.visualAfter, 1e-6f);
  }
}

TEST(CarFrameStepTest, DrawnSteeringConvergesOnTheInput) {
  PhysicsCar pcar;
  CarController car;
  car.steerInput = -0.6f;
  for (int i = 0; i < 120; ++i)
    StepCarFrame(pcar, car, 1.0f / 60.0f);
  EXPECT_NEAR(pcar.visualSteer, -0.6f, 1e-4f);
}

} // namespace
