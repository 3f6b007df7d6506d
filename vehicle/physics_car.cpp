/*
 * Simulates the car as one rigid body held up by four downward rays. CreateCarBody builds the body
 * and registers the car with the physics world, after which Bullet calls updateAction once per
 * sub-step. That call casts the wheel rays, applies the suspension impulses, sums the surfaces
 * under the wheels and then applies tire, drag and steering impulses based on those sums.
 * UpdateWheelObjects works on the drawing side and places the wheel objects from the suspension
 * lengths and spin angle the last sub-step left behind.
 */
#include "physics_car.h"

#include <memory>

// GLEW must come before any GL header.
#include "mesh.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "car_controller.h"
#include "debug_draw.h"
#include "game_object.h"
#include "math_constants.h"
#include "scene.h"

namespace {

constexpr float kPi = 3.1415927f;
// Below this a wheel radius or turning radius is treated as this value.
constexpr float kMinRadius = 0.01f;
// Wheels 0..kLastSteerContactWheel count for the yaw controller: both front
// wheels and the rear left one, so a car on its front axle or its left side
// still steers, one lifted on the rear right wheel alone does not.
constexpr int kLastSteerContactWheel = 2;
// The brake's slope hold cancels this many sub-steps' worth of the ground-
// parallel gravity per sub-step (not scaled by dt): 3 balances a 1200 kg body
// at the 0.0025 s sub-step (3 / 0.0025 = 1200).
constexpr float kSlopeHoldPerBrake = 3.0f;
// Braking below 1 m/s, a yaw rate beyond kYawHoldRate (rad/s) meets the full
// kYawHoldTorque (N m): the parked car does not pivot on its brakes.
constexpr float kYawHoldRate = 0.01f;
constexpr float kYawHoldTorque = 10000.0f;

// Gives 0 for zero and for NaN, so updateAction asks for no yaw rate while the wheel spin is
// exactly zero.
float Sign(float x) {
  return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

// The basis maps body to world, so columns 0, 1 and 2 are the body's X, Y and Z axes in world
// space.
glm::vec3 Column(const btMatrix3x3& basis, int i) {
  return ToGlm(basis.getColumn(i));
}

// The length is tested squared, so vectors of 1e-6 or shorter take the fallback, as do NaN and
// infinite lengths. The fallback is returned as given and must already have unit length.
glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
  const float len2 = glm::dot(v, v);
  return len2 > 1e-12f && std::isfinite(len2) ? v / std::sqrt(len2) : fallback;
}

// Keeps the name of `to` and does no averaging: updateAction zeroes the sum before its wheel loop
// and divides it afterwards.
void AddValues(SurfaceInfo& to, const std::array<float, SurfaceInfo::kValueCount>& v) {
  auto sum = to.Values();
  for (int i = 0; i < SurfaceInfo::kValueCount; ++i)
    sum[i] += v[i];
  to.SetValues(sum);
}

bool IsProp(const btCollisionObject* object) {
  return object && object->getUserIndex() == kPropUserIndex;
}

// Skips objects without contact response (checkpoint triggers), except the
// movable props: those are ghosts until touched, and the wheels must see them.
class WheelRayCallback : public RaycastCallback {
public:
  WheelRayCallback() : RaycastCallback(-1) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // The base filter decides first; the test below can only reject more objects, never bring back
    // one the base refused.
    if (!RaycastCallback::needsCollision(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object && (object->hasContactResponse() || IsProp(object));
  }
};

// A wheel on a prop touches it as the body would: the prop turns solid and moves.
void WakeProp(const btCollisionObject* object) {
  if (!IsProp(object)) return;
  auto* prop = const_cast<btCollisionObject*>(object);
  // With the flag cleared the solver lets the prop push back and be pushed. Activation is forced
  // because a sleeping prop would otherwise stay where it is.
  prop->setCollisionFlags(prop->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
  prop->activate(true);
}

} // namespace

RaycastHit WheelRaycast(btCollisionWorld* world, const glm::vec3& origin, const glm::vec3& direction,
                        float distance) {
  RaycastHit hit;
  hit.rayFromWorld = origin;
  hit.rayToWorld = origin + direction * distance;
  hit.hitPointWorld = hit.rayToWorld;
  const glm::vec3 delta = hit.rayToWorld - origin;
  // The negated comparison also stops a ray whose length is NaN. Such a ray, like a miss, returns
  // with no object and the ray's end as its hit point.
  if (!world || !(glm::dot(delta, delta) > 0.0f)) return hit;

  WheelRayCallback callback;
  world->rayTest(ToBt(origin), ToBt(hit.rayToWorld), callback);
  if (!callback.m_collisionObject) return hit;
  hit.hitFraction = callback.m_closestHitFraction;
  hit.collisionObject = callback.m_collisionObject;
  hit.hitNormalWorld = callback.hitNormalWorld;
  hit.triangleIndex = callback.triangleIndex;
  // The fraction runs from 0 at the origin to 1 at the ray's end: a 1 m ray straight down from
  // height 1.0 with fraction 0.6 hits at height 0.4.
  hit.hitPointWorld = (1.0f - hit.hitFraction) * origin + hit.hitFraction * hit.rayToWorld;
  return hit;
}

// Solves for the crossing point with Cramer's rule. For corners (0,0,0), (1,0,0), (0,0,1) and a
// ray from (0.25,1,0.5) along (0,-1,0), det is 1 and m is (0.5,0,-0.25), which gives the weights
// 0.25, 0.25, 0.5. The length of `d` cancels out, so it need not be a unit vector. Weights are not
// clamped: a crossing outside the triangle gets a negative one.
glm::vec3 RayTriangleBarycentric(const glm::vec3 p[3], const glm::vec3& from, const glm::vec3& d) {
  const glm::vec3 e1 = p[1] - p[0];
  const glm::vec3 e2 = p[2] - p[0];
  const float det = glm::dot(d, glm::cross(e1, e2));
  // A zero det makes these values infinite or NaN on purpose; the finite check below turns them
  // into the centre weights.
  const glm::vec3 q = (p[0] - from) / det;
  const glm::vec3 m = glm::cross(d, q);
  float b1 = -glm::dot(m, e2);
  float b2 = glm::dot(m, e1);
  // A triangle without area (or seen edge-on) has no barycentric frame: use its centre.
  if (!std::isfinite(b1) || !std::isfinite(b2)) b1 = b2 = 1.0f / 3.0f;
  return {1.0f - b1 - b2, b1, b2};
}

// `car.mass` must be set before the call. The world and the controller both keep a pointer to
// `car`, so it has to stay at its address for as long as they use it.
RigidBody CreateCarBody(Physics& physics, btConvexHullShape* hull, PhysicsCar& car, CarController& controller,
                        const glm::vec3& position, const glm::quat& rotation) {
  physics.collisionShapes.push_back(hull);
  RigidBody body = physics.CreateRigidBodyAt(hull, car.mass, position, rotation);
  body.body->setFriction(controller.collisionFriction);
  // Bullet calls the contact-added callback only for pairs in which at least one object carries
  // this flag.
  body.body->setCollisionFlags(body.body->getCollisionFlags() |
                               btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  body.body->setUserIndex(kCarUserIndex);
  car.body = body;
  car.Init(physics.dynamicsWorld);
  controller.pcar = &car;
  controller.ComputeGearing();
  return body;
}

PhysicsCar::PhysicsCar() {
  // Points at this car's own table, so the entries live exactly as long as the car and no channel
  // starts out null.
  for (auto& channel : channelSurfaces)
    channel = &surfaceTable[SurfaceTable::Gravel];
}

PhysicsCar::~PhysicsCar() = default;

// Call it once per car: a second call would add the action again and every force would act twice
// per sub-step. A null world skips only the registration.
void PhysicsCar::Init(btDiscreteDynamicsWorld* world) {
  if (world) world->addAction(this);
  spdlog::info("Car dims: {} {}", wheelBase, wheelTrack);
  UpdateWheelMounts();
  // The anti-roll term compares the two wheels of one axle, so partners are paired left to right.
  // The pointers lead into this object's own array, which is sound because the car cannot be
  // copied.
  wheels[FrontLeft].partner = &wheels[FrontRight];
  wheels[FrontRight].partner = &wheels[FrontLeft];
  wheels[RearLeft].partner = &wheels[RearRight];
  wheels[RearRight].partner = &wheels[RearLeft];
}

// Must run again after a change to the track, the wheel base or the ray height, as the sub-step
// reads only the stored mounts. A track of 2 and a base of 3 put the front left wheel at x -1, z
// 1.5.
void PhysicsCar::UpdateWheelMounts() {
  const float t = wheelTrack / 2.0f;
  const float b = wheelBase / 2.0f;
  const float h = raycastOriginHeight;
  wheels[FrontLeft].mountPosition = {-t, h, b};
  wheels[FrontRight].mountPosition = {t, h, b};
  wheels[RearLeft].mountPosition = {-t, h, -b};
  wheels[RearRight].mountPosition = {t, h, -b};
}

float PhysicsCar::SafeWheelRadius() const {
  // Written so that a NaN radius fails the comparison and also yields the minimum.
  return wheelRadius > kMinRadius ? wheelRadius : kMinRadius;
}

glm::vec3 PhysicsCar::GetPosition() const {
  return body.body ? body.GetInterpolatedPosition() : glm::vec3(0.0f);
}

// The curve is odd in `slip`, so the force changes sign with the slide direction. With the default
// settings a slip of 1 m/s at load 1 gives x = 1.3 and a sine close to 1, hence about 1.4 * 10000
// = 14000 N; far larger slips fall back only slightly, to about 13800 N.
float PhysicsCar::SideTireForce(float slip, float load) const {
  const float x = slip * tire_side_b;
  return std::sin(tire_side_c * std::atan(x - tire_side_e * (x - std::atan(x)))) * tire_side_d *
         sidePacejkaMult * load;
}

// For a peak above 0.5, the curve climbs until |x| is 0.5, stays level at `peak` until |x| reaches
// it, then follows |x|. With peak 2 and scale 1, x = 1 gives 0.5 * 1 * 2 + 1 = 2 and x = 3 gives
// 3. A zero peak leaves the straight line x * scale.
float SlipCurve(float x, float peak, float scale) {
  const float ax = std::abs(x);
  const float rise = peak != 0.0f ? std::clamp(1.0f - ax / peak, 0.0f, 1.0f) : 0.0f;
  return Sign(x) * (rise * std::clamp(2.0f * ax, 0.0f, 1.0f) * peak + ax) * scale;
}

// Adds the surface at the hit point to the car's sum and makes it the wheel's own. The caller has
// already set `hitSurface` to the object's surface, which therefore stays in place when no
// triangle can be read.
void PhysicsCar::BlendSplat(WheelState& wheel, const SurfaceInfo* hitObjectSurface, int objectIndex,
                            const RaycastHit& hit, const glm::vec3& d) {
  const int triangleIndex = hit.triangleIndex;
  const glm::vec3& from = hit.rayFromWorld;
  const GameObject* object = nullptr;
  if (scene && objectIndex >= 0 && static_cast<size_t>(objectIndex) < scene->gameObjects.size())
    object = &scene->gameObjects[static_cast<size_t>(objectIndex)];
  const Mesh* mesh = object ? object->mesh : nullptr;
  // A negative index wraps to a huge value here, which does no harm because the next line tests
  // the sign before it uses `first`. Triangle n owns the indices 3n to 3n + 2, so the collider
  // must number its triangles in the mesh's order.
  const size_t first = static_cast<size_t>(triangleIndex) * 3;
  bool usable = mesh && triangleIndex >= 0 && first + 2 < mesh->indices.size();
  for (size_t k = 0; usable && k < 3; ++k)
    usable = mesh->indices[first + k] < mesh->vertices.size();
  if (!usable) {
    // No triangle to read the weights from: take the object's own surface.
    if (hitObjectSurface) AddValues(surface, hitObjectSurface->Values());
    return;
  }

  glm::vec3 p[3];
  glm::vec3 w[3];
  for (size_t k = 0; k < 3; ++k) {
    const Vertex& v = mesh->vertices[mesh->indices[first + k]];
    // The ray is in world space, so the corners have to be moved there before the two are
    // compared.
    p[k] = glm::vec3(object->transform.matrix * glm::vec4(v.position, 1.0f));
    w[k] = v.splat;
  }

  if (drawDebugTriangles) {
    const glm::vec4 edge(1.0f, 0.4117647f, 0.7058824f, 0.47058824f);
    DebugDraw::Line(p[0], p[1], edge);
    DebugDraw::Line(p[1], p[2], edge);
    DebugDraw::Line(p[2], p[0], edge);
    for (int k = 0; k < 3; ++k) {
      DebugDraw::Ray(p[k], hit.hitNormalWorld * 0.2f, glm::vec4(w[k], 1.0f));
      DebugDraw::Circle(p[k], 0.1f, hit.hitNormalWorld, glm::vec4(w[k], 1.0f), 8);
    }
  }

  const glm::vec3 bary = RayTriangleBarycentric(p, from, d);
  const float b0 = bary[0], b1 = bary[1], b2 = bary[2];

  // Each corner is blended to surface values first, and those are interpolated. Interpolating the
  // weights first would give other results, because the channel blend multiplies weights with each
  // other.
  const auto sa = BlendSplatSurfaces(channelSurfaces, w[0]);
  const auto sb = BlendSplatSurfaces(channelSurfaces, w[1]);
  const auto sc = BlendSplatSurfaces(channelSurfaces, w[2]);
  std::array<float, SurfaceInfo::kValueCount> values;
  for (int i = 0; i < SurfaceInfo::kValueCount; ++i)
    values[i] = b0 * sa[i] + b1 * sb[i] + b2 * sc[i];
  // The debug view shows an unnamed surface as blended.
  wheel.surface.name.clear();
  wheel.surface.SetValues(values);
  AddValues(surface, values);
  wheel.hitSurface = &wheel.surface;
  wheel.splatWeights = glm::vec4(b0 * w[0] + b1 * w[1] + b2 * w[2], 1.0f);
}

void PhysicsCar::updateAction(btCollisionWorld* world, btScalar dt) {
  if (!body.body) return;
  const btTransform transform = body.GetTransform();
  const btMatrix3x3& basis = transform.getBasis();
  const glm::vec3 right = SafeNormalize(Column(basis, 0), {1, 0, 0});
  const glm::vec3 up = SafeNormalize(Column(basis, 1), {0, 1, 0});
  const glm::vec3 fwd = SafeNormalize(Column(basis, 2), {0, 0, 1});
  const glm::vec3 origin = ToGlm(transform.getOrigin());
  const glm::vec3 v = body.GetLinearVelocity();

  // Taken from the velocity at the start of the sub-step and applied even in the air. The force
  // grows with the square of the speed: 10 m/s at the default setting gives about 61 N.
  const glm::vec3 airDrag = -v * glm::length(v) * airDragMult * dt;
  forwardVelocity = glm::dot(v, fwd);
  sideVelocity = glm::dot(v, right);

  // Uses the lengths of the previous sub-step, in a loop of its own because the ray loop
  // overwrites them. Lengths of 0.5 and 0.7 give -0.1 and +0.1, so the more compressed side gains
  // as much spring force as the other loses.
  for (WheelState& wheel : wheels)
    wheel.rollbarDelta =
        wheel.partner ? (wheel.suspensionLength - wheel.partner->suspensionLength) * 0.5f : 0.0f;

  surface.SetValues({});
  groundNormal = glm::vec3(0.0f);
  int contacts = 0;
  int steerContacts = 0;
  glm::vec3 contactSum(0.0f);

  for (int i = 0; i < 4; ++i) {
    WheelState& wheel = wheels[i];
    const glm::vec3 from = ToGlm(basis * ToBt(wheel.mountPosition)) + origin;
    const glm::vec3 end = from - up * suspensionTravel;
    const RaycastHit hit = WheelRaycast(world, from, -up, suspensionTravel);
    wheel.hasContact = hit.HasHit();
    wheel.pointVelocity = body.GetVelocityAtPoint(from);
    // A wheel in the air counts as fully extended; a hit replaces this below.
    wheel.suspensionLength = suspensionTravel;
    if (!wheel.hasContact) {
      wheel.contactPoint = end;
    } else {
      ++contacts;
      WakeProp(hit.collisionObject);
      wheel.contactPoint = hit.hitPointWorld;
      wheel.suspensionLength = hit.hitFraction * suspensionTravel;
      groundNormal += hit.hitNormalWorld;
      if (i <= kLastSteerContactWheel) ++steerContacts;

      // With 1 m of travel, a ride height of 0.7 and a hit at 0.6, 0.4 m of ray remain, 0.3 of
      // them unloaded, so the spring is compressed by 0.1 m. Beyond the ride height the term turns
      // negative. The damper opposes the mount's speed along the body's up axis, and dt turns the
      // whole into an impulse.
      wheel.springForce = (glm::length(end - wheel.contactPoint) - (suspensionTravel - rideHeight) -
                           wheel.rollbarDelta * rollbarStiffness) *
                              dt * springMult -
                          glm::dot(up, wheel.pointVelocity) * dt * dampMult;
      body.ApplyImpulseAtPoint(hit.hitNormalWorld * wheel.springForce, from);

      auto* hitSurface = static_cast<SurfaceInfo*>(hit.collisionObject->getUserPointer());
      if (hitSurface) {
        wheel.hitSurface = hitSurface;
        const int k = hit.collisionObject->getUserIndex2();
        if (k >= 0 && splatObjects.count(k))
          BlendSplat(wheel, hitSurface, k, hit, -up);
        else
          AddValues(surface, hitSurface->Values());
      }
    }
    // Wheels in the air add their ray end, so the sum always holds four points and a quarter of it
    // is their mean.
    contactSum += wheel.contactPoint;
  }

  // Bullet does not move a sleeping body, so a parked car would stop responding to the impulses.
  body.Activate();
  const float drive = dt * accelInput * accelMult;

  if (contacts > 0) {
    forcePoint = contactSum * 0.25f + up * forcePointOffset;
    // Opposite normals can cancel: then the ground is taken as the car's floor.
    groundNormal = SafeNormalize(groundNormal / static_cast<float>(contacts), up);
    // The first seven values are divided by four wheels, not by the contacts, so lifted wheels
    // cost grip: two wheels on tarmac give a grip of 0.5. The eighth is a plain mean over the
    // contacts and stays at 1 in that case.
    auto values = surface.Values();
    for (int i = 0; i < 7; ++i)
      values[i] *= 0.25f;
    values[7] /= static_cast<float>(contacts);
    surface.SetValues(values);

    const float side = SideTireForce(sideVelocity, surface.gripMult * sideGripMult);
    sideTractionForce = side;

    // Removes the part of gravity along the ground normal. On level ground nothing is left, so the
    // brake hold adds no impulse there.
    glm::vec3 g = ToGlm(body.body->getGravity());
    const glm::vec3& n = groundNormal;
    const float n2 = glm::dot(n, n);
    if (n2 >= 1.1920929e-07f) g -= n * (glm::dot(g, n) / n2);

    const glm::vec3 impulse = fwd * drive * surface.gripMult - right * side * dt - v * surface.friction * dt -
                              g * kSlopeHoldPerBrake * brakeInput;
    body.ApplyImpulseAtPoint(impulse, forcePoint);
  }

  body.ApplyCentralImpulse(airDrag);

  float radius = 1.0f;
  if (steerInput != 0.0f) {
    // Keep the angle short of 90 degrees so that tan stays finite and positive.
    const float angle = std::min(std::abs(steerInput) * maxSteerAngle * kDegToRad, 1.5707f);
    // Turning radius of a car with this wheel base: 3 m at 30 degrees gives about 5.2 m. With no
    // steer input the initial 1 m is harmless, since the target rate is zero.
    radius = wheelBase / std::tan(angle);
  }

  if (steerContacts > 0) {
    turnRate = glm::dot(body.GetAngularVelocity(), up);
    // A zero wheel base would give an infinite limit: use a small finite radius.
    const float limit = std::abs(forwardVelocity) / std::max(radius, kMinRadius);
    float target = -2.0f * steerInput;
    // Holds the yaw rate to what the front wheel angle allows: at 10 m/s on a 5.2 m radius that is
    // about 1.9 rad/s instead of the 2 asked for at full steer. From a slip ratio of 1.5 the limit
    // is dropped and the car can rotate faster than it rolls round.
    if (std::abs(carSlipRatio) < 1.5f) target = std::clamp(target, -limit, limit);
    // The sign of the wheel spin reverses the steering when the wheels turn backwards.
    turnRateError = Sign(wheelAngularVelocity) * target - turnRate;
    // Fades in as the car slows: at 0.5 m/s half the torque is left, and a yaw rate of 0.005
    // halves it again. It always points against the rotation.
    const float hold = std::clamp(turnRate, -kYawHoldRate, kYawHoldRate) / -kYawHoldRate * kYawHoldTorque *
                       std::clamp(1.0f - std::abs(forwardVelocity), 0.0f, 1.0f) * brakeInput;
    body.ApplyTorqueImpulse(up * (hold + turnRateError * steerMult * surface.steerMult) * dt);
  }

  contactCount = contacts;
  wheelAngle += dt * wheelAngularVelocity;
}

void PhysicsCar::UpdateWheelObjects() {
  if (!body.body) return;
  btTransform transform;
  // The motion state carries Bullet's interpolated pose, so the wheels move in step with a body
  // drawn between two sub-steps.
  if (btMotionState* ms = body.body->getMotionState())
    ms->getWorldTransform(transform);
  else
    transform = body.GetTransform();
  const btMatrix3x3& basis = transform.getBasis();
  const glm::vec3 o = ToGlm(transform.getOrigin());
  const glm::vec3 fwd = SafeNormalize(Column(basis, 2), {0, 0, 1});
  const glm::vec3 up = SafeNormalize(Column(basis, 1), {0, 1, 0});
  const glm::quat base = glm::quatLookAtRH(fwd, up);

  for (int i = 0; i < 4; ++i) {
    WheelState& wheel = wheels[i];
    if (!wheel.object) continue;
    // The ray ends at the ground, so the wheel centre sits one radius above that: 0.7 - 0.3 puts
    // it 0.4 m below the mount.
    const float drop = std::max(wheel.suspensionLength - wheelRadius, wheelMaxHeight);
    wheel.object->transform.position = ToGlm(basis * ToBt(wheel.mountPosition)) + o - up * drop;
    // Odd indices are the wheels on the +X side. They are turned half round to face outwards,
    // which flips their axle, so the spin below changes sign to keep both sides rolling the same
    // way.
    const float yaw = (i <= 1 ? -visualSteer * maxSteerAngle * kDegToRad : 0.0f) + (i % 2 == 1 ? kPi : 0.0f);
    const float spin = i % 2 == 1 ? wheelAngle : -wheelAngle;
    wheel.object->transform.rotation =
        base * glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(spin, glm::vec3(1, 0, 0));
  }
}

void PhysicsCar::Unflip() {
  if (!body.body) return;
  body.ClearVelocities();
  const btTransform transform = body.GetTransform();
  const glm::vec3 worldUp(0.0f, 1.0f, 0.0f);
  glm::vec3 fwd = SafeNormalize(Column(transform.getBasis(), 2), {0, 0, 1});
  if (glm::length(glm::cross(fwd, worldUp)) < 1e-4f) {
    // Standing on its nose or tail: head the way the roof faces.
    const glm::vec3 roof = Column(transform.getBasis(), 1);
    fwd = SafeNormalize(glm::vec3(roof.x, 0.0f, roof.z), {0, 0, 1});
  }
  // The look-at quaternion points its -Z axis along the given direction, while the car's forward
  // axis is +Z, hence the minus.
  const glm::quat rotation = glm::quatLookAtRH(-fwd, worldUp);
  body.SetTransform(ToGlm(transform.getOrigin()) + worldUp * 1.0f, rotation);
}

void PhysicsCar::StopBody() {
  if (body.body) body.ClearVelocities();
}

// A new state field of the car must be added to this list by hand. In the wheels it is the other
// way round: everything is reset except the three fields copied back.
void PhysicsCar::ForgetMotion() {
  // The temporary car is never passed to Init, so it is not registered with any world and its
  // wheels have no partners.
  const auto fresh = std::make_unique<PhysicsCar>();
  accelInput = fresh->accelInput;
  brakeInput = fresh->brakeInput;
  steerInput = fresh->steerInput;
  visualSteer = fresh->visualSteer;
  forwardVelocity = fresh->forwardVelocity;
  sideVelocity = fresh->sideVelocity;
  turnRate = fresh->turnRate;
  contactCount = fresh->contactCount;
  groundNormal = fresh->groundNormal;
  wheelAngularVelocity = fresh->wheelAngularVelocity;
  wheelAngle = fresh->wheelAngle;
  carSlipRatio = fresh->carSlipRatio;
  turnRateError = fresh->turnRateError;
  sideTractionForce = fresh->sideTractionForce;
  forcePoint = fresh->forcePoint;
  surface = fresh->surface;
  for (int i = 0; i < 4; ++i) {
    WheelState wheel = fresh->wheels[i];
    wheel.mountPosition = wheels[i].mountPosition;
    wheel.partner = wheels[i].partner;
    wheel.object = wheels[i].object;
    wheels[i] = wheel;
  }
}

// Velocities are drawn one metre long per unit, so 3 m/s shows as a 3 m line.
void PhysicsCar::debugDraw(btIDebugDraw* drawer) {
  if (!drawer || !body.body) return;
  const btTransform transform = body.GetTransform();
  for (const WheelState& wheel : wheels) {
    const btVector3 mount = transform * ToBt(wheel.mountPosition);
    const btVector3 contact = ToBt(wheel.contactPoint);
    drawer->drawLine(contact, mount, btVector3(0, 1, 1));
    drawer->drawLine(mount, mount + ToBt(wheel.pointVelocity), btVector3(1, 1, 1));
    drawer->drawSphere(contact, 0.1f, btVector3(1, 0, 0));
  }
  const btVector3 o = transform.getOrigin();
  drawer->drawLine(o, o + body.body->getAngularVelocity(), btVector3(1, 1, 0));
  drawer->drawLine(o, o + body.body->getLinearVelocity(), btVector3(1, 1, 0));
  drawer->drawLine(o, o + transform.getBasis().getColumn(1), btVector3(0, 1, 1));
}
