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
  float trailLifetime = 5.0f;
  float trailGrowthMult = 2.0f;
  float collisionGrowthMult = 6.0f;
  float collisionLifetime = 0.3f;
  float collisionSlowDown = 2.0f;
};
