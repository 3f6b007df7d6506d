#include "resets.h"

#include <glm/gtc/quaternion.hpp>

#include "car_audio.h"
#include "engine.h"
#include "game_state.h"
#include "physics_car.h"
#include "stage_limits.h"

#include <spdlog/spdlog.h>

void PlaceCarAtStart(PhysicsCar& pcar, const glm::vec3& position, const glm::vec3& eulerAngles) {
  if (!pcar.body.body) return;
  glm::vec3 at = position, angles = eulerAngles;
  // A start outside the stage would put the car back again at once, for good.
  if (!StagePointInBounds(at.x, at.y, at.z) || BelowStage(at.y, game.stageFloor)) {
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
