/*
 * Builds a small physics scene in the global engine and game objects, for tests of the game's
 * rules. The constructor starts the physics and installs the callbacks, the Add and Build methods
 * put in bodies marked by user index, and Step advances time. Because the state is global, the
 * destructor clears the game's references to the bodies before it shuts the physics down.
 */
#include "rules_world.h"

#include "default_car.h"
#include "engine.h"
#include "game_state.h"
#include "physics_callbacks.h"

namespace testsupport {

RulesWorld::RulesWorld() {
  gEngine.physics.fixedTimeStep = kDt;
  gEngine.physics.Init();
  InstallPhysicsCallbacks(gEngine.physics);
  game.replay.messages = &game.messages;
}

RulesWorld::~RulesWorld() {
  // The action must leave while the world still exists. Bullet ignores the removal of an action
  // that was not added, as after BuildBoxCar, which adds none itself.
  if (World()) World()->removeAction(&game.pcar);
  game.movingObjects.clear();
  game.pcar.body = {};
  car.pcar = nullptr;
  gEngine.physics.Shutdown();
}

btDiscreteDynamicsWorld* RulesWorld::World() const {
  return gEngine.physics.dynamicsWorld;
}

btRigidBody* RulesWorld::AddCheckpoint(int n, const glm::vec3& center, const glm::vec3& size) {
  btRigidBody* body = AddStaticBox(center, size);
  body->setUserIndex(kCheckpointUserIndexBase + n);
  // The flag is OR-ed in so that the body's existing flags, such as the static one, survive.
  body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  return body;
}

RigidBody RulesWorld::AddProp(const glm::vec3& center, const glm::vec3& size, float mass) {
  RigidBody body = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(size), mass, center,
                                                     glm::quat(1, 0, 0, 0));
  body.body->setUserIndex(kPropUserIndex);
  body.SetNoContactResponse(true);
  MovingObject prop;
  prop.body = body;
  const btTransform& t = body.body->getWorldTransform();
  // The start pose is stored by rows of the rotation with w = 0, and the origin with w = 1.
  for (int r = 0; r < 3; ++r)
    prop.basis[r] = glm::vec4(ToGlm(t.getBasis().getRow(r)), 0.0f);
  prop.origin = glm::vec4(ToGlm(t.getOrigin()), 1.0f);
  game.movingObjects.push_back(prop);
  return body;
}

btRigidBody* RulesWorld::AddStaticBox(const glm::vec3& center, const glm::vec3& size) {
  // A mass of zero makes the body static in Bullet.
  RigidBody body = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape(size), 0.0f, center,
                                                     glm::quat(1, 0, 0, 0));
  body.body->setUserIndex(0);
  return body.body;
}

btRigidBody* RulesWorld::AddGround(float y) {
  // The height sits in the plane constant and the transform stays identity: y = 2 puts the surface
  // at height 2.
  auto* plane = new btStaticPlaneShape(btVector3(0, 1, 0), y);
  gEngine.physics.collisionShapes.push_back(plane);
  RigidBody body = gEngine.physics.CreateRigidBody(plane, 0.0f, btTransform::getIdentity());
  // This points into the global car's own surface table, so the ground relies on that table
  // staying in place.
  body.body->setUserPointer(&game.pcar.surfaceTable[SurfaceTable::Tarmac]);
  body.body->setUserIndex2(-1);
  return body.body;
}

void RulesWorld::BuildBoxCar(const glm::vec3& position) {
  RigidBody body = gEngine.physics.CreateRigidBodyAt(gEngine.physics.CreateBoxShape({1.8f, 1.2f, 4.0f}), 1200.0f,
                                                     position, glm::quat(1, 0, 0, 0));
  body.body->setUserIndex(kCarUserIndex);
  // Bullet gives a body the world's gravity when it is added, so the zero has to be set after
  // creation.
  body.body->setGravity(btVector3(0, 0, 0));
  // A sleeping body would not move when a test sets its velocity.
  body.body->setActivationState(DISABLE_DEACTIVATION);
  game.pcar.body = body;
}

void RulesWorld::BuildDefaultCar(const glm::vec3& position, const glm::quat& rotation) {
  // The car's data must be filled in first, since the body is created from the same two objects.
  ApplyDefaultCar(game.pcar, car);
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), game.pcar, car, position, rotation);
}

// With kDt of 0.0025 s, 400 sub-steps make one second.
void RulesWorld::Step(int subSteps) {
  // maxSubSteps 0: exactly one internal step of kDt per call, callbacks included.
  for (int i = 0; i < subSteps; ++i)
    World()->stepSimulation(kDt, 0, kDt);
}

} // namespace testsupport
