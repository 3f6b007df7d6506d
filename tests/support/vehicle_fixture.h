#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "mesh.h"

#include <string_view>

#include "car_controller.h"
#include "physics_car.h"

namespace testsupport {

// A square grid of `cells` x `cells` squares of `cellSize`, two triangles
// each, centred on the origin at height 0; `shape` may move or paint each vertex.
struct GridMesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
};
GridMesh MakeGrid(int cells, float cellSize, const std::function<void(Vertex&)>& shape = {});

// The engine's physics world with the default car built the way the game's
// car assembly builds it, stepped one fixed 0.0025 s sub-step at a time with
// the drivetrain run after each sub-step (as the game's tick callback does).
// The world is the engine's global one: one test world per process.
class VehicleWorld {
public:
  static constexpr float kDt = 0.0025f;

  PhysicsCar& car;
  CarController controller;

  // `flatGround`: an endless level tarmac plane at y = 0.
  explicit VehicleWorld(bool flatGround = true);
  ~VehicleWorld();
  VehicleWorld(const VehicleWorld&) = delete;
  VehicleWorld& operator=(const VehicleWorld&) = delete;

  btDiscreteDynamicsWorld* World() const;

  // A static box (group "static") with a surface pointer and scene index -1.
  btRigidBody* AddStaticBox(const glm::vec3& center, const glm::vec3& size, const glm::quat& rotation,
                            SurfaceInfo* surface);

  // A static triangle mesh (as the track's meshes are made) with a surface
  // pointer and a scene-object index; the fixture keeps the mesh alive.
  btRigidBody* AddStaticMesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                             SurfaceInfo* surface, int sceneIndex = -1);
  // An endless level plane at height y.
  btRigidBody* AddGroundPlane(float y, SurfaceInfo* surface);
  // A square grid of `cell`-sized triangles pairs, half-size `half`, through
  // the origin and rising toward +Z at `slope` radians.
  btRigidBody* AddGroundGrid(float half, float cell, float slope, SurfaceInfo* surface);
  Mesh& LastMesh() { return *meshes.back(); }

  // Builds the car body at a pose, registers the car and computes the gearing.
  void BuildCar(const glm::vec3& position, const glm::quat& rotation = glm::quat(1, 0, 0, 0));

  // Settles the car at rest in neutral for `seconds`.
  void Settle(float seconds);

  // One game frame of `frameDt`: the game's car frame step, then the physics
  // step (fixed sub-steps, at most ten, with the drivetrain after each).
  void StepFrame(float frameDt);
  // `subSteps` frames of exactly one sub-step each.
  void Step(int subSteps = 1);
  void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }

  glm::vec3 Position() const { return car.body.GetPosition(); }
  glm::vec3 Velocity() const { return car.body.GetLinearVelocity(); }
  glm::vec3 Forward() const;
  glm::vec3 Up() const;
  glm::vec3 Right() const;
  // Mean mount-to-ground length of the four wheels.
  float MeanSuspensionLength() const;

  // Sets throttle, brake, clutch and steer on the controller and the car.
  void Drive(float throttle, float brake, float steer = 0.0f, float clutch = 1.0f);

private:
  std::unique_ptr<PhysicsCar> ownedCar;
  std::vector<std::unique_ptr<Mesh>> meshes;
};

// The shipped surface of this name (tarmac, gravel, snow, verge); a default
// record for an unknown name.
SurfaceInfo ShippedSurface(std::string_view name);

// Handling figures of the default car on a flat mesh of one surface, driven
// through the game's frame step at 60 frames per second. Speeds in km/h,
// times in s, distances in m, accelerations in m/s^2 unless named "G" (g).
// NaN: not reached.
struct HandlingFigures {
  float zeroTo100 = NAN;
  float zeroTo160 = NAN;
  float topSpeed = 0.0f;
  float timeTo95 = NAN;             // to 95 % of topSpeed
  std::vector<float> upshiftSpeeds; // km/h at each automatic up-shift
  std::vector<float> gearAccelG;    // mean acceleration in each forward gear, g
  float launchSlip = 0.0f;          // largest |slip ratio| from 10 to 100 km/h
  float brake100 = NAN;             // 100-0 km/h, m
  float lateral60G = NAN;           // best steady lateral at 60 km/h, g
  float coastNeutral = NAN;         // deceleration at 100 km/h
  float coastInGear = NAN;
  float restCreep = 0.0f;           // m moved in 5 s at rest, in neutral
  float restJitter = 0.0f;          // largest frame-to-frame speed in the last 2 s, m/s
  float restSink = 0.0f;            // height lost in 5 s, m
};

struct HandlingOptions {
  float frameDt = 1.0f / 60.0f;
  float launchSeconds = 70.0f;  // full throttle run for the top speed
  bool lateral = true;
};

// Runs every test drive on the named shipped surface.
HandlingFigures MeasureHandling(std::string_view surface, const HandlingOptions& options = {});

} // namespace testsupport
