/*
 * Holds the viewer's pose and lens and the matrices made from them. Changing the pose leaves the
 * matrices stale until UpdateView, which multiplies in the projection as it stands, so a lens
 * change has to reach the projection first.
 */
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "math_constants.h"

class Camera {
public:
  static constexpr float kNear = 0.1f;
  static constexpr float kFar = 10000.0f;
  static constexpr float kDegToRad = ::kDegToRad;

  glm::vec3 position{0.0f, 1.0f, 10.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // world to camera space (inverse of the orientation)
  glm::mat4 projection{0.0f};
  glm::mat4 view{0.0f};
  glm::mat4 viewProjection{0.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 0.0f, 0.0f};
  glm::vec3 forward{0.0f, 0.0f, -1.0f};
  float fov = 90.0f; // vertical, degrees
  float aspect = 1.0f;

  Camera() = default;

  // Reads the axes back from view, so they follow the last UpdateView, not a newer rotation.
  void UpdateVectors();
  void LookAt(const glm::vec3& target, const glm::vec3& up);
  void SetDirection(const glm::vec3& direction, const glm::vec3& up);
  void MoveLocal(const glm::vec2& delta);
  void SetYawPitch(const glm::vec2& angles);
  void SetPerspective(const float& fov, const float& aspect);
  void UpdateView();
  void UpdateProjection();
};
