/*
 * Turns a loaded scene into a stage: the names of an object and its material pick one role, and
 * the role decides whether it becomes a collider, trigger, start pose, sun or splat channel.
 * RoleOf holds these rules for two passes. PrebuildTrackColliders walks the glTF data and builds
 * mesh shapes and edge maps ahead; ParseTrack then walks the scene objects, takes the ready shapes
 * over and builds those it does not find. Splat materials and the checkpoint count wait until the
 * object loop is done, because they need its complete lists. Results land in the game state, the
 * car's surface data and the returned TrackResult.
 */
#include "track.h"

// GLEW must come before any GL header.
#include "asset_manager.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <glm/gtc/type_ptr.hpp>
#include <spdlog/spdlog.h>

#include "game_object.h"
#include "game_state.h"
#include "material.h"
#include "mesh.h"
#include "physics_car.h"
#include "scene.h"

// Boxes handed out by GetBoxShape, so that equal sizes share one shape. The pointers are borrowed:
// ParseTrack clears the list without deleting them.
std::vector<btBoxShape*> boxShapeCache;

namespace {

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// A mesh a box or a triangle collider can be made from.
bool HasVertices(const Mesh* mesh) {
  return mesh && mesh->valid && !mesh->vertices.empty();
}

// A NaN length fails the first comparison and an infinite one the second, so a degenerate axis
// yields the fallback instead of a division by zero.
glm::vec3 UnitOr(const glm::vec3& v, const glm::vec3& fallback) {
  const float len = glm::length(v);
  return len > 1e-12f && std::isfinite(len) ? v / len : fallback;
}

// Rotation part of a model matrix with its scale (and any mirroring) removed.
glm::quat RotationOf(const glm::mat4& m) {
  glm::vec3 x = UnitOr(glm::vec3(m[0]), {1, 0, 0});
  glm::vec3 y = glm::vec3(m[1]);
  // The fallback must not be parallel to x, or nothing would be left of it once its part along x
  // is removed; so world up is used only while x is not nearly vertical.
  y = UnitOr(y - x * glm::dot(x, y), glm::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
  // The second pass makes a fallback perpendicular too. With x = (0.6, 0.8, 0) and a zero y
  // column, y is (0, 1, 0) here, becomes (-0.48, 0.36, 0) and then (-0.8, 0.6, 0).
  y = UnitOr(y - x * glm::dot(x, y), {0, 0, 1});
  const glm::vec3 z = glm::cross(x, y); // right-handed even when the matrix mirrors
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

// The scale is dropped here, so a caller with a scaled object has to put it into the shape.
btTransform StartTransform(const glm::mat4& m) {
  return btTransform(ToBt(RotationOf(m)), ToBt(glm::vec3(m[3])));
}

const glm::mat4& ModelMatrix(GameObject& object) {
  // An all-zero matrix is no valid transform, so it marks one that has not been computed yet.
  if (object.transform.matrix == glm::mat4(0.0f)) object.transform.UpdateMatrix();
  return object.transform.matrix;
}

// Compared exactly: a scale of 0.9999 counts as scaled.
bool UnitScaled(const GameObject& object) {
  return object.transform.scale == glm::vec3(1.0f);
}

struct Bounds {
  glm::vec3 size{0.0f};
  glm::vec3 centre{0.0f};
};

// In the mesh's own space, before the object's scale. Corners (-1, 0, 2) and (3, 2, 4) give size
// (4, 2, 2) and centre (1, 1, 3).
Bounds MeshBounds(const Mesh& mesh) {
  const auto [lo, hi] = ComputeVertexBounds(mesh.vertices);
  return {hi - lo, (lo + hi) * 0.5f};
}

// Checkpoint number from the last three characters: an optional "-", then digits.
bool ParseCheckpointNumber(std::string_view name, int& n) {
  // "chk_.012" leaves "012", which reads as 12. "chk_1" leaves "k_1" and fails, since the first
  // character is no digit; this is why the suffix needs its leading zeros.
  std::string_view tail = name.size() > 3 ? name.substr(name.size() - 3) : name;
  const char* first = tail.data();
  const char* last = tail.data() + tail.size();
  const auto [ptr, ec] = std::from_chars(first, last, n);
  return ec == std::errc() && ptr != first;
}

// What an object of the track becomes, by the parse's rules in their order.
enum class TrackRole { Sun, MovableProp, SplatSource, Checkpoint, StaticBox, StartPose, StaticMesh, None };

// The first matching rule wins, so "mvbl_colbox" is a movable prop and not a static box. The
// prebuild pass must see the same names and sun flag as the parser, or it prepares shapes for the
// wrong objects.
TrackRole RoleOf(std::string_view name, std::string_view materialName, bool sunFound) {
  // Only the first "suncube" can be the sun; a further one falls through to the rules below. A
  // name ending in "sundir" matches even after a sun was found.
  if ((!sunFound && name == "suncube") || name.ends_with("sundir")) return TrackRole::Sun;
  if (Contains(name, "mvbl") || name.starts_with("stage_sign")) return TrackRole::MovableProp;
  if (name.starts_with("splatsrc:")) return TrackRole::SplatSource;
  if (name.starts_with("chk_")) return TrackRole::Checkpoint;
  if (Contains(name, "colbox")) return TrackRole::StaticBox;
  if (Contains(name, "strt")) return TrackRole::StartPose;
  // The last rule: a static mesh collider unless trees or "nocol" say otherwise.
  if (!Contains(name, "tree") && !Contains(materialName, "tree") && !Contains(name, "nocol") &&
      !Contains(materialName, "nocol"))
    return TrackRole::StaticMesh;
  return TrackRole::None;
}

// The mesh shape and edge map of a static mesh collider, for any thread.
void BuildPrebuilt(const Mesh& mesh, PrebuiltMeshCollider& out) {
  // Take recognises the mesh by these buffer addresses, so the mesh's vectors must not be copied
  // or regrown between the two passes.
  out.vertices = mesh.vertices.data();
  out.indices = mesh.indices.data();
  out.parts = Physics::BuildMeshShape(mesh);
  if (!out.parts.shape) return;
  out.edges = std::make_unique<btTriangleInfoMap>();
  btGenerateInternalEdgeInfo(out.parts.shape, out.edges.get());
}

// The name is kept so that a repeated number can be told apart: one node with several primitives,
// or two different nodes.
struct CheckpointFound {
  int number;
  std::string name;
};

// One parse of one scene. The members are references, so all that is passed in has to outlive Run.
class TrackParser {
public:
  TrackParser(Scene& scene, Physics& physics, AssetManager& assets, GameState& state, PhysicsCar& pcar,
              const TrackInputs& inputs)
      : scene(scene), physics(physics), assets(assets), state(state), pcar(pcar), inputs(inputs) {}

  TrackResult Run() {
    spdlog::info("Started parsing objects");
    for (size_t i = 0; i < scene.gameObjects.size(); ++i) {
      GameObject& object = scene.gameObjects[i];
      // Called for its side effect: the role methods read transform.matrix directly and rely on it
      // being filled.
      ModelMatrix(object);
      ParseObject(object, static_cast<int>(i), scene.objectNames[i]);
    }
    spdlog::info("Finished parsing objects. Added static mesh colliders to track");
    // Must follow the loop: a splat's channels come from several objects, and swapping a material
    // earlier would change the material name that the role and surface rules read.
    CreateSplatMaterials();
    FinishCheckpoints();
    // The static bodies are in the world only after the loop, so the floor cannot be taken
    // earlier.
    if (physics.dynamicsWorld) state.stageFloor = LowestStaticGround(*physics.dynamicsWorld);
    return result;
  }

private:
  Scene& scene;
  Physics& physics;
  AssetManager& assets;
  GameState& state;
  PhysicsCar& pcar;
  const TrackInputs& inputs;
  TrackResult result;
  std::vector<CheckpointFound> checkpoints;

  void ParseObject(GameObject& object, int index, const std::string& name) {
    const std::string_view materialName = object.material ? std::string_view(object.material->name) : "";
    switch (RoleOf(name, materialName, result.sunObject != nullptr)) {
    case TrackRole::Sun:
      // A later "sundir" object replaces the sun found before it.
      result.sunObject = &object;
      object.render = false;
      break;
    case TrackRole::MovableProp:
      MovableProp(object, name);
      break;
    case TrackRole::SplatSource:
      // Nine is the length of "splatsrc:", so "splatsrc:field" has the id "field".
      SplatSource(object, name.substr(9), materialName);
      break;
    case TrackRole::Checkpoint:
      Checkpoint(object, name);
      break;
    case TrackRole::StaticBox:
      StaticBox(object);
      break;
    case TrackRole::StartPose:
      StartPose(object);
      break;
    case TrackRole::StaticMesh:
      // RoleOf judges names alone, so nodes without a usable mesh arrive here too.
      if (object.mesh && object.mesh->valid) StaticMesh(object, index, name, materialName);
      break;
    case TrackRole::None:
      break;
    }
  }

  void MovableProp(GameObject& object, const std::string& name) {
    if (!HasVertices(object.mesh)) {
      spdlog::error("Movable prop {} has no vertices, it gets no body", name);
      return;
    }
    const Bounds bounds = MeshBounds(*object.mesh);
    btBoxShape* shape = GetBoxShape(physics, bounds.size);
    // Stays at 10 unless the name carries a readable mass: "mvbl_cone_m=2.5" weighs 2.5.
    float mass = 10.0f;
    ParseNumberAfterKey(name, "m=", mass);
    RigidBody body = CreateBodyForObject(physics, object, mass, shape, kPropGroup, kPropMask);
    // Box on the mesh's centre in world space; the drawn object keeps its place.
    const glm::mat4& m = object.transform.matrix;
    // The way from the object's origin to the mesh centre, turned and scaled by the matrix. For an
    // unrotated, unscaled object at (10, 0, 0) with centre (0, 1, 0) it is (0, 1, 0), and the box
    // goes to (10, 1, 0).
    const glm::vec3 shift = glm::vec3(m * glm::vec4(bounds.centre, 1.0f)) - glm::vec3(m[3]);
    btTransform t = body.GetTransform();
    t.setOrigin(t.getOrigin() + ToBt(shift));
    body.body->setWorldTransform(t);
    // Motion state first, so the bound object is drawn at the moved box from the start.
    body.SyncMotionState();
    // The negative centre leads from the box back to the object's origin, undoing the shift for
    // drawing.
    physics.AddBody(body, &object, -bounds.centre);
    body.body->setUserIndex(kPropUserIndex);
    body.SetNoContactResponse(true);

    MovingObject saved;
    saved.body = body;
    // Read after the shift, so the saved pose is that of the box, not of the drawn object.
    const btTransform& now = body.GetTransform();
    // Bullet indexes a basis by row, so basis[r] holds row r and not an axis column.
    for (int r = 0; r < 3; ++r)
      saved.basis[r] = glm::vec4(ToGlm(now.getBasis()[r]), 0.0f);
    saved.origin = glm::vec4(ToGlm(now.getOrigin()), 1.0f);
    state.movingObjects.push_back(saved);
  }

  void SplatSource(GameObject& object, const std::string& id, std::string_view materialName) {
    // Hidden before the check below, so a source is not drawn even when there is no splat list.
    object.render = false;
    if (!inputs.splats) return;
    SplatList& list = *inputs.splats;
    Splat* splat = nullptr;
    // Objects with the same id fill the channels of one Splat; only an id not seen yet appends an
    // entry.
    for (int i = list.count - 1; i >= 0 && !splat; --i)
      if (list.splats[static_cast<size_t>(i)].name == id) splat = &list.splats[static_cast<size_t>(i)];
    if (!splat) {
      splat = list.Append(id);
      if (!splat) return; // the list is full (logged)
      spdlog::info("Created new splat with id: {}", id);
    }
    // May stay null: the channel then gets its texture but no surface.
    const SplatDefinition* definition = nullptr;
    if (inputs.splatDefinitions) {
      for (const SplatDefinition& d : *inputs.splatDefinitions)
        if (d.id == id) {
          definition = &d;
          break;
        }
    }
    if (definition) spdlog::info("Found matching splatId: {}", id);

    static constexpr std::string_view kTags[4] = {"ch:0", "ch:r", "ch:g", "ch:b"};
    static constexpr const char* kColours[4] = {"black", "red", "green", "blue"};
    // One object fills one channel: the first tag found ends the method. "ch:g" is slot 2, which
    // CreateSplatMaterials binds as "_TextureG". Leaving the loop means that no tag matched.
    for (size_t c = 0; c < 4; ++c) {
      if (!Contains(materialName, kTags[c])) continue;
      splat->channelTexture[c] = object.material ? FindTextureProperty(*object.material) : nullptr;
      // The splat keeps an address inside configSurfaces, so that container must outlive it and
      // keep its elements in place.
      if (definition && inputs.configSurfaces)
        splat->channelSurface[c] = &(*inputs.configSurfaces)[definition->channelSurfaceNames[c]];
      spdlog::info("Splat id: {}, {} channel saved", id, kColours[c]);
      return;
    }
    spdlog::error(
        "Invalid material name on splatsrc object. Should have ch:0, r, g, or b in the name, but is instead {}",
        materialName);
  }

  void Checkpoint(GameObject& object, const std::string& name) {
    if (!HasVertices(object.mesh)) return;
    const Bounds bounds = MeshBounds(*object.mesh);
    // The trigger covers the mesh as drawn, scale included.
    btBoxShape* shape = GetBoxShape(physics, bounds.size * glm::abs(object.transform.scale));
    // Mass zero makes a static body in Bullet.
    RigidBody body = CreateBodyForObject(physics, object, 0.0f, shape, kCheckpointGroup, kCheckpointMask);
    int n = 0;
    if (!ParseCheckpointNumber(name, n)) {
      spdlog::error("Unable to parse checkpoint number, it should be in the form of .001, .002, etc");
      // Sends an unreadable suffix into the same rejection as "000" or "-02".
      n = 0;
    }
    if (n <= 0) {
      spdlog::error("Invalid chk number. Got '{}' but must be higher than 0", n);
    } else {
      body.SetNoContactResponse(true);
      // The number travels with the body as an offset from the base: checkpoint 3 carries base +
      // 3.
      body.body->setUserIndex(kCheckpointUserIndexBase + n);
      checkpoints.push_back({n, name});
      spdlog::trace("Found chk num: {}", n);
      object.render = false;
    }
    if (!UnitScaled(object))
      spdlog::error("Checkpoint {} is not 1, 1, 1 scaled, it will not detect the car correctly. Please apply scale.",
                    n);
  }

  void StaticBox(GameObject& object) {
    if (!HasVertices(object.mesh)) {
      spdlog::error("Trying to create a box collider from a mesh with no vertices");
      return;
    }
    const Bounds bounds = MeshBounds(*object.mesh);
    const glm::mat4& m = object.transform.matrix;
    // A box is symmetric, so a mirrored axis needs only its absolute scale: size (4, 2, 2) scaled
    // by (-1, 1, 2) gives (4, 2, 4).
    btBoxShape* shape = GetBoxShape(physics, bounds.size * glm::abs(object.transform.scale));
    glm::mat4 start = m;
    // Moves the translation to the mesh centre in world space, because a Bullet box is centred on
    // its body while the mesh may lie off its origin.
    start[3] = m * glm::vec4(bounds.centre, 1.0f);
    physics.CreateRigidBody(shape, 0.0f, StartTransform(start));
  }

  void StartPose(GameObject& object) {
    object.render = false;
    // Kept even under an override: timing measures from this position whether a run began at the
    // stage's own start.
    state.trackStartPosition = object.transform.position;
    Transform rotation;
    // A temporary Transform serves as converter, so the angles follow the same convention as every
    // other Transform rotation.
    rotation.rotation = glm::quat(RotationOf(object.transform.matrix));
    state.trackStartRotation = rotation.GetEulerAngles();
    if (state.overrideStartPosition) return;
    state.startPosition = state.trackStartPosition;
    state.startRotation = state.trackStartRotation;
  }

  void StaticMesh(GameObject& object, int index, const std::string& name, std::string_view materialName) {
    btBvhTriangleMeshShape* mesh = nullptr;
    btTriangleInfoMap* edges = nullptr;
    if (inputs.prebuilt) {
      if (PrebuiltMeshCollider* ready = inputs.prebuilt->Take(*object.mesh)) {
        // Emptying the entry hands over ownership: the destructor of TrackColliders has nothing
        // left to delete twice, and a second object with the same mesh no longer finds it in Take
        // and builds its own shape below.
        mesh = physics.AdoptMeshShape(std::exchange(ready->parts, {}));
        edges = physics.AdoptTriangleInfoMap(std::move(ready->edges));
      }
    }
    if (!mesh) mesh = physics.CreateMeshShape(*object.mesh);
    if (!mesh) {
      spdlog::warn("Mesh {} has no triangles, it gets no collider", name);
      return;
    }
    btCollisionShape* shape = mesh;
    if (!UnitScaled(object)) {
      spdlog::error("Attempting to create a mesh collider for {} which is not unit scaled.", name);
      // The scale goes into the shape, never into the body's basis: the part of
      // the model matrix the body's rotation leaves (a mirror included).
      const glm::mat3 m(object.transform.matrix);
      // Undoing the rotation leaves the scale on the diagonal; shear is ignored. A mirror moves to
      // z: scale (-1, 1, 1) without rotation gives the axes x = (-1, 0, 0) and z = (0, 0, -1),
      // hence (1, 1, -1) here, and rotation and scale together restore the mirrored mesh.
      const glm::mat3 rest = glm::transpose(glm::mat3_cast(RotationOf(object.transform.matrix))) * m;
      const glm::vec3 scale(rest[0][0], rest[1][1], rest[2][2]);
      // One product tests all three axes, since a zero, infinite or NaN factor spoils it. The
      // collider then keeps the unscaled shape.
      if (std::isfinite(scale.x * scale.y * scale.z) && scale.x * scale.y * scale.z != 0.0f) {
        shape = new btScaledBvhTriangleMeshShape(mesh, ToBt(scale));
        // The new shape has no other owner here, so it is entered in the physics shape list.
        physics.collisionShapes.push_back(shape);
      }
    }
    RigidBody body = physics.CreateRigidBody(shape, 0.0f, StartTransform(object.transform.matrix));

    // Grass is the default, and road or tarmac is tested before gravel, so "gravel_road" is
    // tarmac. The body stores a pointer into pcar's table, which therefore has to outlive the
    // body.
    SurfaceInfo* surface = &pcar.surfaceTable[SurfaceTable::Grass];
    if (Contains(materialName, "road") || Contains(materialName, "tarmac"))
      surface = &pcar.surfaceTable[SurfaceTable::Tarmac];
    else if (Contains(materialName, "gravel"))
      surface = &pcar.surfaceTable[SurfaceTable::Gravel];
    body.body->setUserPointer(surface);
    // The object's position in scene.gameObjects, also the key of pcar.splatObjects below;
    // reordering the scene afterwards would break both.
    body.body->setUserIndex2(index);

    if (materialName == "colproxy") object.render = false;
    if (Contains(materialName, "sft"))
      body.SetContactStiffnessAndDamping(state.softCollisionStiffness, state.softCollisionDamping);
    // Internal-edge smoothing for the contact callback; the world keeps the map with the shape.
    if (!edges) {
      // Reached when the shape was built here. The map is made from the unscaled mesh shape, even
      // if a scaled wrapper is the one in the body. Bullet stores the map's address in that shape,
      // so the map must live as long as the shape does.
      edges = physics.AdoptTriangleInfoMap(std::make_unique<btTriangleInfoMap>());
      btGenerateInternalEdgeInfo(mesh, edges);
    }
    if (HasSplatMaterial(object)) pcar.splatObjects[index] = object.material;
    ++result.staticMeshes;
  }

  void CreateSplatMaterials() {
    SplatList* list = inputs.splats;
    if (list) {
      for (int i = 0; i < list->count; ++i) {
        Splat& splat = list->splats[static_cast<size_t>(i)];
        const std::string name = "splat:" + splat.name + "_actual";
        Material* material = assets.CreateMaterial(name, assets.GetShader("splat"));
        splat.material = material;
        spdlog::info("Found splat material: splat:{}, created copy: {}", splat.name,
                     material ? std::string_view(material->name) : std::string_view("none"));
        // Textures go only into a material of the splat's own: adding them to the default one
        // would change whatever else is drawn with it.
        if (material && material != assets.GetDefaultMaterial() && material->IsValid()) {
          static constexpr const char* kProperties[4] = {"_Texture", "_TextureR", "_TextureG", "_TextureB"};
          for (size_t c = 0; c < 4; ++c)
            if (splat.channelTexture[c]) material->AddTexture(kProperties[c], splat.channelTexture[c]);
        } else {
          spdlog::error("Splat: splatsrc:{0} exists, but couldn't find any materials with name splat:{0}",
                        splat.name);
        }
      }
    }
    // One material serves all splat objects, that of the first splat in the list. It is null
    // without a list, without entries or after a failed creation; the objects then keep their
    // material and each is logged.
    Material* first = list && list->count > 0 ? list->splats[0].material : nullptr;
    for (size_t i = 0; i < scene.gameObjects.size(); ++i) {
      GameObject& object = scene.gameObjects[i];
      if (!HasSplatMaterial(object)) continue;
      if (first) {
        spdlog::info("Replaced '{}' object's material with splat: '{}'", scene.objectNames[i], first->name);
        object.material = first;
      } else {
        spdlog::error("Found splat material '{}', but didn't find a corresponding splatsrc", object.material->name);
      }
    }
  }

  // The stage is only finishable with checkpoints 1..N, each once.
  void FinishCheckpoints() {
    // Sorting brings equal numbers side by side, which the duplicate test relies on; the stable
    // sort keeps them in scene order, so the message names the earlier one first.
    std::stable_sort(checkpoints.begin(), checkpoints.end(),
                     [](const CheckpointFound& a, const CheckpointFound& b) { return a.number < b.number; });
    int count = 0;
    bool ordered = true;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
      if (i > 0 && checkpoints[i].number == checkpoints[i - 1].number) {
        // The reader makes one object per primitive, all with the node's name.
        if (checkpoints[i].name == checkpoints[i - 1].name)
          spdlog::error("Checkpoint '{}' has several primitives: it must be one mesh of one material",
                        checkpoints[i].name);
        else
          spdlog::error("Checkpoint {} is used twice: '{}' and '{}'", checkpoints[i].number,
                        checkpoints[i - 1].name, checkpoints[i].name);
        continue;
      }
      // Counts distinct numbers and is also the number expected next. With 1, 2, 2, 4 the second 2
      // is skipped, then 4 meets count 3 and 3 is reported missing; the stage ends up with 3
      // checkpoints. After one gap the later numbers differ as well, so only the first is
      // reported.
      ++count;
      if (checkpoints[i].number != count && ordered) {
        ordered = false;
        spdlog::error("Checkpoints are in wrong order. Is order of objects being loaded wrong, or did you miss a "
                      "checkpoint??");
        spdlog::error("Checkpoint {} is missing: the next one found is '{}'", count, checkpoints[i].name);
      }
    }
    if (count > 0) {
      spdlog::info("Found {} checkpoints", count);
      state.splits.reserve(static_cast<size_t>(count));
      state.bestSplits.reserve(static_cast<size_t>(count));
    } else {
      spdlog::warn("No checkpoints found. This is a free roam scene. Checkpoints need to have chk_ prefix with "
                   ".001, .002 suffix");
    }
    // This decides whether the stage is timed: with 0 or 1, StageIsTimed is false.
    state.checkpointCount = count;
    result.checkpointCount = count;
  }
};

} // namespace

// Looked up by half extents compared exactly, so a rounding difference only costs one more shape.
// The result is shared: changing its margin or scaling would alter each body that uses it.
btBoxShape* GetBoxShape(Physics& physics, const glm::vec3& size) {
  const btVector3 half = ToBt(size * 0.5f);
  for (btBoxShape* box : boxShapeCache)
    if (box->getHalfExtentsWithMargin() == half) return box;
  btBoxShape* box = physics.CreateBoxShape(size);
  boxShapeCache.push_back(box);
  return box;
}

// Only position and rotation come from the object, so the caller must size the shape for the
// object's scale.
RigidBody CreateBodyForObject(Physics& physics, GameObject& object, float mass, btCollisionShape* shape,
                              int group, int mask) {
  return physics.CreateRigidBodyFiltered(shape, mass, StartTransform(ModelMatrix(object)), group, mask);
}

// Writes out on success only, so callers preset their default. A missing key is silent, an
// unreadable number is logged.
bool ParseNumberAfterKey(std::string_view name, std::string_view key, float& out) {
  const size_t at = name.find(key);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = name.substr(at + key.size());
  // Signs and exponents are not in the set: "m=-3" leaves an empty run and fails, "m=1e3" reads as
  // 1.
  const std::string_view run = rest.substr(0, rest.find_first_not_of("1234567890."));
  float value = 0.0f;
  const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::general);
  // The whole run must be the number: "1.2.3" is not 1.2.
  if (run.empty() || ec != std::errc() || ptr != run.data() + run.size() || !std::isfinite(value)) {
    spdlog::error("Found {}, but was unable to parse `{}` as number", key, run);
    return false;
  }
  out = value;
  return true;
}

// Frees the shapes that no object took. This runs before the members are destroyed, so each edge
// map is still alive while its shape is deleted.
TrackColliders::~TrackColliders() {
  for (PrebuiltMeshCollider& c : shapes)
    Physics::DeleteMeshShape(c.parts);
}

// Matches by buffer address, not by content. The entry stays in this list, and the caller has to
// empty its parts when adopting them.
PrebuiltMeshCollider* TrackColliders::Take(const Mesh& mesh) {
  for (PrebuiltMeshCollider& c : shapes)
    if (c.parts.shape && c.vertices == mesh.vertices.data() && c.indices == mesh.indices.data()) return &c;
  return nullptr;
}

void PrebuildTrackColliders(const GltfModelData& model, TrackColliders& out) {
  // The objects the reader will make, in its order: one per primitive of a
  // node's mesh, each named as its node.
  bool sunFound = false;
  for (const GltfNodeData& node : model.nodes) {
    if (node.mesh < 0 || size_t(node.mesh) >= model.meshes.size()) continue;
    for (const GltfPrimitiveData& primitive : model.meshes[size_t(node.mesh)]) {
      // A missing material gets a name with neither "tree" nor "nocol" in it, so the node's name
      // alone decides, as with the empty name in ParseObject.
      const std::string_view materialName =
          primitive.material >= 0 && size_t(primitive.material) < model.materials.size()
              ? std::string_view(model.materials[size_t(primitive.material)].name)
              : std::string_view("FAIL");
      const TrackRole role = RoleOf(node.name, materialName, sunFound);
      // Mirrors the parser's test for a sun already found, so that a second "suncube" gets the
      // same role in both passes.
      sunFound = sunFound || role == TrackRole::Sun;
      // A mismatch with the parse costs time only: an unused shape is freed with its list, and one
      // that is absent is built by StaticMesh.
      if (role == TrackRole::StaticMesh && primitive.prepared)
        BuildPrebuilt(*primitive.prepared, out.shapes.emplace_back());
    }
  }
}

void PreloadTrack(const std::string& path, TrackPreload& out) {
  try {
    PreloadGltfFile(path, out.model);
    // The colliders remember buffer addresses of the model's meshes, so both are kept together in
    // out.
    if (out.model.ok) PrebuildTrackColliders(out.model.data, out.colliders);
  } catch (const std::exception&) {
    // The main thread then reads the file itself and reports what goes wrong.
    out.failed = true;
  }
}

// The sun pointer and the props' bodies keep addresses of objects in scene.gameObjects, so that
// vector must not reallocate while they are in use.
TrackResult ParseTrack(Scene& scene, Physics& physics, AssetManager& assets, GameState& state,
                       PhysicsCar& pcar, const TrackInputs& inputs) {
  // Shapes of an earlier parse may belong to a world that is gone.
  boxShapeCache.clear();
  return TrackParser(scene, physics, assets, state, pcar, inputs).Run();
}
