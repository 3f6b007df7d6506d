#pragma once

// What a car on a stage can have. A car outside these has been broken by its
// values, not driven there: it is put back at the start before the physics
// library drops the body (Bullet disables one whose bounds pass 1e6 m).
// The three bounds are the ones replay frames are checked against, with the
// same names and values; they belong in one place.

// Each world coordinate of the car body, m. Stages span a few km; at 50 km a
// float still resolves 4 mm.
inline constexpr float kMaxStageCoordinate = 50000.0f;
// Length of the car body's linear velocity, m/s: twenty times the top speed,
// still only 2.5 m per sub-step.
inline constexpr float kMaxCarSpeed = 1000.0f;
// Length of the car body's angular velocity, rad/s: 16 turns a second.
inline constexpr float kMaxCarAngularSpeed = 100.0f;

// The game's fixed physics sub-step, s. The suspension's impulses are explicit
// per sub-step, so a body lighter than springMult x dt^2 + 2 x dampMult x dt
// gains energy from its own springs and dampers every sub-step; a car set is
// refused below twice that (where the dampers stop overshooting).
inline constexpr float kCarSubStep = 0.0025f;
inline constexpr float kCarMassMargin = 2.0f;

inline float MinimumStableCarMass(float springMult, float dampMult) {
  const float dt = kCarSubStep;
  return kCarMassMargin * (springMult * dt * dt + 2.0f * dampMult * dt);
}
