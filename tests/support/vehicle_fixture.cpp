#include "vehicle_fixture.h"

#include <algorithm>
#include <cmath>

#include "default_car.h"
#include "engine.h"

namespace testsupport {

namespace {

void TickCallback(btDynamicsWorld* world, btScalar timeStep) {
  static_cast<CarController*>(world->getWorldUserInfo())->Update(timeStep);
}

} // namespace

GridMesh MakeGrid(int cells, float cellSize, const std::function<void(Vertex&)>& shape) {
  GridMesh grid;
  const float half = static_cast<float>(cells) * cellSize * 0.5f;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      Vertex v;
      v.position = {-half + static_cast<float>(i) * cellSize, 0.0f, -half + static_cast<float>(j) * cellSize};
      if (shape) shape(v);
      grid.vertices.push_back(v);
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const auto a = static_cast<uint32_t>(j * (cells + 1) + i), b = a + 1,
                 c = a + static_cast<uint32_t>(cells + 1), d = c + 1;
      grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
    }
  return grid;
}

VehicleWorld::VehicleWorld(bool flatGround) : car(*new PhysicsCar), ownedCar(&car) {
  gEngine.physics.fixedTimeStep = kDt;
  gEngine.physics.Init();
  gEngine.physics.SetTickCallback(TickCallback, &controller);
  ApplyDefaultCar(car, controller);
  controller.pcar = &car;
  if (flatGround) AddGroundPlane(0.0f, &car.surfaceTable[SurfaceTable::Tarmac]);
}

VehicleWorld::~VehicleWorld() {
  if (World()) World()->removeAction(&car);
  gEngine.physics.Shutdown();
}

btDiscreteDynamicsWorld* VehicleWorld::World() const {
  return gEngine.physics.dynamicsWorld;
}

btRigidBody* VehicleWorld::AddStaticBox(const glm::vec3& center, const glm::vec3& size,
                                        const glm::quat& rotation, SurfaceInfo* surface) {
  btBoxShape* shape = gEngine.physics.CreateBoxShape(size);
  RigidBody body = gEngine.physics.CreateRigidBodyAt(shape, 0.0f, center, rotation);
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(-1);
  return body.body;
}

btRigidBody* VehicleWorld::AddStaticMesh(const std::vector<Vertex>& vertices,
                                         const std::vector<uint32_t>& indices, SurfaceInfo* surface,
                                         int sceneIndex) {
  meshes.push_back(std::make_unique<Mesh>());
  meshes.back()->SetData(vertices, indices);
  btBvhTriangleMeshShape* shape = gEngine.physics.CreateMeshShape(*meshes.back());
  RigidBody body = gEngine.physics.CreateRigidBody(shape, 0.0f, btTransform::getIdentity());
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(sceneIndex);
  return body.body;
}

btRigidBody* VehicleWorld::AddGroundPlane(float y, SurfaceInfo* surface) {
  auto* plane = new btStaticPlaneShape(btVector3(0, 1, 0), y);
  gEngine.physics.collisionShapes.push_back(plane);
  RigidBody body = gEngine.physics.CreateRigidBody(plane, 0.0f, btTransform::getIdentity());
  body.body->setUserPointer(surface);
  body.body->setUserIndex2(-1);
  return body.body;
}

btRigidBody* VehicleWorld::AddGroundGrid(float half, float cell, float slope, SurfaceInfo* surface) {
  const int n = std::max(1, static_cast<int>(2.0f * half / cell));
  const GridMesh grid = MakeGrid(n, 2.0f * half / static_cast<float>(n),
                                 [slope](Vertex& v) { v.position.y = v.position.z * std::tan(slope); });
  return AddStaticMesh(grid.vertices, grid.indices, surface);
}

void VehicleWorld::BuildCar(const glm::vec3& position, const glm::quat& rotation) {
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), car, controller, position,
                rotation);
}

void VehicleWorld::Settle(float seconds) {
  const int gear = controller.gear;
  controller.gear = CarController::kNeutral;
  Drive(0, 0);
  StepSeconds(seconds);
  controller.gear = gear;
}

void VehicleWorld::Step(int subSteps) {
  // maxSubSteps 0: exactly one internal step of kDt per call, tick callback included.
  for (int i = 0; i < subSteps; ++i)
    World()->stepSimulation(kDt, 0, kDt);
}

glm::vec3 VehicleWorld::Forward() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(2));
}
glm::vec3 VehicleWorld::Up() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(1));
}
glm::vec3 VehicleWorld::Right() const {
  return ToGlm(car.body.GetTransform().getBasis().getColumn(0));
}

float VehicleWorld::MeanSuspensionLength() const {
  float sum = 0.0f;
  for (const WheelState& w : car.wheels)
    sum += w.suspensionLength;
  return sum * 0.25f;
}

void VehicleWorld::Drive(float throttle, float brake, float steer, float clutch) {
  controller.throttleInput = throttle;
  controller.brakeInput = brake;
  controller.clutchInput = clutch;
  controller.steerInput = steer;
  car.steerInput = steer;
}

} // namespace testsupport
