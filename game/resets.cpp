#include "resets.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "car_audio.h"
#include "engine.h"
#include "game_state.h"
#include "physics_car.h"
#include "stage_limits.h"

#include <spdlog/spdlog.h>

namespace {

// Inside the stage's bounds and, once a track gave the stage a floor, over
// its ground: a car placed anywhere else is put back again at once, or falls
// and is put back a second later, for good.
bool StartOnStage(const glm::vec3& p) {
  if (!StagePointInBounds(p.x, p.y, p.z) || BelowStage(p.y, game.stageFloor)) return false;
  if (!std::isfinite(game.stageFloor) || !gEngine.physics.dynamicsWorld) return true;
  const float depth = p.y - (game.stageFloor - kStageFallMargin);
  const RaycastHit ground =
      gEngine.physics.Raycast(p, glm::vec3(0.0f, -1.0f, 0.0f), depth, btBroadphaseProxy::StaticFilter);
  return ground.collisionObject != nullptr;
}

} // namespace

void PlaceCarAtStart(PhysicsCar& pcar, const glm::vec3& position, const glm::vec3& eulerAngles) {
  if (!pcar.body.body) return;
  glm::vec3 at = position, angles = eulerAngles;
  if (!StartOnStage(at)) {
    at = game.trackStartPosition;
    angles = game.trackStartRotation;
    spdlog::warn("Start position {}, {}, {} is outside the stage; the car goes to the track's start {}, {}, {}",
                 position.x, position.y, position.z, at.x, at.y, at.z);
  }
  pcar.StopBody();
  // glm's Euler constructor is the x, y, z half-angle product the start pose is written in.
  pcar.body.SetTransform(at, glm::quat(angles));
  // A body Bullet took out of the simulation (bounds overflow) would
  // otherwise stand at the start for good.
  pcar.body.ResumeSimulation(gEngine.physics.dynamicsWorld);
  ResetListenerHistory();
}

void ResetMovingObjects(std::vector<MovingObject>& objects) {
  for (MovingObject& prop : objects) {
    if (!prop.body.body) continue;
    const glm::vec4* r = prop.basis;
    const btMatrix3x3 basis(r[0].x, r[0].y, r[0].z, r[1].x, r[1].y, r[1].z, r[2].x, r[2].y, r[2].z);
    prop.body.body->setWorldTransform(btTransform(basis, ToBt(glm::vec3(prop.origin))));
    prop.body.ClearVelocities();
    prop.body.SyncMotionState();
    prop.body.SetNoContactResponse(true);
  }
}

void ResetMovingObjects() {
  ResetMovingObjects(game.movingObjects);
}
