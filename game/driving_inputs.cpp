/*
 * Key values ramp from frame to frame, axis values are replaced, and both are summed and clamped
 * into the car's inputs.
 */
#include "driving_inputs.h"

#include <algorithm>

#include "car_controller.h"

namespace {
void StepTowards(float& value, bool up, float rate) {
  value = std::clamp(value + (up ? rate : -rate), 0.0f, 1.0f);
}
} // namespace

void StepPedalKeys(DrivingInputs& in, bool throttleHeld, bool brakeHeld, bool clutchHeld, float scaledDt) {
  // A full press takes 0.1 s of scaled time: at 0.02 s a frame the step is 0.2, so five frames; a
  // zero scaledDt freezes the keys.
  const float rate = scaledDt * 10.0f;
  StepTowards(in.throttleKey, throttleHeld, rate);
  StepTowards(in.brakeKey, brakeHeld, rate);
  StepTowards(in.clutchKey, !clutchHeld, rate);
}

void UpdateAxisValues(DrivingInputs& in, bool joystickPresent, float steer, float brake, float throttle) {
  if (!joystickPresent) steer = brake = throttle = 0.0f;
  in.steerAxis = steer;
  in.brakeAxis = brake;
  in.throttleAxis = throttle;
}

void ApplyCarInputs(const DrivingInputs& in, bool holdForStart, CarController& car) {
  car.steerInput = std::clamp(in.steerAxis + in.steerKey, -1.0f, 1.0f);
  car.brakeInput = std::clamp(in.brakeAxis + in.brakeKey, 0.0f, 1.0f);
  car.throttleInput = std::clamp(in.throttleAxis + in.throttleKey, 0.0f, 1.0f);
  car.clutchInput = std::clamp(in.clutchKey, 0.0f, 1.0f);
  // Comes after the sums so that it overrides them; throttle and steering still pass through.
  if (holdForStart) {
    car.brakeInput = 1.0f;
    car.clutchInput = 0.0f;
  }
}
