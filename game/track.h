#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "gltf_reader.h"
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

// Mesh colliders (triangle tree and internal-edge map) built ahead for the
// objects the parse will give one, keyed by the mesh arrays they lie over.
// The parse takes them instead of building its own; what it leaves is freed.
struct PrebuiltMeshCollider {
  const Vertex* vertices = nullptr;
  const uint32_t* indices = nullptr;
  Physics::MeshShapeParts parts;
  std::unique_ptr<btTriangleInfoMap> edges;
};
struct TrackColliders {
  std::vector<PrebuiltMeshCollider> shapes;
  TrackColliders() = default;
  TrackColliders(const TrackColliders&) = delete;
  TrackColliders& operator=(const TrackColliders&) = delete;
  ~TrackColliders();
  // The first one not yet taken over exactly these arrays; null when none.
  PrebuiltMeshCollider* Take(const Mesh& mesh);
};

// The track model read and decoded and its mesh colliders built, without GL,
// the asset manager or the physics world: work for a loader thread.
struct TrackPreload {
  GltfPreload model;
  TrackColliders colliders;
  bool failed = false; // the work stopped on an exception; load the file plainly
};
void PreloadTrack(const std::string& path, TrackPreload& out);
// Builds the colliders of the model's future static-mesh objects (by the
// parse's rules on node and material names), in scene order. Thread-safe.
void PrebuildTrackColliders(const GltfModelData& model, TrackColliders& out);

// What the track parse reads besides the scene and writes besides `game`.
struct TrackInputs {
  // "splat:" sections of the map's configuration.
  const std::vector<SplatDefinition>* splatDefinitions = nullptr;
  // "surface:" sections; missing names a splat needs are inserted as defaults.
  std::map<std::string, SurfaceInfo>* configSurfaces = nullptr;
  // Filled with the track's splats.
  SplatList* splats = nullptr;
  // Colliders built ahead (optional).
  TrackColliders* prebuilt = nullptr;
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
