#include "camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {
constexpr float kEpsilon = 1e-6f;

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The right-handed look-at orientation for a direction, or false when the
// direction is zero or not finite. An up parallel to the direction is swapped
// for the world axis least aligned with it, so the result is never NaN.
bool LookAtOrientation(const glm::vec3& direction, const glm::vec3& upHint, glm::quat& out) {
  float length = glm::length(direction);
  if (!Finite(direction) || !(length > kEpsilon)) return false;
  glm::vec3 d = direction / length;
  glm::vec3 up = upHint;
  if (!Finite(up) || glm::length(glm::cross(up, d)) <= kEpsilon * glm::length(up) ||
      glm::length(up) <= kEpsilon) {
    glm::vec3 a = glm::abs(d);
    if (a.x <= a.y && a.x <= a.z)
      up = glm::vec3(1.0f, 0.0f, 0.0f);
    else if (a.y <= a.z)
      up = glm::vec3(0.0f, 1.0f, 0.0f);
    else
      up = glm::vec3(0.0f, 0.0f, 1.0f);
  }
  out = glm::quatLookAtRH(d, glm::normalize(up));
  return true;
}
} // namespace

void Camera::UpdateVectors() {
  // A view that was never built (all zero) has no inverse.
  float det = glm::determinant(view);
  if (!std::isfinite(det) || det == 0.0f) return;
  glm::mat4 m = glm::inverse(view);
  right = glm::normalize(glm::vec3(m[0]));
  up = glm::normalize(glm::vec3(m[1]));
  forward = -glm::normalize(glm::vec3(m[2]));
}

void Camera::LookAt(const glm::vec3& target, const glm::vec3& upHint) {
  glm::quat orientation;
  if (!LookAtOrientation(target - position, upHint, orientation)) return; // target at the eye
  rotation = glm::inverse(orientation);
  forward = glm::normalize(target - position);
}

void Camera::SetDirection(const glm::vec3& direction, const glm::vec3& upHint) {
  glm::quat orientation;
  if (!LookAtOrientation(direction, upHint, orientation)) return;
  rotation = glm::inverse(orientation);
  forward = direction;
}

void Camera::MoveLocal(const glm::vec2& delta) {
  UpdateVectors();
  position += right * delta.x + forward * delta.y;
}

void Camera::SetYawPitch(const glm::vec2& angles) {
  glm::quat yaw(glm::vec3(0.0f, angles.x, 0.0f));
  glm::quat pitch(glm::vec3(angles.y, 0.0f, 0.0f));
  rotation = pitch * yaw;
}

void Camera::SetPerspective(const float& newFov, const float& newAspect) {
  fov = newFov;
  aspect = newAspect;
  UpdateProjection();
}

void Camera::UpdateView() {
  view = glm::mat4_cast(rotation) * glm::translate(glm::mat4(1.0f), -position);
  viewProjection = projection * view;
}

void Camera::UpdateProjection() {
  float t = std::tan(fov * kDegToRad * 0.5f);
  projection = glm::mat4(0.0f);
  projection[0][0] = 1.0f / (aspect * t);
  projection[1][1] = 1.0f / t;
  projection[2][2] = -(kFar + kNear) / (kFar - kNear);
  projection[2][3] = -1.0f;
  projection[3][2] = -(2.0f * kFar * kNear) / (kFar - kNear);
}
