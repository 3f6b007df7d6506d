/*
 * Turns the loaded car objects into a drivable car: it sorts them into parts by name suffix,
 * builds the physics body from the hull, attaches the visible parts and sets up the wheels and
 * light materials. SetupCarMaterials prepares the materials and returns the body material, which
 * AssembleCar takes as an argument for the texture of the lights. A placeholder object stands in
 * for missing parts so that later code can write to them without null checks. Only a lack of scene
 * capacity or an unusable hull stops the assembly.
 */
#include "car_assembly.h"

// GLEW must come before any GL header.
#include "asset_manager.h"

#include <algorithm>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "car_controller.h"
#include "game_object.h"
#include "game_state.h"
#include "material.h"
#include "mesh.h"
#include "physics.h"
#include "physics_car.h"
#include "scene.h"

namespace {

// Wheels 1 to 3 are clones of the wheel object.
constexpr size_t kWheelClones = 3;

// When the property already exists its value is kept and `value` is ignored.
void AddFloatOnce(Material& material, std::string_view name, float value) {
  // A second property of the same name would override the first each draw.
  if (!material.FindProperty(name)) material.AddFloat(name, value);
}

} // namespace

GameObject* PartOrPlaceholder(GameObject* part, GameObject& placeholder) {
  return part ? part : &placeholder;
}

Material* SetupCarMaterials(AssetManager& assets, const std::vector<GameObject*>& carObjects,
                            std::string_view carStem, Texture* shadowBlob) {
  Material* body = assets.GetMaterial(std::string(carStem) + "_body");
  std::vector<Material*> seen;
  for (GameObject* object : carObjects) {
    Material* material = object ? object->material : nullptr;
    // Objects may share a material. Without this test, five objects using two materials would add
    // the shadow properties five times instead of twice.
    if (!material || std::find(seen.begin(), seen.end(), material) != seen.end()) continue;
    seen.push_back(material);
    material->AddVector("_Shadow", glm::vec4(0.0f));
    material->AddTexture("_BlobTexture", shadowBlob);
    AddFloatOnce(*material, "_UVOffset", 0.0f);
  }
  return body;
}

// Returns 0 on success and 1 on failure. `reason` may be null and is written only on failure. Both
// failures return before state.pcar is touched, but a missing hull is found only after `parts` has
// been filled and unmatched objects hidden.
int AssembleCar(Scene& scene, Physics& physics, AssetManager& assets, const std::vector<GameObject*>& carObjects,
                Material* bodyMaterial, GameState& state, CarController& controller, GameObject& placeholder,
                CarParts& parts, std::string* reason) {
  // Objects past the scene's capacity all come back as its one dummy object.
  const size_t dummies = static_cast<size_t>(std::count(carObjects.begin(), carObjects.end(), &scene.dummy));
  // Adds the car objects that found no room and the three wheel clones still to come. With 90
  // objects in the scene and 2 dummies, 95 are needed. Room for the clones is required even if no
  // wheel is found later.
  const size_t needed = scene.gameObjects.size() + dummies + kWheelClones;
  if (dummies > 0 || needed > scene.Capacity()) {
    spdlog::error("Object capacity {} is too small for the track and the car, they need {} objects", scene.Capacity(),
                  needed);
    if (reason) *reason = fmt::format("The scene holds {} objects, the track and the car need {}", scene.Capacity(), needed);
    return 1;
  }

  parts = CarParts{};
  const std::string& wheelSuffix = state.wheelObjectSuffix;
  for (GameObject* object : carObjects) {
    if (!object) continue;
    const std::string_view name = scene.GetObjectName(object);
    const std::pair<GameObject**, std::string_view> tests[] = {
        {&parts.body, "_body"},
        {&parts.hull, "_hull"},
        {&parts.wheel, wheelSuffix},
        {&parts.windows, "_windows"},
        {&parts.headlights, "_headlights"},
        {&parts.brakelights, "_brakelights"},
        {&parts.reverselights, "_reverselights"},
    };
    bool used = false;
    for (const auto& [part, suffix] : tests) {
      // The first object with a matching suffix takes the part. A second one ending in "_body"
      // finds the slot taken, matches nothing else and is hidden as useless.
      if (!*part && name.ends_with(suffix)) {
        *part = object;
        used = true;
        break;
      }
    }
    if (!used) {
      object->render = false;
      spdlog::info("Useless object `{}` found in car, it will be ignored", name);
    }
  }

  // A missing body or wheel is only logged and assembly goes on: the placeholder becomes the body,
  // and the wheels keep null objects.
  if (!parts.body) spdlog::error("Body object ending on '_body' not found, it must exist");
  if (!parts.wheel) spdlog::error("Wheel object ending on '{}' not found, it must exist", wheelSuffix);
  // An empty hull has no bounds to build a body from.
  if (!parts.hull || !parts.hull->mesh || !parts.hull->mesh->valid || parts.hull->mesh->vertices.empty()) {
    spdlog::error("Collider not found, collider must exist");
    if (reason) *reason = "The car model has no collider";
    return 1;
  }

  // Has to precede the loop that attaches objects to the body, because that loop skips whatever is
  // not rendered. The hull supplies the collision shape and is not drawn.
  parts.hull->render = false;
  PhysicsCar& pcar = state.pcar;
  // The wheels blend splat surfaces from this scene's meshes.
  pcar.scene = &scene;
  btConvexHullShape* hull = physics.CreateConvexHullShape(*parts.hull->mesh);
  controller.headlightsOn = state.startWithHeadlightsOn;
  // The car stands at the start from the first frame.
  RigidBody body =
      CreateCarBody(physics, hull, pcar, controller, state.startPosition, glm::quat(state.startRotation));
  spdlog::info("Contact stiffness: {} damping {}", body.body->getContactStiffness(), body.body->getContactDamping());

  // Clears pointers left by an earlier car, which would otherwise remain when this one has no
  // wheel object.
  for (WheelState& wheel : pcar.wheels)
    wheel.object = nullptr;
  // Wheel 0 uses the loaded object itself and wheels 1 to 3 use clones, for which the capacity
  // check reserved room.
  if (parts.wheel) {
    pcar.wheels[0].object = parts.wheel;
    for (size_t i = 1; i <= kWheelClones; ++i)
      pcar.wheels[i].object = scene.CloneObject(parts.wheel);
  }

  // The wheel is left out because it moves separately from the body. Its clones are not in
  // carObjects, so they are not attached either.
  for (GameObject* object : carObjects)
    if (object && object->render && object != parts.wheel) physics.AddBody(body, object, glm::vec3(0.0f));
  // Without a body part the placeholder is the body object: it follows the car
  // too, so cameras and the car's matrix read the hull's pose.
  if (!parts.body) {
    parts.body = &placeholder;
    physics.AddBody(body, &placeholder, glm::vec3(0.0f));
  }

  Material* lights = assets.CreateMaterial("carLights", assets.GetShader("emissive"));
  // The default material is excluded because adding a texture to it would affect whatever else
  // uses it.
  if (lights && lights != assets.GetDefaultMaterial()) {
    if (Texture* texture = bodyMaterial ? FindTextureProperty(*bodyMaterial) : nullptr)
      lights->AddTexture("_Texture", texture);
    // All three lights share one material. For a missing light the assignment lands on the
    // placeholder, which is also the body object when the car has no body part.
    PartOrPlaceholder(parts.headlights, placeholder)->material = lights;
    PartOrPlaceholder(parts.brakelights, placeholder)->material = lights;
    PartOrPlaceholder(parts.reverselights, placeholder)->material = lights;
  }
  // The wheel's material may already have this property from SetupCarMaterials; AddFloatOnce makes
  // the repeat harmless.
  if (parts.wheel && parts.wheel->material) AddFloatOnce(*parts.wheel->material, "_UVOffset", 0.0f);
  return 0;
}
