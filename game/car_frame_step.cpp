#include "car_frame_step.h"

#include <algorithm>

#include "car_controller.h"
#include "physics_car.h"

void StepCarFrame(PhysicsCar& pcar, CarController& car, float scaledDt) {
  pcar.steerInput = car.steerInput;
  // A long frame (the first after loading) would overshoot: at most the input
  // itself; a paused (or non-finite) frame leaves the drawn steering alone.
  const float k = scaledDt * 10.0f > 0.0f ? std::min(scaledDt * 10.0f, 1.0f) : 0.0f;
  pcar.visualSteer = (1.0f - k) * pcar.visualSteer + k * pcar.steerInput;
  pcar.carSlipRatio = car.slipRatio;
}
