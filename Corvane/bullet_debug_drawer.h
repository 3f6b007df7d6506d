/*
 * Adapter that Bullet calls back while it draws a world for debugging, turning the callbacks into
 * queued lines.
 */
#pragma once

#include <LinearMath/btIDebugDraw.h>

// Bullet's debug-draw interface on top of DebugDraw.
class BulletDebugDrawer : public btIDebugDraw {
public:
  // Bullet's bit mask of what to draw, which it reads through getDebugMode; 0 draws nothing.
  int debugMode = 0;

  ~BulletDebugDrawer() override = default;
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
  void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                        int lifeTime, const btVector3& color) override;
  void reportErrorWarning(const char* warningString) override;
  void draw3dText(const btVector3& location, const char* textString) override;
  void setDebugMode(int mode) override { debugMode = mode; }
  int getDebugMode() const override { return debugMode; }
};
