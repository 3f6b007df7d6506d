#pragma once

#include <glm/glm.hpp>

#include "physics.h"

// A movable prop and the world transform it had when the track was loaded.
struct MovingObject {
  RigidBody body;
  glm::vec4 basis[3]{glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 1, 0)};
  glm::vec4 origin{0.0f};
};

// The split-time display shown at each checkpoint.
struct TimingOverlay {
  float shownAt = -10000.0f;
  float holdTime = 5.0f;
  float fadeInTime = 0.1f;
  float fadeOutTime = 3.0f;
  float split = 0.0f;
  float total = 0.0f;
  float splitDelta = 0.0f;
  float totalDelta = 0.0f;
  glm::vec2 position{10.0f, 50.0f};
  bool hasNoBest = false;
};
