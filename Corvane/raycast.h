#pragma once

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

// Result of a closest-hit ray query.
struct RaycastHit {
  float hitFraction = 1.0f;
  const btCollisionObject* collisionObject = nullptr;
  int collisionFilterGroup = 1;
  int collisionFilterMask = -1;
  unsigned flags = 0;
  glm::vec3 rayFromWorld{0.0f};
  glm::vec3 rayToWorld{0.0f};
  glm::vec3 hitNormalWorld{0.0f};
  glm::vec3 hitPointWorld{0.0f};
  int triangleIndex = 0;

  bool HasHit() const { return collisionObject != nullptr; }
};

// Keeps the closest hit, its world-space normal and, on triangle meshes, the triangle index.
class RaycastCallback : public btCollisionWorld::RayResultCallback {
public:
  glm::vec3 hitNormalWorld{0.0f};
  int triangleIndex = 0;

  explicit RaycastCallback(int mask);
  ~RaycastCallback() override = default;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override;
};
