/*
 * Steps a car's engine, clutch, gearbox and driveshaft, and turns wheel slip into the drive force
 * handed to the physics body. Update samples the body's speed once, then StepDrivetrain runs
 * quarter steps in which clutch, engine, shaft, automatic shift, slip and tire force follow in
 * that order. The road load found at the end of one step drives the shaft in the next, so the
 * order matters. ComputeGearing must have run first: with speedScale at 0 the shaft asks for no
 * wheel speed.
 */
#include "car_controller.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "physics_car.h"

namespace {

float Sign(float x) {
  return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// Inertias from a tuning edit may be zero: keep the integration finite.
float SafeInertia(float inertia) {
  return inertia > 1e-6f ? inertia : 1e-6f;
}

// Revolutions per second: 8500 / 60.
constexpr float kRedlineRps = 141.66667f; // 8500 rpm
constexpr float kRedlineRpm = 8500.0f;

} // namespace

void PlotHistory::Push(float value) {
  // The index advances before the write, so the first sample lands in slot 1 and slot 0 keeps its
  // initial zero until the window scrolls. Once full, the vector keeps its 256 entries and the
  // newest is last.
  index += 1;
  if (index < kSize) {
    values[static_cast<size_t>(index)] = value;
  } else {
    values.erase(values.begin());
    values.push_back(value);
    index = kSize - 1;
  }
}

float SampleCurve(const float* values, int count, float t) {
  if (!values || count <= 0) return 0.0f;
  // NaN fails both tests below and lands on the first value.
  if (!(t > 0.0f)) return values[0];
  if (t >= 1.0f) return values[count - 1];
  // With 20 values and t = 0.5, x is 9.5: the result lies halfway between values[9] and
  // values[10].
  const float x = static_cast<float>(count - 1) * t;
  const int i = std::clamp(static_cast<int>(std::floor(x)), 0, count - 1);
  if (i >= count - 1) return values[count - 1];
  const float f = x - static_cast<float>(i);
  return values[i] + f * (values[i + 1] - values[i]);
}

float CarController::GearRatio() const {
  return gearRatios[static_cast<size_t>(std::clamp(gear, 0, kTopGear))];
}

void CarController::ComputeGearing() {
  const float top = gearRatios[kTopGear] * gearFinalRatio;
  const float radius = pcar ? pcar->wheelRadius : 0.0f;
  const float circumference = radius * 2.0f * 3.1415927f;
  // The default car gives 2.073 m x 141.67 / 2.593 x 1.2, about 136 m/s. A zero ratio or radius
  // yields infinity, NaN or 0, which the test below turns into 0.
  speedScale = circumference * kRedlineRps / top * 1.2f;
  if (!std::isfinite(speedScale) || speedScale <= 0.0f) {
    spdlog::warn("Car gearing has no top gear ratio, final ratio or wheel radius: the car cannot drive");
    speedScale = 0.0f;
  }
}

float CarController::GetSpeedRpmFraction() const {
  if (overallRatio == 0.0f) return bodySpeed / 10000.0f;
  if (speedScale <= 0.0f) return 0.0f;
  // Road speed at engine speed 1 is speedScale / overallRatio: about 17 m/s in the default first
  // gear (ratio 8). Reverse gives a negative fraction.
  return bodySpeed / (speedScale / overallRatio);
}

float CarController::LongitudinalForce(float slip) const {
  const float b = activeTireParams[0], c = activeTireParams[1], d = activeTireParams[2],
              e = activeTireParams[3];
  // Slip enters as a percentage. With the default tire, slip 0.09 gives x = 1.8 and a sine
  // argument near pi / 2, the peak of the curve.
  const float x = slip * 100.0f * b;
  return std::sin(c * std::atan(x - e * (x - std::atan(x)))) * d * LoadFactor() * longGripMult;
}

void CarController::ShiftToGear(int g) {
  const int next = std::clamp(g, 0, kTopGear);
  const int old = gear;
  gear = next;
  if (next == old) return;
  if (!playShiftClip) return;
  glm::vec3 position(0.0f), velocity(0.0f);
  if (pcar && pcar->body.body) {
    position = pcar->GetPosition();
    velocity = pcar->body.GetLinearVelocity();
  }
  playShiftClip(next > old, position, -velocity);
}

void CarController::Update(float dt) {
  bodySpeed = pcar && pcar->body.body ? glm::length(pcar->body.GetLinearVelocity()) : 0.0f;
  StepDrivetrain(dt);
}

void CarController::ForgetMotion() {
  // The header's initialisers are the reset values, so they stay in one place; a new state field
  // still has to be added to this list.
  const CarController fresh;
  throttleInput = fresh.throttleInput;
  brakeInput = fresh.brakeInput;
  clutchInput = fresh.clutchInput;
  steerInput = fresh.steerInput;
  engineSpeed = fresh.engineSpeed;
  coupling = fresh.coupling;
  driveshaftSpeed = fresh.driveshaftSpeed;
  feedback = fresh.feedback;
  gear = fresh.gear;
  overallRatio = fresh.overallRatio;
  shiftTimer = fresh.shiftTimer;
  activeTireParams = fresh.activeTireParams;
  driveRoadImpulse = fresh.driveRoadImpulse;
  slipRatio = fresh.slipRatio;
  transEngineDiff = fresh.transEngineDiff;
  debug_throttleTorque = fresh.debug_throttleTorque;
  desiredSpeed = fresh.desiredSpeed;
  forwardVelocity = fresh.forwardVelocity;
  forwardSpeed = fresh.forwardSpeed;
  bodySpeed = fresh.bodySpeed;
}

void CarController::StepDrivetrain(float dt) {
  if (pcar) pcar->brakeInput = brakeInput;
  const float m = dt * 0.25f;
  const float couplingKeep = std::clamp(1.0f - 10.0f * m, 0.0f, 1.0f);
  const float feedbackKeep = std::clamp(1.0f - 8.0f * m, 0.0f, 1.0f);
  const float wheelRadius = pcar ? pcar->SafeWheelRadius() : 0.3f;
  const float tireCMult = pcar ? pcar->surface.tireCMult : 1.0f;

  for (int step = 0; step < 4; ++step) {
    if ((!autoShifting || gear <= kFirst) && brakeInput > 0.0f && engineSpeed < 0.21f) clutchInput = 0.0f;

    // Recomputed each step because an automatic shift changes gear further down; the rest of that
    // step still uses the old ratio.
    overallRatio = GearRatio() * gearFinalRatio;
    if (engineSpeed < 0.2f) engineSpeed = 0.2f;
    const float e = engineSpeed;

    if (IsDecoupled()) {
      // Declutched, nothing links engine and shaft: neither keeps a pull.
      coupling = 0.0f;
      feedback = 0.0f;
    } else {
      // Engine speed 0.8 in a ratio of 8 matches shaft speed 0.1. A faster shaft pulls the engine
      // up and is itself held back by the same amount. The absolute ratio lets reverse work with a
      // shaft speed that is never negative.
      const float d =
          std::clamp(driveshaftSpeed - e / std::abs(overallRatio), -0.1f, 0.1f) * couplingMult * clutchInput;
      coupling += d;
      feedback -= d;
    }

    debug_throttleTorque = SampleCurve(engine_torque.data(), 20, e) * powerMult * throttleInput;

    const float a = std::clamp(debug_throttleTorque - engineSpeed * engineFriction + coupling, -1.0f, 1.0f);
    engineSpeed =
        std::clamp(engineSpeed + std::clamp(a * m / SafeInertia(engineInertia), -0.05f, 0.05f), 0.0f, 1.0f);
    coupling *= couplingKeep;

    // driveRoadImpulse still holds the previous step's load. The shaft speed stops at 0, so
    // braking can halt the shaft but not reverse it.
    const float b = std::clamp(driveRoadImpulse - driveshaftSpeed * driveFriction + feedback, -1.0f, 1.0f);
    driveshaftSpeed = std::clamp(
        driveshaftSpeed + std::clamp(b * m / SafeInertia(driveInertia), -0.05f, 0.05f), 0.0f, 1.0f);
    feedback *= feedbackKeep;

    transEngineDiff = IsNeutral() ? 0.0f : engineSpeed / overallRatio - driveshaftSpeed;

    if (autoShifting && gear > kNeutral && pcar && pcar->contactCount > 0) {
      // Taken from road speed, not engineSpeed, so wheelspin alone cannot cause an upshift.
      // Leaving the default first gear at 7500 rpm lands near 5260 in second, well above the 4000
      // downshift point, so the gearbox does not hunt.
      const float rpm = GetSpeedRpmFraction() * kRedlineRpm;
      const bool replay = isReplayPlaying && isReplayPlaying();
      if (shiftTimer <= 0.5f || clutchInput <= 0.8f || replay) {
        shiftTimer += m;
      } else if (rpm > 7500.0f) {
        // Restarting the timer blocks another shift for half a second. In top gear the clamp in
        // ShiftToGear leaves the gear alone and no clip plays.
        shiftTimer = m;
        // A gear restored from a file may sit far past the top: never overflow.
        ShiftToGear(std::min(gear, kTopGear) + 1);
      } else if (rpm < 4000.0f && gear >= 3) {
        shiftTimer = m;
        ShiftToGear(gear - 1);
      } else {
        shiftTimer += m;
      }
    }

    forwardVelocity = pcar ? pcar->forwardVelocity : 0.0f;
    forwardSpeed = std::abs(forwardVelocity);
    desiredSpeed = speedScale * driveshaftSpeed;
    // A decoupled wheel rolls with the road whatever gear is selected; only a
    // coupled reverse gear turns it backwards.
    if (IsDecoupled())
      desiredSpeed *= Sign(forwardVelocity);
    else if (overallRatio < 0.0f)
      desiredSpeed = -desiredSpeed;
    const float wheelAngularVelocity = desiredSpeed / wheelRadius;
    if (pcar) pcar->wheelAngularVelocity = wheelAngularVelocity;

    // At a standstill the ratio has no road speed to divide by: a turning
    // wheel then slips fully, so the car can pull away from exact rest.
    if (forwardVelocity == 0.0f)
      slipRatio = slipLimit * Sign(wheelAngularVelocity);
    else
      slipRatio = std::clamp((wheelRadius * wheelAngularVelocity - forwardVelocity) / forwardSpeed,
                             -slipLimit, slipLimit);

    activeTireParams = {tire_b, tire_c * tireCMult, tire_d, tire_e};
    // The force may not exceed the gap between rim and road speed: a gap of 0.1 m/s allows at most
    // 0.1, so the push fades out as the speeds meet.
    const float limit = std::abs(desiredSpeed - forwardVelocity);
    const float force = std::clamp(LongitudinalForce(slipRatio), -limit, limit);
    // Overwritten on each pass, so the last step's force is what remains after the loop.
    if (pcar) pcar->accelInput = force;

    // Decoupled, the shaft speed is the wheel speed's magnitude (its sign
    // follows the road), so the road's load turns with the direction of travel
    // too: rolling backwards in neutral spins the wheels up instead of locking them.
    driveRoadImpulse = IsDecoupled() ? -force * driveImpulseMult * 0.4f * Sign(forwardVelocity)
                                     : -force * driveImpulseMult / overallRatio;
    // The brake loads the shaft even when decoupled. With the default brakeMult of 20, a pedal at
    // 0.05 already contributes -1, the limit of the shaft's torque clamp.
    driveRoadImpulse -= (pcar ? pcar->brakeMult : 0.0f) * brakeInput;

    // At a 0.0025 s sub-step this records 32 samples a second, so a plot spans 8 s. Pushing all
    // histories together keeps their indices aligned.
    if (subStepCounter % 50 == 0) {
      telemetry.forwardVelocity.Push(forwardVelocity);
      telemetry.slipRatio.Push(slipRatio);
      telemetry.tireForce.Push(force);
      telemetry.driveRoadImpulse.Push(driveRoadImpulse);
      telemetry.desiredSpeed.Push(desiredSpeed);
      telemetry.turnRateError.Push(pcar ? pcar->turnRateError : 0.0f);
    }
    subStepCounter += 1;
  }
}
