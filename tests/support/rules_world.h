#pragma once

#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "physics.h"

namespace testsupport {

// The engine's physics world with the game's three callbacks installed, as
// start-up installs them, stepped one fixed 0.0025 s sub-step at a time. The
// car is the game's own `game.pcar` driven by the global `car`. The world is
// the engine's global one: one per process.
class RulesWorld {
public:
  static constexpr float kDt = 0.0025f;

  RulesWorld();
  ~RulesWorld();
  RulesWorld(const RulesWorld&) = delete;
  RulesWorld& operator=(const RulesWorld&) = delete;

  btDiscreteDynamicsWorld* World() const;

  // Box sizes are whole edge lengths, as the engine's box shapes take them.
  // A static trigger box for checkpoint n, as the track makes checkpoints:
  // user index 100 + n, no contact response.
  btRigidBody* AddCheckpoint(int n, const glm::vec3& center, const glm::vec3& size);
  // A loose prop (user index 10, no contact response until touched), also
  // listed in the game's moving objects with its start pose.
  RigidBody AddProp(const glm::vec3& center, const glm::vec3& size, float mass);
  // A static box of the track (user index 0).
  btRigidBody* AddStaticBox(const glm::vec3& center, const glm::vec3& size);
  // An endless level plane at height y (tarmac).
  btRigidBody* AddGround(float y);

  // A 1.8 x 1.2 x 4 m box car body (user index 9, 1200 kg) that never sleeps and feels no
  // gravity: it moves only as the test sets its velocity. Must be created
  // after every track object, as the game creates the car last.
  void BuildBoxCar(const glm::vec3& position);
  // The default car assembled into the game's car and controller.
  void BuildDefaultCar(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0));

  void Step(int subSteps = 1);
};

} // namespace testsupport
