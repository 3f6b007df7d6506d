#pragma once

// What a car on a stage can have. A car outside these has been broken by
// its values, not driven there: the stage is put back rather than letting the
// physics library drop the body (it removes one whose box passes 1e6 m).

// Metres from the origin on any axis. Shipped stages span a few kilometres;
// at this distance a float still resolves about a centimetre.
inline constexpr float kMaxCarCoordinate = 100000.0f;
// m/s: far above any top speed or fall (the shipped car falls at about 140).
inline constexpr float kMaxCarSpeed = 1000.0f;
// rad/s: far above any crash spin.
inline constexpr float kMaxCarAngularSpeed = 1000.0f;

// The game's fixed physics sub-step. The suspension impulses are explicit
// per sub-step, so a body lighter than springMult x dt^2 + 2 x dampMult x dt
// (per wheel) gains energy from them every sub-step; a car set is refused
// below twice that.
inline constexpr float kCarSubStep = 0.0025f;
inline constexpr float kCarMassMargin = 2.0f;

inline float MinimumStableCarMass(float springMult, float dampMult) {
  const float dt = kCarSubStep;
  return kCarMassMargin * (springMult * dt * dt + 2.0f * dampMult * dt);
}
