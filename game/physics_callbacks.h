#pragma once

#include <functional>

#include <btBulletDynamicsCommon.h>
#include <glm/glm.hpp>

#include "physics_car.h"

class AudioClip;
class Physics;

// What the rules inside the physics step hand to audio and particles. Start-up
// may replace each; the defaults are safe with no audio device and no
// particle system.
struct RuleHooks {
  // Program clock in seconds at double precision (hit-sound gap).
  double (*clock)() = nullptr; // null: the window system's clock
  // A one-shot 2D voice at the clip's default volume (go, checkpoint, finish).
  std::function<void(AudioClip* clip)> playClip;
  // A car hit: a 3D voice at the contact, reaching further for harder hits.
  std::function<void(AudioClip& clip, const glm::vec3& position, float impulse)> playHit;
  // One collision particle at a contact point.
  std::function<void(const glm::vec3& contactPoint)> emitCollisionParticle;

  RuleHooks();
};
extern RuleHooks ruleHooks;

// The audio engine's calls for a hit, used by the default.
void DefaultPlayHit(AudioClip& clip, const glm::vec3& position, float impulse);
// A puff into the game's particle system, moving with the car body.
void DefaultCollisionParticle(const glm::vec3& contactPoint);

// After every fixed sub-step: controller, replay recording or pose playback, stage clock.
void PhysicsTickCallback(btDynamicsWorld* world, btScalar timeStep);
// Before every fixed sub-step moves the bodies: a car body that is no longer
// finite or on a stage (stage_limits.h) is put back at the start, with an error
// line and a message, before the library's box update would drop it from the
// world. The last line of defence behind the refused car values. A car that
// fell below the stage's lowest ground (game.stageFloor) goes back the same way.
void PhysicsPreTickCallback(btDynamicsWorld* world, btScalar timeStep);
// The car body's pose and velocities are finite and within stage_limits.h.
bool CarBodyOnStage(const btRigidBody& body);
// The car body has sunk more than kStageFallMargin below `stageFloor`.
bool CarBodyBelowStage(const btRigidBody& body, float stageFloor);
// The lowest point of the world's static ground (static bodies with contact
// response, triggers left out); minus infinity when there is none.
float LowestStaticGround(const btCollisionWorld& world);
// Forgets when a broken car body was last reported: the next one is reported at once.
void ResetCarReportGap();
// Per broadphase pair: the library's pair processing, then particles, hit
// sounds, checkpoints and waking props from the contact points.
void DefaultCollisionParticle(const glm::vec3& contactPoint);

void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
// Smooths contacts on the track's internal triangle edges. (The library's
// own name for the callback type is taken, hence the prefix.)
bool GameContactAddedCallback(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int partId0,
                              int index0, const btCollisionObjectWrapper* object1, int partId1, int index1);

// Installs the four on the world once, after it exists and before the first step.
void InstallPhysicsCallbacks(Physics& physics);

// Checkpoint n's trigger has this plus n as its user index; the car's and the
// props' indices come with the car.
constexpr int kCheckpointUserIndexBase = 100;
