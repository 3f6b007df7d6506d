#pragma once

#include <cmath>

// What a car on a stage can have: values beyond these come from a damaged file
// or a broken simulation, never from driving. They lie far beyond any real
// run and far below where single-precision physics fails (Bullet disables a
// body whose bounds pass 1e6 m in one step), so a check against them refuses
// only values that would break the car.

// Each world coordinate of the car body, m. Stages span a few km; at 50 km a
// float still resolves 4 mm.
constexpr float kMaxStageCoordinate = 50000.0f;
// A world coordinate within kMaxStageCoordinate; NaN is not.
inline bool StageCoordinateInBounds(float v) {
  return std::fabs(v) <= kMaxStageCoordinate;
}
inline bool StagePointInBounds(float x, float y, float z) {
  return StageCoordinateInBounds(x) && StageCoordinateInBounds(y) && StageCoordinateInBounds(z);
}
// How far the car body may sink below the stage's lowest ground, m, before it
// counts as fallen off: deeper than any ditch a collider leaves out, and a
// fall of only about 1.5 s from the edge.
constexpr float kStageFallMargin = 10.0f;
inline bool BelowStage(float y, float stageFloor) {
  return y < stageFloor - kStageFallMargin;
}
// Length of the car body's linear velocity, m/s: twenty times the top speed
// (about 48 m/s), still only 2.5 m per 400 Hz sub-step.
constexpr float kMaxCarSpeed = 1000.0f;
// Length of the car body's angular velocity, rad/s: a car tumbling after a
// crash turns a few times a second, this is 16 turns a second.
constexpr float kMaxCarAngularSpeed = 100.0f;
// Magnitude of the smoothed steer: the steer is in [-1, 1]; the margin covers
// a replay's steer byte of -128 (-128 / 127 = -1.0079) and float rounding.
constexpr float kMaxSmoothedSteer = 1.01f;
// Time added to a running clock at every entry into slew mode, s.
constexpr float kSlewPenalty = 10000.0f;
// Magnitude of the stage clock, s. The clock starts at -3 and only grows: by
// sub-steps, unflips and slew penalties, which may be entered any number of
// times, also after the finish. The float clock stops growing at 2^38 s, where
// half its resolution exceeds the largest step, so every clock the game can
// record lies within this bound.
constexpr float kMaxStageTime = 274877906944.0f; // 2^38
static_assert(kMaxStageTime + kSlewPenalty == kMaxStageTime, "the clock can pass the bound");

// The game's fixed physics sub-step, s (the physics world runs at it). The
// suspension's impulses are explicit per sub-step, so a body lighter than
// springMult x dt^2 + 2 x dampMult x dt gains energy from its own springs and
// dampers every sub-step; a car set is refused below twice that (where the
// dampers stop overshooting). The springs weigh far more: a wheel that
// touches down mid-step gets a whole step of a stiff spring's push, and a
// spring 1/50 of the plain bound already bounces a car off the ground.
constexpr float kCarSubStep = 0.0025f;
constexpr float kCarMassMargin = 2.0f;
constexpr float kCarSpringWeight = 100.0f;

inline float MinimumStableCarMass(float springMult, float dampMult) {
  const float dt = kCarSubStep;
  return kCarMassMargin * (kCarSpringWeight * springMult * dt * dt + 2.0f * dampMult * dt);
}

// The suspension stays stable as long as the car is at least MinimumStableCarMass.
// The stiffest spring, and the strongest damper, that `mass` carries with the
// other of the two; 0 when even none would not. A hair inside the bound, so
// that the value found passes CarSuspensionStable after float rounding.
constexpr float kRoundingRoom = 0.9999f;
inline float MaximumStableSpringMult(float mass, float dampMult) {
  const float dt = kCarSubStep;
  const float room = mass / kCarMassMargin - 2.0f * dampMult * dt;
  return room > 0.0f ? room / (kCarSpringWeight * dt * dt) * kRoundingRoom : 0.0f;
}
inline float MaximumStableDampMult(float mass, float springMult) {
  const float dt = kCarSubStep;
  const float room = mass / kCarMassMargin - kCarSpringWeight * springMult * dt * dt;
  return room > 0.0f ? room / (2.0f * dt) * kRoundingRoom : 0.0f;
}
// Mass, springs and dampers together: false for NaN too.
inline bool CarSuspensionStable(float mass, float springMult, float dampMult) {
  return mass >= MinimumStableCarMass(springMult, dampMult);
}
