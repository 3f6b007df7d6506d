/*
 * Runs the game's rules inside Bullet's fixed sub-step. The pre-tick callback first puts back a
 * car that broke the stage's limits or fell; collision detection then turns contact points into
 * puffs, hit sounds, checkpoint passes and woken props; the tick callback comes last, with the car
 * controller, the replay and the stage clock. The callbacks share their state through globals such
 * as game, car and timingRules, while sounds and puffs leave through ruleHooks, so a replaced hook
 * changes the output and not the rules.
 */
#include "physics_callbacks.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <spdlog/spdlog.h>

#include "car_audio.h"
#include "stage_limits.h"
#include "engine.h"
#include "game_state.h"
#include "particles.h"
#include "resets.h"
#include "timing.h"

RuleHooks ruleHooks;

RuleHooks::RuleHooks()
    : playClip(PlaySound), playHit(DefaultPlayHit), emitCollisionParticle(DefaultCollisionParticle) {}

// The puff moves with the car body whatever the two objects are.
void DefaultCollisionParticle(const glm::vec3& contactPoint) {
  // Before the car has a body the puff simply stands still.
  const glm::vec3 velocity = game.pcar.body.body ? game.pcar.body.GetLinearVelocity() : glm::vec3(0.0f);
  EmitCollisionParticle(contactPoint, velocity, game.particles.collisionLifetime,
                        game.rng.NextFloat() * 2.0f * 3.1415927f);
}

void DefaultPlayHit(AudioClip& clip, const glm::vec3& position, float impulse) {
  AudioEngine& audio = gEngine.soloud;
  // The voice starts paused, so that it isn't heard before its distance settings are in place; the
  // last call releases it.
  const AudioEngine::handle voice = audio.play3d(clip, position.x, position.y, position.z, 0, 0, 0, 1.0f, true);
  // The impulse sets the distance of full volume, beyond which the gain falls as minimum over
  // distance: an impulse of 80 gives 8 units, and half the gain at 16.
  audio.set3dSourceMinMaxDistance(voice, impulse * 0.1f, 1000000.0f);
  audio.set3dSourceAttenuation(voice, AudioEngine::EXPONENTIAL_DISTANCE, 1.0f);
  audio.setPause(voice, false);
}

namespace {

double Clock() {
  return ruleHooks.clock ? ruleHooks.clock() : glfwGetTime();
}

// Snapshot of the car at the end of a sub-step. The stage time in it is the one before this
// sub-step's dt is added, and playback sets the clock to exactly that value.
ReplayFrame CaptureFrame() {
  ReplayFrame f{};
  const btTransform t = game.pcar.body.GetTransform();
  const btQuaternion q = t.getRotation();
  f.rotation[0] = q.x();
  f.rotation[1] = q.y();
  f.rotation[2] = q.z();
  f.rotation[3] = q.w();
  const glm::vec3 p = game.pcar.GetPosition();
  const glm::vec3 v = game.pcar.body.GetLinearVelocity();
  for (int i = 0; i < 3; ++i) {
    f.position[i] = p[i];
    f.velocity[i] = v[i];
  }
  f.throttle = ReplayInputByte(car.throttleInput);
  f.brake = ReplayInputByte(car.brakeInput);
  f.clutch = ReplayInputByte(car.clutchInput);
  f.steer = ReplaySteerByte(car.steerInput);
  f.smoothedSteer = game.pcar.visualSteer;
  f.engineSpeed = car.engineSpeed;
  f.driveshaftSpeed = car.driveshaftSpeed;
  f.stageTime = game.stageTime;
  f.gear = static_cast<uint8_t>(car.gear & 0xFF);
  f.flags = car.headlightsOn ? 1 : 0;
  return f;
}

// Applies pose and linear velocity; the frame's inputs and shaft speeds are not used here. Frames
// hold the rotation as x, y, z, w while glm's constructor takes w first, hence index 3 in front.
void ApplyFrame(const ReplayFrame& f) {
  RigidBody& body = game.pcar.body;
  body.SetTransform(glm::vec3(f.position[0], f.position[1], f.position[2]),
                    glm::quat(f.rotation[3], f.rotation[0], f.rotation[1], f.rotation[2]));
  body.SetLinearVelocity(glm::vec3(f.velocity[0], f.velocity[1], f.velocity[2]) * game.replay.playbackSpeed);
  timingRules.poseFromReplay = true;
}

// Gives a prop its contact response by clearing the flag that withheld it. Repeating it for a prop
// already awake changes nothing.
void WakeProp(const btCollisionObject* object) {
  auto* o = const_cast<btCollisionObject*>(object);
  o->setCollisionFlags(o->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void OnContactPoint(const btManifoldPoint& point, const btCollisionObject* a, const btCollisionObject* b) {
  // Contacts are visited before this sub-step's solver runs, so this is the impulse the solver
  // left in the cached point last time; a new point still has 0.
  const float impulse = point.getAppliedImpulse();
  const glm::vec3 position = ToGlm(point.getPositionWorldOnA());

  // Particles only while they are updated, so that a frozen system never fills.
  if (impulse > 10.0f && game.doCollisionParticles && game.emitParticles && ruleHooks.emitCollisionParticle)
    ruleHooks.emitCollisionParticle(position);

  if (b->getUserIndex() == kCarUserIndex && impulse > 50.0f) {
    if (Clock() - double(game.lastHitTime) > double(0.2f)) {
      if (!game.hitClips.empty() && ruleHooks.playHit) {
        AudioClip* clip = game.hitClips[static_cast<size_t>(std::rand()) % game.hitClips.size()];
        if (clip) ruleHooks.playHit(*clip, position, impulse);
      }
    }
    // Stamped by each hard hit, heard or not, so a sound needs more than 0.2 s without one. With
    // hits at 1.0, 1.1 and 1.25 s after a quiet spell, only the first sounds, since the last is
    // 0.15 s after the second.
    game.lastHitTime = static_cast<float>(Clock());
  }

  const int next = game.nextCheckpoint;
  // Only the next checkpoint's trigger counts, which enforces the order: with nextCheckpoint 0 the
  // wanted index is 101, and touching 102 does nothing yet.
  const int wanted = kCheckpointUserIndexBase + 1 + next;
  if (a->getUserIndex() == wanted || b->getUserIndex() == wanted) {
    ValidateCheckpoint(next + 1);
  } else if (b->getUserIndex() == kCarUserIndex && a->getUserIndex() == kPropUserIndex) {
    WakeProp(a);
  } else if (a->getUserIndex() == kPropUserIndex && b->getUserIndex() == kPropUserIndex) {
    WakeProp(a);
    WakeProp(b);
  }
}

// Simulated seconds since the last report of a car body put back. A car whose
// values break it at once is put back every few sub-steps; it is reported at
// most once a second.
double secondsSinceCarReport = 1e9;
constexpr double kCarResetReportGap = 1.0;

} // namespace

bool CarBodyOnStage(const btRigidBody& body) {
  const btTransform& t = body.getWorldTransform();
  for (int i = 0; i < 3; ++i) {
    if (!StageCoordinateInBounds(t.getOrigin()[i])) return false;
    const btVector3& row = t.getBasis()[i];
    if (!std::isfinite(row.x()) || !std::isfinite(row.y()) || !std::isfinite(row.z())) return false;
  }
  // A NaN speed makes these comparisons false, so it counts as off the stage without a separate
  // finite check.
  return body.getLinearVelocity().length() <= kMaxCarSpeed &&
         body.getAngularVelocity().length() <= kMaxCarAngularSpeed;
}

bool CarBodyBelowStage(const btRigidBody& body, float stageFloor) {
  return BelowStage(body.getWorldTransform().getOrigin().y(), stageFloor);
}

float LowestStaticGround(const btCollisionWorld& world) {
  float lowest = std::numeric_limits<float>::infinity();
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btCollisionObject* o = objects[i];
    if (!o->isStaticObject() || !o->hasContactResponse() || !o->getCollisionShape()) continue;
    btVector3 min, max;
    // This is the world-space bounding box, which may reach lower than the shape itself, so the
    // result can lie somewhat below the real ground.
    o->getCollisionShape()->getAabb(o->getWorldTransform(), min, max);
    lowest = std::min(lowest, static_cast<float>(min.y()));
  }
  // With no ground found the result becomes minus infinity, as no height lies below that; plus
  // infinity would put every height below the ground.
  return lowest == std::numeric_limits<float>::infinity() ? -lowest : lowest;
}

void ResetCarReportGap() {
  secondsSinceCarReport = kCarResetReportGap;
}

void PhysicsPreTickCallback(btDynamicsWorld*, btScalar timeStep) {
  secondsSinceCarReport += static_cast<double>(timeStep);
  const btRigidBody* body = game.pcar.body.body;
  if (!body) return;
  // Tested before the fall, so that the height compared with the stage floor is known to be
  // finite.
  const bool broken = !CarBodyOnStage(*body);
  // A replay shows the car where it was recorded, falls included.
  const bool fell = !broken && !game.replay.IsPlaying() && CarBodyBelowStage(*body, game.stageFloor);
  if (!broken && !fell) return;
  const btVector3& p = body->getWorldTransform().getOrigin();
  // The gap silences the log and the message, not the reset below. At 400 sub-steps a second, a
  // car that breaks every 4 is put back 100 times and reported about once.
  if (secondsSinceCarReport < kCarResetReportGap) {
    // Reported already.
  } else if (fell) {
    spdlog::warn("Car body fell off the stage (position {}, {}, {}; lowest ground {}): putting it back at the start",
                 p.x(), p.y(), p.z(), game.stageFloor);
    game.messages.Push("Fell off the stage: put back at the start");
    secondsSinceCarReport = 0.0;
  } else {
    spdlog::error("Car body off the stage (position {}, {}, {}; speed {} m/s; spin {} rad/s): putting it back "
                  "at the start",
                  p.x(), p.y(), p.z(), body->getLinearVelocity().length(), body->getAngularVelocity().length());
    game.messages.Push("The car broke loose and was put back at the start");
    secondsSinceCarReport = 0.0;
  }
  // Must follow the reports: p refers to the body's live transform, which the reset changes.
  ResetCarToStart();
}

void PhysicsTickCallback(btDynamicsWorld*, btScalar timeStep) {
  const float dt = static_cast<float>(timeStep);
  RigidBody& body = game.pcar.body;
  if (game.slewMode) {
    if (body.body) body.ClearVelocities();
  } else {
    // This runs during playback too; ApplyFrame comes later in the sub-step and overwrites the
    // pose and linear velocity. When recording, the frame is captured after this update and holds
    // its results.
    car.Update(dt);
  }

  ReplayRecorder& replay = game.replay;
  if (replay.state == Recording && body.body) {
    replay.Record(CaptureFrame());
  } else if (replay.IsPlaying() && body.body) {
    // The seek slider or a shorter file may leave the cursor outside the frames.
    if (replay.cursor < 0 || replay.cursor >= static_cast<int>(replay.frames.size())) replay.cursor = 0;
    const ReplayFrame& frame = replay.frames[static_cast<size_t>(replay.cursor)];
    if (replay.cursor == 0) ResetListenerHistory(); // every start and loop puts the car back at the first pose
    ApplyFrame(frame);
    const float frameTime = frame.stageTime;
    // Playback loops: with 3 frames the cursor goes 0, 1, 2, and the increment to 3 wraps it to 0.
    if (++replay.cursor >= static_cast<int>(replay.frames.size())) {
      replay.cursor = 0;
      ResetMovingObjects();
    }
    // Set after ResetMovingObjects, so the clock ends on the frame's time whatever that call does.
    // The return then skips adding dt.
    game.stageTime = frameTime;
    return;
  }
  game.stageTime += dt;
}

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!dispatcher.needsCollision(object0, object1)) return;

  btCollisionObjectWrapper wrap0(nullptr, object0->getCollisionShape(), object0, object0->getWorldTransform(), -1,
                                 -1);
  btCollisionObjectWrapper wrap1(nullptr, object1->getCollisionShape(), object1, object1->getWorldTransform(), -1,
                                 -1);
  // The algorithm is created once and kept in the pair, and with it the contact points and
  // impulses that last from one sub-step to the next.
  if (!pair.m_algorithm) pair.m_algorithm = dispatcher.findAlgorithm(&wrap0, &wrap1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!pair.m_algorithm) return;

  btManifoldResult result(&wrap0, &wrap1);
  if (info.m_dispatchFunc != btDispatcherInfo::DISPATCH_DISCRETE) {
    // Continuous dispatch just lowers the earliest time of impact; it produces no contact points,
    // so no rules run.
    const btScalar toi = pair.m_algorithm->calculateTimeOfImpact(object0, object1, info, &result);
    if (info.m_timeOfImpact > toi) info.m_timeOfImpact = toi;
    return;
  }
  pair.m_algorithm->processCollision(&wrap0, &wrap1, info, &result);
  const btPersistentManifold* manifold = result.getPersistentManifold();
  if (!manifold) return;
  // Visits all cached points, not just new ones, so a lasting contact reaches the rules again each
  // sub-step.
  for (int i = 0; i < manifold->getNumContacts(); ++i)
    OnContactPoint(manifold->getContactPoint(i), object0, object1);
}

bool GameContactAddedCallback(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int,
                              int, const btCollisionObjectWrapper* object1, int partId1, int index1) {
  // The library function expects the triangle's object first, so the pair is passed swapped, with
  // the second object's part and triangle index. It leaves the point alone when that shape is not
  // a triangle.
  btAdjustInternalEdgeContacts(point, object1, object0, partId1, index1);
  return true;
}

void InstallPhysicsCallbacks(Physics& physics) {
  physics.SetTickCallback(PhysicsTickCallback, nullptr);
  // Both share the world's user pointer, null here.
  physics.dynamicsWorld->setInternalTickCallback(PhysicsPreTickCallback, nullptr, true);
  physics.dispatcher->setNearCallback(NearCallback);
  // A global of the library, unlike the three callbacks above, so it applies to every Bullet world
  // in the process.
  gContactAddedCallback = GameContactAddedCallback;
}
