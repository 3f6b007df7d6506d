#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "physics.h"
#include "physics_callbacks.h" // the user indices of props and checkpoints
#include "surfaces.h"

class AssetManager;
class GameObject;
class Scene;
class PhysicsCar;
struct GameState;

// Collision filter bits of the track's roles.
inline constexpr int kCheckpointGroup = 0x20;
inline constexpr int kCheckpointMask = -67; // every bit but 0x40 and 0x02
inline constexpr int kPropGroup = 0x40;
inline constexpr int kPropMask = -33; // every bit but 0x20

// Box shapes handed out by GetBoxShape, shared between equal sizes. They belong
// to the physics world of the last parse; ParseTrack starts the cache afresh.
extern std::vector<btBoxShape*> boxShapeCache;

// A box whose half extents (margin included) are exactly size / 2, shared with
// every earlier request of the same size.
btBoxShape* GetBoxShape(Physics& physics, const glm::vec3& size);

// A body at the object's model matrix: its origin and its rotation (any scale
// is taken out of the basis, which Bullet needs orthonormal).
RigidBody CreateBodyForObject(Physics& physics, GameObject& object, float mass, btCollisionShape* shape,
                              int group, int mask);

// The unsigned number right after the first `key` in `name`. False when the
// key is absent (out unchanged) or the number does not parse (logged).
bool ParseNumberAfterKey(std::string_view name, std::string_view key, float& out);

// What the track parse reads besides the scene and writes besides `game`.
struct TrackInputs {
  // "splat:" sections of the map's configuration.
  const std::vector<SplatDefinition>* splatDefinitions = nullptr;
  // "surface:" sections; missing names a splat needs are inserted as defaults.
  std::map<std::string, SurfaceInfo>* configSurfaces = nullptr;
  // Filled with the track's splats.
  SplatList* splats = nullptr;
};

struct TrackResult {
  GameObject* sunObject = nullptr; // null when the track has none
  int checkpointCount = 0;         // distinct, numbered checkpoints
  int staticMeshes = 0;            // mesh colliders made
};

// Turns every object of the scene into its role by name and material: colliders
// with their surfaces, checkpoints, props, the start pose, the sun and the
// splat sources; then builds the splat materials and applies the first one.
// Writes state.startPosition/startRotation (unless overridden),
// state.movingObjects, state.checkpointCount and reserves the splits.
TrackResult ParseTrack(Scene& scene, Physics& physics, AssetManager& assets, GameState& state,
                       PhysicsCar& pcar, const TrackInputs& inputs);
