/*
 * Forwards Bullet's debug lines and contact points to the shared DebugDraw batch as opaque lines,
 * and its warnings to the log.
 */
#include "bullet_debug_drawer.h"

#include <spdlog/spdlog.h>

#include "debug_draw.h"

static glm::vec3 ToGlm(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

void BulletDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
  DebugDraw::Line(ToGlm(from), ToGlm(to), glm::vec4(ToGlm(color), 1.0f));
}

void BulletDebugDrawer::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar, int,
                                         const btVector3& color) {
  // The normal is drawn at its own length, so a unit normal gives a line one unit long.
  DebugDraw::Ray(ToGlm(pointOnB), ToGlm(normalOnB), glm::vec4(ToGlm(color), 1.0f));
}

void BulletDebugDrawer::reportErrorWarning(const char* warningString) {
  spdlog::error("Bullet: {}", warningString ? warningString : "");
}

void BulletDebugDrawer::draw3dText(const btVector3&, const char*) {}
