/*
 * Tests the Physics wrapper around a Bullet world: sub-stepping, shape and body creation,
 * impulses, and the bindings that copy body poses to game objects. Most tests use a fixture that
 * initialises a new world, build a few bodies, step, and compare with values worked out by hand.
 * Poses travel from the rigid body through its motion state to the object's transform, so a body
 * moved by hand needs SyncMotionState before SyncTransforms. The remaining tests cover the limits:
 * a full body table, a shut-down world, refused meshes and a world that drops its contact history.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "game_object.h"
#include "log_capture.h"
#include "physics.h"

namespace {

// A fresh world per test; the engine's own member is left alone.
class PhysicsWorld : public ::testing::Test {
protected:
  Physics physics;
  void SetUp() override { physics.Init(); }
};

// Bullet calls the tick callback once per internal sub-step, and the counter travels as the
// world's user info. The callback is removed before returning, because a later step would
// otherwise write to a local that no longer exists. A callback set earlier is lost.
int CountSubSteps(Physics& physics, float dt) {
  int ticks = 0;
  physics.SetTickCallback(
      [](btDynamicsWorld* world, btScalar) { ++*static_cast<int*>(world->getWorldUserInfo()); }, &ticks);
  physics.Step(dt);
  physics.SetTickCallback(nullptr, nullptr);
  return ticks;
}

// Bullet calls updateAction once per sub-step. The world keeps a plain pointer, so an action must
// be removed before it goes out of scope.
class CountingAction : public btActionInterface {
public:
  int updates = 0;
  void updateAction(btCollisionWorld*, btScalar) override { ++updates; }
  // Pure virtual in btActionInterface, so it needs a body even with nothing to draw.
  void debugDraw(btIDebugDraw*) override {}
};

} // namespace

TEST_F(PhysicsWorld, BoxFallsAndRestsOnStaticBox) {
  // Sizes are full edge lengths: this slab's top lies at y = 0.5, and a crate of edge 1 comes to
  // rest with its centre at 0.5 + 0.5 = 1.
  btBoxShape* ground = physics.CreateBoxShape({20.0f, 1.0f, 20.0f});
  btBoxShape* crate = physics.CreateBoxShape({1.0f, 1.0f, 1.0f});
  RigidBody floor = physics.CreateRigidBodyAt(ground, 0.0f, {0, 0, 0}, glm::quat(1, 0, 0, 0));
  RigidBody box = physics.CreateRigidBodyAt(crate, 2.0f, {0, 5, 0}, glm::quat(1, 0, 0, 0));

  // Mass 0 makes a body static: Bullet stores an inverse mass of 0, and the body goes into the
  // static collision group.
  EXPECT_EQ(floor.body->getInvMass(), 0.0f);
  EXPECT_EQ(floor.body->getBroadphaseHandle()->m_collisionFilterGroup, btBroadphaseProxy::StaticFilter);
  EXPECT_EQ(box.body->getBroadphaseHandle()->m_collisionFilterGroup, btBroadphaseProxy::DefaultFilter);

  // One frame of 1/60 s is four sub-steps at this rate.
  physics.fixedTimeStep = 1.0f / 240.0f;
  for (int i = 0; i < 30; ++i)
    physics.Step(1.0f / 60.0f);
  EXPECT_LT(box.GetPosition().y, 4.5f) << "the box falls";
  // Five more seconds let the crate land and settle.
  for (int i = 0; i < 300; ++i)
    physics.Step(1.0f / 60.0f);
  EXPECT_NEAR(box.GetPosition().y, 1.0f, 0.05f);
  EXPECT_NEAR(glm::length(box.GetLinearVelocity()), 0.0f, 0.05f);
  EXPECT_NEAR(floor.GetPosition().y, 0.0f, 1e-6f);
}

TEST_F(PhysicsWorld, StepRunsWholeSubStepsAndCapsThem) {
  physics.fixedTimeStep = 0.0025f;
  physics.maxSubSteps = 10;
  CountingAction action;
  physics.AddAction(&action);

  struct Case {
    float dt;
    int ticks;
  };
  // The remainder of each step carries over to the next one.
  const Case cases[] = {{0.001f, 0}, {0.002f, 1}, {0.006f, 2}, {0.0015f, 1}, {1.0f, 10}, {0.0025f, 1}};
  int expectedUpdates = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(CountSubSteps(physics, c.dt), c.ticks) << "dt " << c.dt;
    expectedUpdates += c.ticks;
  }
  EXPECT_EQ(action.updates, expectedUpdates) << "actions run once per sub-step";
  // The action is a local and the fixture's world outlives it.
  physics.RemoveAction(&action);
}

// The return value counts the sub-steps that were due, not those that ran: 1 ms + 250 ms is 100
// whole steps of 2.5 ms while the cap is 10. A caller must not take it for the number of ticks.
TEST_F(PhysicsWorld, StepReturnsAllWholeStepsEvenPastTheCap) {
  physics.fixedTimeStep = 0.0025f;
  physics.maxSubSteps = 10;
  EXPECT_EQ(physics.Step(0.001f), 0);
  EXPECT_EQ(physics.Step(0.25f), 100);
}

// Refused are an index count of 0, a count of 2 that makes no whole triangle, and a mesh without
// vertices. The stride of 12 bytes is three packed floats.
TEST_F(PhysicsWorld, MeshShapeWithoutTrianglesIsRefused) {
  const float positions[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint32_t indices[] = {0, 1, 2};
  EXPECT_EQ(physics.CreateMeshShape(positions, 3, 12, indices, 0), nullptr);
  EXPECT_EQ(physics.CreateMeshShape(positions, 3, 12, indices, 2), nullptr);
  EXPECT_EQ(physics.CreateMeshShape(positions, 0, 12, indices, 3), nullptr);
  EXPECT_NE(physics.CreateMeshShape(positions, 3, 12, indices, 3), nullptr);
}

TEST_F(PhysicsWorld, ConvexHullUsesEveryVertexPosition) {
  // Positions with two extra floats per vertex, as a strided layout. Read by
  // the linked library: one built in double precision, unlike the headers,
  // reads other points than these.
  const float vertices[] = {-1, 0, -2, 9, 9, 1, 0, 2, 9, 9, 0, 3, 0, 9, 9, 0, -1, 0, 9, 9};
  // The 9s are filler between positions. A wrong stride would take them for coordinates, and the
  // bounds below would show it.
  btConvexHullShape* hull = physics.CreateConvexHullShape(vertices, 4, 5 * sizeof(float));
  // The hull is put by hand into collisionShapes, the array that a reset empties.
  physics.collisionShapes.push_back(hull);
  ASSERT_EQ(hull->getNumPoints(), 4);
  btVector3 min, max;
  hull->getAabb(btTransform::getIdentity(), min, max);
  // The tolerance of 0.1 leaves room for the collision margin that Bullet adds around a hull.
  EXPECT_NEAR(min.x(), -1.0f, 0.1f);
  EXPECT_NEAR(max.y(), 3.0f, 0.1f);
  EXPECT_NEAR(min.z(), -2.0f, 0.1f);
}

TEST_F(PhysicsWorld, ShutdownAndInitGiveAnEmptyWorld) {
  btBoxShape* shape = physics.CreateBoxShape({1, 1, 1});
  physics.CreateRigidBodyAt(shape, 1.0f, {0, 0, 0}, glm::quat(1, 0, 0, 0));
  ASSERT_EQ(physics.dynamicsWorld->getNumCollisionObjects(), 1);
  // The unique_ptr hands the map over to Physics, which drops it on Reset together with the
  // shapes.
  physics.AdoptTriangleInfoMap(std::make_unique<btTriangleInfoMap>());
  ASSERT_EQ(physics.TriangleInfoMapCount(), 1);
  // Leaves a usable world, unlike Shutdown below, after which initialized is false.
  physics.Reset();
  ASSERT_TRUE(physics.initialized);
  EXPECT_EQ(physics.dynamicsWorld->getNumCollisionObjects(), 0);
  EXPECT_EQ(physics.collisionShapes.size(), 0);
  EXPECT_EQ(physics.TriangleInfoMapCount(), 0) << "edge maps go with their shapes";
  physics.Shutdown();
  EXPECT_FALSE(physics.initialized);
  EXPECT_EQ(physics.Step(1.0f), 0) << "stepping without a world is a no-op";
}

TEST_F(PhysicsWorld, RigidBodyImpulsesAndVelocities) {
  btBoxShape* shape = physics.CreateBoxShape({1, 1, 1});
  RigidBody body = physics.CreateRigidBodyAt(shape, 2.0f, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  // Impulse 4 on mass 2 changes the velocity by 4 / 2 = 2.
  body.ApplyCentralImpulse({4, 0, 0});
  EXPECT_NEAR(body.GetLinearVelocity().x, 2.0f, 1e-5f);
  // The point lies 1 to the +X side of the centre, so the angular impulse is (1, 0, 0) x (0, 2, 0)
  // = (0, 0, 2), while the velocity along Y still gains 2 / 2 = 1.
  body.ApplyImpulseAtPoint({0, 2, 0}, {2, 2, 3}); // off-centre: adds spin about +Z
  EXPECT_NEAR(body.GetLinearVelocity().y, 1.0f, 1e-5f);
  EXPECT_GT(body.GetAngularVelocity().z, 0.0f);
  const glm::vec3 w = body.GetAngularVelocity();
  // The point is 1 above the centre, so its velocity is the linear part plus w x (0, 1, 0).
  const glm::vec3 atPoint = body.GetVelocityAtPoint({1, 3, 3});
  const glm::vec3 expected = body.GetLinearVelocity() + glm::cross(w, glm::vec3(0, 1, 0));
  EXPECT_NEAR(atPoint.x, expected.x, 1e-5f);
  EXPECT_NEAR(atPoint.y, expected.y, 1e-5f);
  body.ClearVelocities();
  EXPECT_EQ(glm::length(body.GetLinearVelocity()), 0.0f);
  EXPECT_EQ(glm::length(body.GetAngularVelocity()), 0.0f);

  body.SetNoContactResponse(true);
  EXPECT_TRUE(body.body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  body.SetNoContactResponse(false);
  EXPECT_FALSE(body.body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);

  const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  body.SetTransform({5, 6, 7}, turn);
  // SetTransform is followed by this call so that the interpolated position, read next, shows the
  // new pose.
  body.SyncMotionState();
  EXPECT_EQ(body.GetInterpolatedPosition(), glm::vec3(5, 6, 7));
  EXPECT_EQ(body.body->getActivationState(), WANTS_DEACTIVATION);
  const glm::quat back = ToGlm(body.GetTransform().getRotation());
  // The absolute value is needed because q and -q describe the same rotation.
  EXPECT_NEAR(std::abs(glm::dot(back, turn)), 1.0f, 1e-5f);
}

// The group and mask come from the caller instead of being chosen from the mass. The mask ~0x20
// lets the body meet each group but 0x20.
TEST_F(PhysicsWorld, FilteredBodiesKeepTheirGroupAndMask) {
  btBoxShape* shape = physics.CreateBoxShape({1, 1, 1});
  RigidBody prop = physics.CreateRigidBodyFiltered(shape, 1.0f, btTransform::getIdentity(), 0x40, ~0x20);
  EXPECT_EQ(prop.body->getBroadphaseHandle()->m_collisionFilterGroup, 0x40);
  EXPECT_EQ(prop.body->getBroadphaseHandle()->m_collisionFilterMask, ~0x20);
}

TEST_F(PhysicsWorld, BindingCopiesTheBodyPoseWithItsOffset) {
  const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  RigidBody body = physics.CreateRigidBodyAt(physics.CreateBoxShape({1, 1, 1}), 0.0f, {1, 2, 3}, turn);
  GameObject object;
  // A scale other than 1 shows that binding resets it.
  object.transform.scale = glm::vec3(3.0f);
  BodyBinding* binding = physics.AddBody(body, &object, {1, 0, 0});
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->object, &object);
  EXPECT_TRUE(object.transform.physicsDriven);

  // Synced once on add: origin + rotation * offset; +X turned about Y becomes -Z.
  EXPECT_NEAR(object.transform.position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(object.transform.position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(object.transform.position.z, 2.0f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(object.transform.rotation, turn)), 1.0f, 1e-5f);
  EXPECT_EQ(object.transform.scale, glm::vec3(1.0f));
  EXPECT_NEAR(object.transform.matrix[3].z, 2.0f, 1e-5f);

  // With no rotation the offset stays (1, 0, 0), so the object ends at (0, 10, 0) + (1, 0, 0).
  // SyncMotionState has to come first, because SyncTransforms copies the interpolated pose.
  body.SetTransform({0, 10, 0}, glm::quat(1, 0, 0, 0));
  body.SyncMotionState();
  physics.SyncTransforms();
  EXPECT_NEAR(object.transform.position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(object.transform.position.y, 10.0f, 1e-5f);
  EXPECT_NEAR(object.transform.position.z, 0.0f, 1e-5f);
}

// Does not use the fixture, because the capacity has to be set before Init and the fixture calls
// Init in SetUp. AddBody on a full table logs an error and returns a spare record instead of null,
// so a caller can go on writing without a check. The object itself is left unbound.
TEST(PhysicsCapacity, RefusedBindingIsASpareThatNoBodyUses) {
  Physics physics;
  physics.bodyCapacity = 3;
  physics.Init();
  btBoxShape* shape = physics.CreateBoxShape({1, 1, 1});
  GameObject objects[4];
  std::vector<BodyBinding*> added;
  for (int i = 0; i < 3; ++i) {
    RigidBody b = physics.CreateRigidBodyAt(shape, 1.0f, {float(i), 0, 0}, glm::quat(1, 0, 0, 0));
    added.push_back(physics.AddBody(b, &objects[i], {0, 0, 0}));
  }
  testsupport::LogCapture log;
  RigidBody extra = physics.CreateRigidBodyAt(shape, 1.0f, {9, 0, 0}, glm::quat(1, 0, 0, 0));
  BodyBinding* refused = physics.AddBody(extra, &objects[3], {0, 0, 0});
  EXPECT_TRUE(log.Contains(
      "Attempting to allocate more bodies than is possible, increase the physics init body capacity"));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(physics.bodies.size(), 3u);
  EXPECT_FALSE(objects[3].transform.physicsDriven);
  for (BodyBinding* b : added)
    EXPECT_NE(refused, b);

  // A caller that writes through the refused record corrupts no real binding.
  refused->object = &objects[3];
  refused->offset = glm::vec3(5.0f);
  EXPECT_EQ(physics.bodies[2].object, &objects[2]);
  EXPECT_EQ(physics.bodies[2].offset, glm::vec3(0.0f));
  // Callers hold on to the pointers from AddBody, so adding must not reallocate the table.
  EXPECT_EQ(added[2], &physics.bodies[2]) << "records never move";
  // The offset of 5 written to the spare must not reach object 2, which stays at its body's x of
  // 2.
  physics.SyncTransforms();
  EXPECT_NEAR(objects[2].transform.position.x, 2.0f, 1e-5f);
}

TEST_F(PhysicsWorld, BodyForObjectStartsAtTheObjectMatrix) {
  GameObject object;
  object.transform.position = {4, 5, 6};
  // Never computed: the matrix is still zero.
  RigidBody body = physics.CreateRigidBodyForObject(physics.CreateBoxShape({1, 1, 1}), 0.0f, &object);
  EXPECT_EQ(body.GetPosition(), glm::vec3(4, 5, 6));
  EXPECT_NEAR(body.GetTransform().getBasis().determinant(), 1.0f, 1e-5f);
}

TEST_F(PhysicsWorld, ClearVelocitiesKeepsForcesAndShortStepsStillInterpolate) {
  physics.fixedTimeStep = 0.01f;
  // Without gravity the applied force is the one thing that accelerates the body.
  physics.dynamicsWorld->setGravity(btVector3(0, 0, 0));
  RigidBody body =
      physics.CreateRigidBodyAt(physics.CreateBoxShape({1, 1, 1}), 1.0f, {0, 0, 0}, glm::quat(1, 0, 0, 0));
  // Keeps Bullet from putting the body to sleep.
  body.body->setActivationState(DISABLE_DEACTIVATION);
  // 100 on mass 1 for 0.01 s gives about 1 m/s. The force is applied before ClearVelocities, which
  // must remove the -5 along Z and leave the force for the next step.
  body.body->applyCentralForce(btVector3(100, 0, 0));
  body.SetLinearVelocity({0, 0, -5});
  body.ClearVelocities();
  EXPECT_EQ(physics.Step(0.01f), 1);
  EXPECT_GT(body.GetLinearVelocity().x, 0.5f) << "the force was still applied";
  EXPECT_NEAR(body.GetLinearVelocity().z, 0.0f, 1e-6f);

  GameObject object;
  physics.AddBody(body, &object, {0, 0, 0});
  body.body->clearForces();
  const float before = object.transform.position.x;
  // No sub-step runs, yet Bullet moves the motion state ahead by the time left over: about 1 m/s x
  // 0.004 s = 0.004 m.
  EXPECT_EQ(physics.Step(0.004f), 0) << "shorter than one sub-step";
  physics.SyncTransforms();
  EXPECT_GT(object.transform.position.x, before) << "drawn at the pose interpolated ahead";
}

TEST_F(PhysicsWorld, ForgetHistoryKeepsEveryObjectWithItsFilterInItsPlace) {
  btBoxShape* shape = physics.CreateBoxShape({1.0f, 1.0f, 1.0f});
  // The top of this slab lies at y = 0, so the box centred at 0.5 starts just touching it.
  RigidBody ground = physics.CreateRigidBodyAt(physics.CreateBoxShape({20.0f, 1.0f, 20.0f}), 0.0f, {0, -0.5f, 0},
                                               glm::quat(1, 0, 0, 0));
  RigidBody resting = physics.CreateRigidBodyAt(shape, 1.0f, {0, 0.5f, 0}, glm::quat(1, 0, 0, 0));
  RigidBody sensor =
      physics.CreateRigidBodyFiltered(shape, 0.0f, btTransform(btQuaternion::getIdentity(), {8, 0, 0}), 0x20, -67);
  sensor.SetNoContactResponse(true);
  // A bare collision object, not a rigid body; the world deletes it with the others.
  auto* ghost = new btCollisionObject;
  ghost->setCollisionShape(shape);
  ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), {-8, 0, 0}));
  physics.dynamicsWorld->addCollisionObject(ghost, 0x40, -33);
  // Gives the box time to build up contact points, so that there is something to forget.
  for (int i = 0; i < 20; ++i) physics.Step(1.0f / 60.0f);
  ASSERT_GT(physics.dispatcher->getNumManifolds(), 0);

  const btCollisionObjectArray& objects = physics.dynamicsWorld->getCollisionObjectArray();
  // A copy of the pointers, since objects refers to the world's live array and would change along
  // with it.
  const std::vector<btCollisionObject*> before(&objects[0], &objects[0] + objects.size());
  // Must drop the contacts without reordering the array or falling back to default filters; the
  // sensor and the ghost carry unusual ones to show that.
  physics.ForgetHistory();
  ASSERT_EQ(objects.size(), static_cast<int>(before.size()));
  for (int i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i], before[size_t(i)]) << i;
  EXPECT_EQ(physics.dispatcher->getNumManifolds(), 0) << "no contact points kept";
  auto filter = [](const btCollisionObject* o) {
    return std::pair(o->getBroadphaseHandle()->m_collisionFilterGroup, o->getBroadphaseHandle()->m_collisionFilterMask);
  };
  EXPECT_EQ(filter(sensor.body), std::pair(0x20, -67));
  EXPECT_EQ(filter(ghost), std::pair(0x40, -33));
  // The ground was created without explicit filters, so it must still have the static defaults:
  // its own group, and a mask of all groups but that one.
  EXPECT_EQ(filter(ground.body), std::pair(int(btBroadphaseProxy::StaticFilter),
                                           int(btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter)));
  // The resting box is the one body with mass. A second entry would mean that it was added twice
  // or that a static body was taken for a moving one.
  EXPECT_EQ(physics.dynamicsWorld->getNonStaticRigidBodies().size(), 1);

  // The world goes on from there: the box still rests on the ground.
  for (int i = 0; i < 60; ++i) physics.Step(1.0f / 60.0f);
  EXPECT_NEAR(resting.GetPosition().y, 0.5f, 0.05f);
}
