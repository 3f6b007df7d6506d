#pragma once

// Tuning of the kick, trail and collision particles.
struct ParticleSettings {
  float startScale = 0.1f;
  float endScale = 0.8f;
  float startLifetime = 0.6f;
  float inheritVelocityFactor = 1.0f;
  float velocityUpBend = 0.3f;
  int emitPerFrame = 2;
  float randomSpreadMult = 1.0f;
  float slipEmitLimit = 0.2f;
  float speedMult = 8.0f;
  float velocitySlipMult = 3.0f;
  float velocitySlipFactorLimit = 2.0f;
  float gravityMult = 0.5f;
  float velocityDampingMult = 4.0f;
  float emitHeightOffset = 0.01f;
  // Trails pass between the chase camera and the car within about half a
  // second: short-lived and slow-growing, they stay a haze behind the car
  // rather than a wall over it.
  float trailLifetime = 1.0f;
  float trailGrowthMult = 0.5f;
  float collisionGrowthMult = 6.0f;
  float collisionLifetime = 0.3f;
  float collisionSlowDown = 2.0f;
};
