#pragma once

#include <map>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "physics.h"
#include "surfaces.h"

class CarController;
class GameObject;
class Material;
// The game's per-frame watch list; opaque here, the game defines it.
struct QuickDebugValue;

// One of the car's four raycast wheels.
struct WheelState {
  bool hasContact = false;
  glm::vec3 mountPosition{0.0f};
  glm::vec3 contactPoint{0.0f};
  float suspensionLength = 0.0f;
  float rollbarDelta = 0.0f;
  glm::vec3 pointVelocity{0.0f};
  WheelState* partner = nullptr;
  GameObject* object = nullptr;
  SurfaceInfo surface;
  SurfaceInfo* hitSurface = nullptr;
  glm::vec4 splatWeights{0.0f, 0.0f, 0.0f, 1.0f};
  float springForce = 0.0f;

  WheelState() { surface.name = "SPLAT"; }
};

// The simulated car: one rigid body carried by four raycast wheels, stepped by
// Bullet as an action once per physics sub-step.
// Body axes are the columns of the body basis: X "right" (geometrically the
// car's left in this right-handed, +Y up, +Z forward frame), Y up, Z forward.
ATTRIBUTE_ALIGNED16(class) PhysicsCar : public btActionInterface {
public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  enum { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };

  float mass = 1.0f;
  float accelInput = 0.0f;
  float brakeInput = 0.0f;
  float steerInput = 0.0f;
  float accelMult = 20.0f;
  float brakeMult = 20.0f;
  float steerMult = 8.0f;
  float steerDragMult = 4.0f;
  float sideGripMult = 1.0f;
  float earlyTraction = 14000.0f;
  float sidePacejkaMult = 10000.0f;
  float tire_side_b = 1.3f;
  float tire_side_c = 1.1f;
  float tire_side_d = 1.4f;
  float tire_side_e = -16.53f;
  float maxSteerAngle = 30.0f; // degrees
  float visualSteer = 0.0f;
  float springMult = 20.0f;
  float dampMult = 2.0f;
  float rollbarStiffness = 0.5f;
  float wheelTrack = 2.0f;
  float wheelBase = 3.0f;
  float forcePointOffset = 1.1f;
  float raycastOriginHeight = 0.0f;
  float suspensionTravel = 1.0f;
  float rideHeight = 0.7f;
  float wheelMaxHeight = -0.07f;
  float forwardVelocity = 0.0f;
  float sideVelocity = 0.0f;
  float turnRate = 0.0f;
  int contactCount = 0;
  glm::vec3 groundNormal{0.0f};
  float wheelRadius = 0.3f;
  float wheelAngularVelocity = 0.001f;
  float wheelAngle = 0.0f;
  float airDragMult = 0.6132699f;
  float carSlipRatio = 0.0f;
  float turnRateError = 0.0f;
  float sideTractionForce = 0.0f;
  glm::vec3 forcePoint{0.0f};
  SurfaceTable surfaceTable;
  SurfaceInfo* channelSurfaces[4];
  std::map<int, Material*> splatObjects;
  SurfaceInfo surface;
  bool drawDebugTriangles = false;
  RigidBody body;
  WheelState wheels[4];
  std::vector<QuickDebugValue>* quickDebugValues = nullptr; // set by the game at start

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
// but objects without contact response (checkpoint triggers, ghost props) are
// passed through, so the car never stands on them.
RaycastHit WheelRaycast(btCollisionWorld* world, const glm::vec3& origin, const glm::vec3& direction,
                        float distance);
