/*
 * Runs closest-hit ray queries against the physics world. Raycast hands Bullet a callback that
 * keeps the nearest hit so far, then copies its findings into a RaycastHit.
 */
#include "raycast.h"

#include "physics.h"

RaycastCallback::RaycastCallback(int mask) {
  m_closestHitFraction = 1.0f;
  m_collisionObject = nullptr;
  m_collisionFilterGroup = 1;
  m_collisionFilterMask = mask;
  m_flags = 0;
}

btScalar RaycastCallback::addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) {
  m_closestHitFraction = result.m_hitFraction;
  m_collisionObject = result.m_collisionObject;
  btVector3 normal = result.m_hitNormalLocal;
  // Only the rotation is applied, because a normal is a direction and must not be translated.
  if (!normalInWorldSpace) normal = m_collisionObject->getWorldTransform().getBasis() * normal;
  hitNormalWorld = ToGlm(normal);
  // A closer hit on a box or hull replaces a farther mesh hit: its index must not linger.
  triangleIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : 0;
  // Bullet clips the ray to the returned fraction, so later calls report only nearer hits.
  return result.m_hitFraction;
}

RaycastHit Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, const float& distance,
                            int mask) {
  RaycastHit hit;
  hit.collisionFilterMask = mask;
  hit.rayFromWorld = origin;
  // The ray is distance long only for a unit direction: (0, -2, 0) with distance 5 reaches 10
  // units down.
  hit.rayToWorld = origin + direction * distance;
  hit.hitPointWorld = hit.rayToWorld;
  // A zero-length ray has no direction; Bullet would divide by zero.
  const glm::vec3 delta = hit.rayToWorld - origin;
  if (!dynamicsWorld || glm::dot(delta, delta) == 0.0f) return hit;

  RaycastCallback callback(mask);
  dynamicsWorld->rayTest(ToBt(origin), ToBt(hit.rayToWorld), callback);
  hit.hitFraction = callback.m_closestHitFraction;
  hit.collisionObject = callback.m_collisionObject;
  hit.flags = callback.m_flags;
  if (hit.collisionObject) {
    hit.hitNormalWorld = callback.hitNormalWorld;
    hit.triangleIndex = callback.triangleIndex;
  }
  // From y = 10 to y = 0, a fraction of 0.25 gives y = 7.5; a miss keeps 1 and yields the ray's
  // end.
  hit.hitPointWorld = (1.0f - hit.hitFraction) * origin + hit.hitFraction * hit.rayToWorld;
  return hit;
}
