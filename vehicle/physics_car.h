#pragma once

#include <map>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "physics.h"
#include "surfaces.h"

// Collision-object user indices: the car body's, and the track's movable props'
// (the wheel rays stand on props and wake them). The game's contact callbacks
// tell the car, props and checkpoints apart by them.
constexpr int kCarUserIndex = 9;
constexpr int kPropUserIndex = 10;

class CarController;
class GameObject;
class Material;
// The game's per-frame watch list; opaque here, the game defines it.
struct QuickDebugValue;

// One of the car's four raycast wheels. All fields are state written by the
// car's sub-step, except `mountPosition`, `partner` and `object` (set up once).
struct WheelState {
  bool hasContact = false;             // state: the ray hit something in the last sub-step
  glm::vec3 mountPosition{0.0f};       // setting: ray origin, body frame, m
  glm::vec3 contactPoint{0.0f};        // state: hit point (or ray end in the air), world frame, m
  float suspensionLength = 0.0f;       // state: mount to ground along the ray, m, 0..suspensionTravel
  float rollbarDelta = 0.0f;           // state: half the length difference to the partner, m
  glm::vec3 pointVelocity{0.0f};       // state: body velocity at the mount, world frame, m/s
  WheelState* partner = nullptr;       // setting: the other wheel of the axle
  GameObject* object = nullptr;        // setting: the drawn wheel (may be null)
  SurfaceInfo surface;                 // state: own blended surface on splat meshes
  SurfaceInfo* hitSurface = nullptr;   // state: surface under the wheel at the last hit
  glm::vec4 splatWeights{0.0f, 0.0f, 0.0f, 1.0f}; // state: splat weights r, g, b at the hit (w = 1)
  float springForce = 0.0f;            // state: last suspension impulse, N s

  WheelState() { surface.name = "SPLAT"; }
};

class Scene;

// The simulated car: one rigid body carried by four raycast wheels, stepped by
// Bullet as an action once per physics sub-step.
// Body axes are the columns of the body basis: X "right" (geometrically the
// car's left in this right-handed, +Y up, +Z forward frame), Y up, Z forward.
// The in-class defaults are the bare built-in values; the shipped car's
// settings come from default_car.h (ApplyDefaultCar, and config.ini through it).
ATTRIBUTE_ALIGNED16(class) PhysicsCar : public btActionInterface {
public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  enum { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };

  float mass = 1.0f;                // setting: body mass, kg
  float accelInput = 0.0f;          // state: longitudinal tire force from the drivetrain, -1..1
  float brakeInput = 0.0f;          // state: copy of the brake input, 0..1
  float steerInput = 0.0f;          // state: copy of the steer input per frame, -1..1
  float accelMult = 20.0f;          // setting: drive force at accelInput 1, N
  float brakeMult = 20.0f;          // setting: brake load on the driveshaft at full brake
  float steerMult = 8.0f;           // setting: yaw controller gain, N m per rad/s
  float steerDragMult = 4.0f;       // setting: saved only; no force reads it
  float sideGripMult = 1.0f;        // setting: scales the lateral force
  float earlyTraction = 14000.0f;   // setting: tire window plot only
  float sidePacejkaMult = 10000.0f; // setting: lateral force scale, N
  float tire_side_b = 1.3f;         // setting: lateral curve B, per m/s of side velocity
  float tire_side_c = 1.1f;         // setting: lateral curve C
  float tire_side_d = 1.4f;         // setting: lateral curve D
  float tire_side_e = -16.53f;      // setting: lateral curve E
  float maxSteerAngle = 30.0f;      // setting: front wheel angle at full steer, degrees
  float visualSteer = 0.0f;         // state: smoothed steer for drawing, -1..1
  float springMult = 20.0f;         // setting: suspension spring, N/m per wheel
  float dampMult = 2.0f;            // setting: suspension damper, N s/m per wheel
  float rollbarStiffness = 0.5f;    // setting: share of the partner difference fed to the spring
  float wheelTrack = 2.0f;          // setting: left to right wheel distance, m
  float wheelBase = 3.0f;           // setting: front to rear axle distance, m
  float forcePointOffset = 1.1f;    // setting: tire impulse height above the mean contact, m
  float raycastOriginHeight = 0.0f; // setting: wheel mount height, body frame, m
  float suspensionTravel = 1.0f;    // setting: wheel ray length, m
  float rideHeight = 0.7f;          // setting: unloaded suspension length along the ray, m
  float wheelMaxHeight = -0.07f;    // setting: lower bound of the drawn wheel's drop, m
  float forwardVelocity = 0.0f;     // state: velocity along the body's Z, m/s
  float sideVelocity = 0.0f;        // state: velocity along the body's X, m/s
  float turnRate = 0.0f;            // state: yaw rate about the body's Y, rad/s
  int contactCount = 0;             // state: wheels on the ground, 0..4
  glm::vec3 groundNormal{0.0f};     // state: mean hit normal, world frame
  float wheelRadius = 0.3f;         // setting: m
  float wheelAngularVelocity = 0.001f; // state: wheel spin from the drivetrain, rad/s (sign = direction)
  float wheelAngle = 0.0f;          // state: wheel spin angle for drawing, rad
  float airDragMult = 0.6132699f;   // setting: air drag, N per (m/s)^2
  float carSlipRatio = 0.0f;        // state: copy of the drivetrain's slip ratio per frame
  float turnRateError = 0.0f;       // state: desired minus actual yaw rate, rad/s
  float sideTractionForce = 0.0f;   // state: last lateral force, N
  glm::vec3 forcePoint{0.0f};       // state: where the tire impulse acted, world frame, m
  SurfaceTable surfaceTable;        // setting: the eight built-in surfaces
  SurfaceInfo* channelSurfaces[4];  // setting: surfaces of splat channels 0, R, G, B
  std::map<int, Material*> splatObjects; // setting: scene indices of splat-mapped track objects
  // setting: the scene whose objects `splatObjects` indexes, set at car
  // assembly; without it splat meshes count as their collider's own surface.
  const Scene* scene = nullptr;
  SurfaceInfo surface;              // state: blended surface of the last sub-step
  bool drawDebugTriangles = false;  // setting: draw the splat triangles under the wheels
  RigidBody body;                   // setting: the car body (set before Init)
  WheelState wheels[4];             // FL, FR, RL, RR
  std::vector<QuickDebugValue>* quickDebugValues = nullptr; // setting: the game's watch list, set at start

  PhysicsCar();
  ~PhysicsCar() override;
  PhysicsCar(const PhysicsCar&) = delete;
  PhysicsCar& operator=(const PhysicsCar&) = delete;

  void updateAction(btCollisionWorld * world, btScalar dt) override;
  void debugDraw(btIDebugDraw * drawer) override;

  // Registers the car as an action of the world; `body` must be set.
  void Init(btDiscreteDynamicsWorld * world);
  void UpdateWheelMounts();
  glm::vec3 GetPosition() const;
  // Places the wheel objects from the interpolated body pose (every frame).
  void UpdateWheelObjects();
  // Upright, same heading, 1 m higher, at rest.
  void Unflip();
  void StopBody();
  // Every "state" value above and in the wheels back to that of a car just
  // built, the settings kept: nothing of an earlier drive carries on.
  void ForgetMotion();
  // The lateral magic-formula force for a side slip and load (no grip multipliers).
  float SideTireForce(float slip, float load) const;

  // Wheel radius as the wheel spin uses it: never zero.
  float SafeWheelRadius() const;

private:
  void BlendSplat(WheelState & wheel, const SurfaceInfo* hitObjectSurface, int objectIndex,
                  const RaycastHit& hit, const glm::vec3& rayDirection);
};

// Weights of the triangle's corners p[0..2] at the point where the ray from
// `from` along `d` crosses the triangle's plane; the centre (1/3 each) for a
// triangle without area or parallel to the ray.
glm::vec3 RayTriangleBarycentric(const glm::vec3 p[3], const glm::vec3& from, const glm::vec3& d);

// Builds the car's rigid body as the car assembly does: `hull` (kept with the
// world's shapes) with the car's mass at a pose, the collider friction, contact
// callbacks on and user index 9; then registers the car with the world and
// computes the drivetrain's gearing.
RigidBody CreateCarBody(Physics& physics, btConvexHullShape* hull, PhysicsCar& car, CarController& controller,
                        const glm::vec3& position, const glm::quat& rotation);

// The tire curve window's slip curve.
float SlipCurve(float x, float peak, float scale);

// Closest hit of a wheel ray: like the engine's ray query with every mask bit,
// but objects without contact response (checkpoint triggers) are passed
// through, so the car never stands on them. Movable props (user index 10) are
// hit even while they are ghosts; updateAction wakes a prop a wheel stands on.
RaycastHit WheelRaycast(btCollisionWorld* world, const glm::vec3& origin, const glm::vec3& direction,
                        float distance);
