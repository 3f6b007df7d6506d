// One physics sub-step of the car (world step with the car action, then the
// drivetrain's four steps) against Bullet's own raycast vehicle with the same
// mass, track and wheels, both on the same ~20,000-triangle road mesh.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "mesh.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "car_controller.h"
#include "default_car.h"
#include "engine.h"
#include "physics_car.h"

namespace {

constexpr float kDt = 0.0025f;
constexpr int kCells = 100; // 100 x 100 cells, two triangles each: 20,000 triangles
constexpr float kCellSize = 2.0f;
// Leave the mesh's middle part when the car gets this far out.
constexpr float kWander = 70.0f;
// Both vehicles hold this speed (m/s), so that both do the same work per sub-step.
constexpr float kSpeed = 15.0f;

// The car's time per sub-step over all BM_CarSubStep runs (repetitions), for the ratio.
double gCarMicrosTotal = 0.0;
int gCarRuns = 0;

double MicrosSince(std::chrono::steady_clock::time_point start, benchmark::State& state) {
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  return state.iterations() ? elapsed.count() / static_cast<double>(state.iterations()) : 0.0;
}

// A gently rolling road grid centred on the origin; the mesh must outlive the world.
std::unique_ptr<Mesh> MakeRoad() {
  std::vector<Vertex> v;
  std::vector<uint32_t> idx;
  const float half = kCells * kCellSize * 0.5f;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      Vertex vert;
      const float x = -half + static_cast<float>(i) * kCellSize;
      const float z = -half + static_cast<float>(j) * kCellSize;
      vert.position = {x, 0.05f * std::sin(x * 0.3f) * std::cos(z * 0.2f), z};
      v.push_back(vert);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const uint32_t a = static_cast<uint32_t>(j * (kCells + 1) + i), b = a + 1,
                     c = a + static_cast<uint32_t>(kCells + 1), d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  auto mesh = std::make_unique<Mesh>();
  mesh->SetData(v, idx);
  return mesh;
}

// A fresh engine world at the game's sub-step with the road in it.
std::unique_ptr<Mesh> InitWorld(SurfaceInfo* surface) {
  gEngine.physics.fixedTimeStep = kDt;
  gEngine.physics.Init();
  auto road = MakeRoad();
  RigidBody ground = gEngine.physics.CreateRigidBody(gEngine.physics.CreateMeshShape(*road), 0.0f,
                                                     btTransform::getIdentity());
  ground.body->setUserPointer(surface);
  ground.body->setUserIndex2(-1);
  return road;
}

void Report(benchmark::State& state, double micros) {
  state.counters["us_per_substep"] = micros;
  // Share of one core spent on 400 sub-steps (one simulated second), in percent.
  state.counters["core_percent_400"] = micros * 400.0 * 1e-6 * 100.0;
}

void KeepOnRoad(btRigidBody* body) {
  btTransform t = body->getWorldTransform();
  const btVector3 p = t.getOrigin();
  if (std::abs(p.x()) <= kWander && std::abs(p.z()) <= kWander) return;
  t.setOrigin(btVector3(0, p.y(), 0));
  body->setWorldTransform(t);
}

// Warms up for 10 simulated seconds, then times one sub-step per iteration;
// a body that wanders off the road's middle is put back, untimed. `holdSpeed`
// sets the drive for kSpeed before each step. Returns the microseconds per sub-step.
double RunSubSteps(benchmark::State& state, btDiscreteDynamicsWorld* world, btRigidBody* body,
                   const std::function<void()>& holdSpeed) {
  for (int i = 0; i < 4000; ++i) {
    holdSpeed();
    world->stepSimulation(kDt, 0, kDt);
    KeepOnRoad(body);
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    holdSpeed();
    world->stepSimulation(kDt, 0, kDt);
    const btVector3& p = body->getWorldTransform().getOrigin();
    if (std::abs(p.x()) > kWander || std::abs(p.z()) > kWander) {
      state.PauseTiming();
      KeepOnRoad(body);
      state.ResumeTiming();
    }
  }
  const double micros = MicrosSince(start, state);
  Report(state, micros);
  return micros;
}

void TickCallback(btDynamicsWorld* world, btScalar timeStep) {
  static_cast<CarController*>(world->getWorldUserInfo())->Update(timeStep);
}

void BM_CarSubStep(benchmark::State& state) {
  auto car = std::make_unique<PhysicsCar>();
  CarController controller;
  ApplyDefaultCar(*car, controller);
  auto road = InitWorld(&car->surfaceTable[SurfaceTable::Tarmac]);
  const glm::quat straight(1, 0, 0, 0);
  CreateCarBody(gEngine.physics, CreateDefaultHullShape(gEngine.physics), *car, controller,
                {0, defaultcar::restSuspensionLength + 0.1f, 0}, straight);
  gEngine.physics.SetTickCallback(TickCallback, &controller);
  btDiscreteDynamicsWorld* world = gEngine.physics.dynamicsWorld;

  // Drive a steady circle in third gear.
  controller.autoShifting = false;
  controller.ShiftToGear(CarController::kFirst + 2);
  controller.clutchInput = 1.0f;
  car->steerInput = 0.15f;
  PhysicsCar& driven = *car;
  gCarMicrosTotal += RunSubSteps(state, world, car->body.body, [&] {
    const float speed = glm::length(driven.body.GetLinearVelocity());
    controller.throttleInput = std::clamp((kSpeed - speed) * 5.0f, 0.0f, 1.0f);
  });
  ++gCarRuns;
  // What it was doing: wheels on the road and speed (m/s) at the end.
  state.counters["wheels_on_road"] = car->contactCount;
  state.counters["speed"] = glm::length(car->body.GetLinearVelocity());
  world->removeAction(car.get());
  gEngine.physics.Shutdown();
}

void BM_RaycastVehicleSubStep(benchmark::State& state) {
  SurfaceTable surfaces;
  auto road = InitWorld(&surfaces[SurfaceTable::Tarmac]);
  btDiscreteDynamicsWorld* world = gEngine.physics.dynamicsWorld;
  btConvexHullShape* hull = CreateDefaultHullShape(gEngine.physics);
  gEngine.physics.collisionShapes.push_back(hull);
  RigidBody chassis = gEngine.physics.CreateRigidBodyAt(
      hull, defaultcar::mass, {0, defaultcar::restSuspensionLength + 0.1f, 0}, glm::quat(1, 0, 0, 0));
  chassis.body->setActivationState(DISABLE_DEACTIVATION);

  btRaycastVehicle::btVehicleTuning tuning;
  tuning.m_suspensionStiffness = defaultcar::springMult / defaultcar::mass * 4.0f;
  tuning.m_suspensionDamping = 2.3f;
  tuning.m_suspensionCompression = 4.4f;
  tuning.m_frictionSlip = 1.2f;
  tuning.m_maxSuspensionTravelCm = defaultcar::suspensionTravel * 100.0f;
  btDefaultVehicleRaycaster raycaster(world);
  btRaycastVehicle vehicle(tuning, chassis.body, &raycaster);
  vehicle.setCoordinateSystem(0, 1, 2);
  world->addAction(&vehicle);
  const float restLength = defaultcar::rideHeight - defaultcar::wheelRadius;
  for (int i = 0; i < 4; ++i) {
    const auto& m = defaultcar::wheelMounts[static_cast<size_t>(i)];
    vehicle.addWheel(btVector3(m[0], m[1], m[2]), btVector3(0, -1, 0), btVector3(-1, 0, 0), restLength,
                     defaultcar::wheelRadius, tuning, i < 2);
  }
  chassis.body->setDamping(0.3f, 0.5f);
  for (int i = 0; i < 2; ++i)
    vehicle.setSteeringValue(0.08f, i);
  const double own = RunSubSteps(state, world, chassis.body, [&] {
    const float force =
        std::clamp((kSpeed - chassis.body->getLinearVelocity().length()) * 20000.0f, 0.0f, 8000.0f);
    for (int i = 2; i < 4; ++i)
      vehicle.applyEngineForce(force, i);
  });
  // The car's mean sub-step over this one's (when the car's benchmark ran first).
  if (gCarRuns > 0 && own > 0.0) state.counters["car_to_raycast_ratio"] = gCarMicrosTotal / gCarRuns / own;
  int onRoad = 0;
  for (int i = 0; i < vehicle.getNumWheels(); ++i)
    onRoad += vehicle.getWheelInfo(i).m_raycastInfo.m_isInContact;
  state.counters["wheels_on_road"] = onRoad;
  state.counters["speed"] = chassis.body->getLinearVelocity().length();
  world->removeAction(&vehicle);
  gEngine.physics.Shutdown();
}

} // namespace

// Fixed iteration counts: no trial runs, so every run of the car's benchmark is a
// repetition the ratio may average over.
BENCHMARK(BM_CarSubStep)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_RaycastVehicleSubStep)->Unit(benchmark::kMicrosecond)->Iterations(20000);
