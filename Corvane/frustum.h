#pragma once

#include <array>
#include <glm/glm.hpp>

// Planes (a, b, c, d) with a*x + b*y + c*z + d >= 0 inside, not normalised,
// in the order left, right, bottom, top, near, far.
struct Frustum {
  std::array<glm::vec4, 6> planes{};
  std::array<glm::vec3, 8> corners{};

  Frustum() = default;
  explicit Frustum(const glm::mat4& viewProjection);

  bool IsBoxVisible(const glm::vec3& min, const glm::vec3& max) const;
};
